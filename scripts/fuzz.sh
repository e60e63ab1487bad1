#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time with its seed corpus.
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 60)
#
# Everything the runs write stays in build-fuzz/: the grown corpus (corpus/<target>/), the
# full logs (logs/<target>.log) and any input that crashed a target or broke one of its
# checks (artifacts/<target>/crash-...). The committed seeds in tests/fuzz/corpus/ are only
# read. Every target runs even after one fails; the script then exits non-zero.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$here/build-fuzz"
targets=$(sed -n 's/^tc_add_fuzzer(\([a-z_0-9]*\) .*/\1/p' "$here/tests/fuzz/CMakeLists.txt" | tr '\n' ' ')
CC=clang CXX=clang++ TC_TARGETS="$targets" bash "$here/scripts/setup.sh" "$build" \
  -DTCPANEL_FUZZ=ON -DTCPANEL_BENCH=OFF

corpus_root="$here/tests/fuzz/corpus"
mkdir -p "$build/logs"
failed=()
for name in $targets; do
  target="$build/tests/fuzz/$name"
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  log="$build/logs/$name.log"
  mkdir -p "$work" "$artifacts"
  seeds=()
  [ -d "$corpus_root/$name" ] && seeds+=("$corpus_root/$name")
  options=()
  # A 16-byte state header ahead of a chunk of up to 4096 bytes.
  [ "$name" = fuzz_received_chunk ] && options+=(-max_len=4112)

  echo "== $name for ${seconds}s"
  status=0
  (cd "$artifacts" && "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$artifacts/" "${options[@]}" "$work" "${seeds[@]}") >"$log" 2>&1 ||
    status=$?
  # The seeds read, the last progress line (cov, ft, corpus size) and the final counters.
  grep -E '^INFO: seed corpus' "$log" | tail -n 1 || true
  grep -E '^#[0-9]+' "$log" | tail -n 1 || true
  grep -E '^stat::' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "-- $name FAILED (exit $status); full log: $log"
    grep -E 'ERROR|SUMMARY|^ +#[0-9]+ |Test unit written|^(artifact_prefix|Base64)' "$log" |
      head -n 40 || true
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]} (inputs kept in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzzing passed: $targets(${seconds}s each)"
