#!/usr/bin/env bash
# Soak: the panel unattended against tcsim with faults, checked afterwards by an oracle.
#
# Builds tcsim and the soak driver, starts tcsim on a pseudo-terminal with a random register
# walk, its history and wire logs and the fault mix (5 % flipped bits, 2 % truncated replies,
# 2 % silences, 1 % late replies, 1 % duplicates, 1 % replies from another station), a 10 s
# outage every 3 minutes and the device pulled for 5 s every 4 minutes. The driver runs the
# panel (offscreen, real serial adapter, its own timers) with "通讯" ticked for SOAK_MINUTES
# (default 30), reopens the port after each pull as an operator would, then clears the
# faults and lets the panel settle for 20 s. It exits non-zero when a Display showed a value
# the controller did not hold (or with a decimal point the controller did not hold), did not
# match the controller three cycles after the faults stopped, the panel's memory grew by 10 MB
# or more, its CPU reached 5 % of one core, a descriptor leaked (the serial device's, the
# record folder's or any other), or a function-06 request reached the line that was not a
# write of the soak's own restore.
#
# Every SOAK_RESTORE minutes of the fault phase the driver reads the controller's parameters
# and restores a variant of them (SV, AL1 and P1 moved by a few counts) through the panel's
# own line master, while the panel keeps polling; it counts how the restores ended.
#
# Environment: SOAK_MINUTES (30), SOAK_SEED (1), SOAK_OUTAGE ("10:3", S:M), SOAK_UNPLUG
# ("5:4", S:M), SOAK_WALK (random register changes a second, 1), SOAK_RESTORE (minutes between
# restores, 3; 0: none), SOAK_DIR (where the logs go,
# a new temporary directory by default), BUILD_DIR (build), SOAK_JOBS (2), SOAK_WRAP (a command
# that runs the driver, e.g. "heaptrack -o DIR/heaptrack" to see where the memory goes).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$here/build"}
minutes=${SOAK_MINUTES:-30}
seed=${SOAK_SEED:-1}
outage=${SOAK_OUTAGE:-10:3}
unplug=${SOAK_UNPLUG:-5:4}
walk=${SOAK_WALK:-1}
restore=${SOAK_RESTORE:-3}
dir=${SOAK_DIR:-$(mktemp -d -t soak.XXXXXX)}
mkdir -p "$dir"
# The panel's settings and its record and event log go into the soak's folder: recording is
# on (its default) whatever the user's settings say, and the files stay with the run's logs.
export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${SOAK_JOBS:-2}" --target tcsim soak_driver

link="$dir/ttyTC0"
control="$dir/control"
rm -f "$control"
mkfifo "$control"

# shellcheck source=scripts/sim.sh
. "$here/scripts/sim.sh"
# Open the control pipe for reading and writing on descriptor 3 before the simulator reads it:
# neither open blocks, and the simulator keeps reading it after the driver's "clear" without
# ever seeing its end.
exec 3<>"$control"
trap 'stop_sim; exec 3>&-' EXIT
start_sim "$build" "$link" "$dir/tcsim.out" --seed "$seed" --random-walk "$walk" \
  --mix soak --outage "$outage" --unplug "$unplug" \
  --wire-log "$dir/wire.log" --history-log "$dir/history.log" <&3

restores="a restore every $restore min"
[ "$restore" = 0 ] && restores="no restores"
echo "soak: $minutes min against tcsim at $link, logs in $dir, $restores"
status=0
# shellcheck disable=SC2086 # SOAK_WRAP is a command with its arguments
${SOAK_WRAP:-} "$build/tests/soak/soak_driver" --link "$link" --history "$dir/history.log" \
  --wire "$dir/wire.log" --control "$control" --minutes "$minutes" \
  --samples "$dir/samples.log" --restore-minutes "$restore" | tee "$dir/report.txt" || status=$?
status=${PIPESTATUS[0]}
echo "soak: tcsim: $(grep -c 'device pulled' "$dir/tcsim.out.err" || true) pulls," \
  "$(grep -c ' TX ' "$dir/wire.log" || true) replies written"
exit "$status"
