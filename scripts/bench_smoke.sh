#!/usr/bin/env bash
# Starts every benchmark and demo of bench/ once, briefly, so that none of them rots unseen:
# each benchmark program runs one or a few of its cheaper cases (its figures mean nothing
# here: scripts/test.sh runs this on a busy build machine), each demo runs for a few seconds
# on the offscreen platform against the simulator. A program that crashes, exits non-zero or
# (a benchmark) hangs past its limit fails the run; every program runs even after one failed.
# Usage: scripts/bench_smoke.sh [build-dir]   (the build must hold the bench/ targets and tcsim)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
bench="$build/bench"
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d -t tc-bench-smoke.XXXXXX)
# The demos and benchmarks write settings, records and event logs: into the work folder only.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# shellcheck source=scripts/sim.sh
. "$here/scripts/sim.sh"
link="$work/tty/ttyTC0"
trap 'stop_sim; rm -rf "$work"' EXIT
# Four stations on the line for the overview's demo; station 1 answers the panel.
start_sim "$build" "$link" "$work/tcsim.log" --more-stations 2,3,4 || exit 1

failed=()
ran=0
started=() # the programs run, to find any that this script does not start

# bench NAME FILTER [SECONDS]: runs bench/NAME on the cases FILTER selects, each case for as
# little time as the benchmark allows (a case with a fixed iteration count keeps it).
bench() {
  local name=$1 filter=$2 limit=${3:-120} status=0 t0=$SECONDS
  local log="$work/$name.log"
  if [ ! -x "$bench/$name" ]; then
    echo "-- $name: not built"
    failed+=("$name")
    return
  fi
  ran=$((ran + 1))
  started+=("$name")
  timeout "$limit" "$bench/$name" --benchmark_filter="$filter" --benchmark_min_time=0.01 \
    >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "-- $name FAILED (exit $status, $((SECONDS - t0)) s):"
    tail -n 30 "$log"
    failed+=("$name")
  else
    echo "$name: $(grep -c '^BM_' "$log") case(s), $((SECONDS - t0)) s"
  fi
}

# demo NAME SECONDS ARGS...: starts bench/NAME and lets it run SECONDS; it passes if it is
# still running then (and is stopped) or has ended by itself with status 0.
demo() {
  local name=$1 seconds=$2 status=0 t0=$SECONDS
  shift 2
  local log="$work/$name.log"
  if [ ! -x "$bench/$name" ]; then
    echo "-- $name: not built"
    failed+=("$name")
    return
  fi
  ran=$((ran + 1))
  started+=("$name")
  timeout "$seconds" "$bench/$name" "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then
    echo "-- $name FAILED (exit $status):"
    tail -n 30 "$log"
    failed+=("$name")
  else
    echo "$name: ran $((SECONDS - t0)) s"
  fi
}

bench bench_core .
bench bench_record .
bench bench_program .
bench bench_monitor 'AddTenThousandLines/'
bench bench_trend 'AddSampleAndRedraw/1500/10$|FourStationsOverlaid/4000/10$'
bench bench_panel 'WindowStartup|IdleWindowMemory'
bench bench_open_windows 'MonitorRefresh'
bench bench_serial_roundtrip 'ReadRequestToDeliveredReply'
bench bench_params 'BackupEveryItem'
bench bench_restore_poll .
bench bench_overview '/8/'
bench bench_scan 'StationOne/baud:9600/format:0/'
bench bench_net_roundtrip 'rfc2217_2:1/'
bench bench_publish 'PublishState|StateJson|HandOver'
bench bench_alarm 'EvaluateOneReading/Steady'
bench bench_audit 'BM_ChainOneLine|BM_EventLogAppendChained'
bench bench_users 'RoleCheck'
bench bench_load 'BM_LoadReport24h/'
bench bench_line_pace 'BM_PollAlone'
bench bench_trend_events 'BM_OpenTrendWith200MbEventFile'
bench bench_command_flood 'commands:0'
# A day's benchmark on the panel's clock: one hour of it at 360 times real time.
if command -v faketime >/dev/null; then
  export FAKETIME_NO_CACHE=1
  ran=$((ran + 1))
  started+=(bench_day)
  status=0
  t0=$SECONDS
  timeout 120 faketime -f '+0 x360' "$bench/bench_day" --benchmark_filter='PollingDayMemory/1/' \
    >"$work/bench_day.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "-- bench_day FAILED (exit $status):"
    tail -n 30 "$work/bench_day.log"
    failed+=(bench_day)
  else
    echo "bench_day: 1 hour of the panel's clock, $((SECONDS - t0)) s"
  fi
else
  echo "-- bench_day: faketime is missing"
  failed+=(bench_day)
fi

demo trend_demo 4 1
demo trend_overlay_demo 4 1
demo program_demo 20 "$work/program.png" 2
demo params_demo 5 "$link"
demo overview_demo 5 "$link" 1 2 3 4
demo publish_demo 4 "$link"
demo find_demo 4 "$link" 1 2
demo net_demo 4 "$link"
demo alarm_demo 4 "$work/alarm-demo"
demo load_demo 4 "$work/load-demo" --quit-after 3000
demo users_demo 4 panel "$link"

# A program added to bench/ must be started here too.
for program in "$bench"/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=$(basename "$program")
  [[ " ${started[*]} " == *" $name "* ]] && continue
  echo "-- $name: not started by scripts/bench_smoke.sh (add it there)"
  failed+=("$name")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmarks and demos: ${#failed[@]} failed: ${failed[*]}"
  exit 1
fi
echo "benchmarks and demos: $ran passed, 0 failed"
