#!/usr/bin/env bash
# Builds the panel and the controller simulator (only those: scripts/test.sh builds the tests
# and benchmarks), starts the simulator on a pseudo-terminal, then the panel; the simulator
# stops when the panel closes and takes its link, its folder and its log with it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start the panel from a desktop session (DISPLAY is not set)." >&2
  exit 1
fi
TC_TARGETS="tcpanel tcsim" bash "$here/scripts/setup.sh" "$build"

# shellcheck source=scripts/sim.sh
. "$here/scripts/sim.sh"
link=${TCSIM_LINK:-/tmp/tcsim/ttyTC0}
log=$(mktemp -t tcsim.XXXXXX)
trap 'stop_sim; rm -f "$log" "$log.err"' EXIT
start_sim "$build" "$link" "$log"

echo
echo "Controller simulator (station 1, 9600 baud, 8_N_2) is serving at $link"
echo "type $link into the 端口 box, press 打开串口, tick 通讯"
echo
"$build/app/tcpanel"
