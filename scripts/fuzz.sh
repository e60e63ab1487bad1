#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time with its seed corpus.
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$here/build-fuzz"
targets=$(sed -n 's/^tc_add_fuzzer(\([a-z_0-9]*\) .*/\1/p' "$here/tests/fuzz/CMakeLists.txt" | tr '\n' ' ')
CC=clang CXX=clang++ TC_TARGETS="$targets" bash "$here/scripts/setup.sh" "$build" \
  -DTCPANEL_FUZZ=ON -DTCPANEL_BENCH=OFF
corpus_root="$here/tests/fuzz/corpus"
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "$corpus_root/$name" ] && seeds+=("$corpus_root/$name")
  echo "== $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    "$work" "${seeds[@]}" 2>&1 | grep -E '^(#|stat::|==|INFO: (seed|Running|Loaded))|ERROR|SUMMARY' | tail -n 12
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "$name failed (exit $status)" >&2
    exit "$status"
  fi
done
