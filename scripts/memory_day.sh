#!/usr/bin/env bash
# A day of polling compressed in time: the panel polls tcsim with recording on for 26 hours
# of its own clock under faketime, which runs the clocks, the timers and the sleeps of both
# processes MEMORY_SPEED times as fast as real time (60 by default: 26 minutes). Prints the
# panel's resident memory hour by hour and the benchmark's counters.
#
# Environment: MEMORY_SPEED (60), MEMORY_HOURS (26 or 1), BUILD_DIR (build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$here/build"}
speed=${MEMORY_SPEED:-60}
hours=${MEMORY_HOURS:-26}
command -v faketime >/dev/null || { echo "faketime is missing: bash scripts/setup.sh installs it" >&2; exit 1; }

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 --target bench_day

echo "memory day: $hours h of the panel's clock at $speed times real time"
faketime -f "+0 x$speed" "$build/bench/bench_day" --benchmark_filter="BM_PollingDayMemory/$hours/"
