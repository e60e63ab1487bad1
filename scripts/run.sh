#!/usr/bin/env bash
# Builds the panel and the controller simulator, starts the simulator on a pseudo-terminal,
# then the panel; the simulator stops when the panel closes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
bash "$here/scripts/setup.sh" "$build"

link=${TCSIM_LINK:-/tmp/tcsim/ttyTC0}
log=$(mktemp -t tcsim.XXXXXX)
"$build/sim/tcsim" --link "$link" >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -f "$log"' EXIT

for _ in $(seq 50); do
  [ -e "$link" ] && break
  kill -0 "$sim" 2>/dev/null || { cat "$log"; echo "the simulator did not start" >&2; exit 1; }
  sleep 0.1
done

echo
echo "Controller simulator (station 1, 9600 baud, 8_N_2) is serving at $link"
echo "type $link into the 端口 box, press 打开串口, tick 通讯"
echo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start the panel from a desktop session (DISPLAY is not set)." >&2
  exit 1
fi
"$build/app/tcpanel"
