#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time with its seed corpus.
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 60)
#        TC_FUZZ_JOBS=2 scripts/fuzz.sh 60        two targets at a time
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
rm -f "$build"/logs/*.status "$build"/logs/*.summary

# run_target NAME: one target's run; its summary goes to logs/NAME.summary, its status to
# logs/NAME.status.
run_target() {
  local name=$1
  local target="$build/tests/fuzz/$name"
  local work="$build/corpus/$name"
  local artifacts="$build/artifacts/$name"
  local log="$build/logs/$name.log"
  local summary="$build/logs/$name.summary"
  mkdir -p "$work" "$artifacts"
  local seeds=()
  [ -d "$corpus_root/$name" ] && seeds+=("$corpus_root/$name")
  local options=()
  # A 16-byte state header ahead of a chunk of up to 4096 bytes.
  [ "$name" = fuzz_received_chunk ] && options+=(-max_len=4112)

  local status=0
  (cd "$artifacts" && "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$artifacts/" "${options[@]}" "$work" "${seeds[@]}") >"$log" 2>&1 ||
    status=$?
  {
    echo "== $name for ${seconds}s"
    # The seeds read, the last progress line (cov, ft, corpus size) and the final counters.
    grep -E '^INFO: seed corpus' "$log" | tail -n 1 || true
    grep -E '^#[0-9]+' "$log" | tail -n 1 || true
    grep -E '^stat::' "$log" || true
    if [ "$status" -ne 0 ]; then
      echo "-- $name FAILED (exit $status); full log: $log"
      grep -E 'ERROR|SUMMARY|^ +#[0-9]+ |Test unit written|^(artifact_prefix|Base64)' "$log" |
        head -n 40 || true
    fi
  } >"$summary"
  echo "$status" >"$build/logs/$name.status"
}

# TC_FUZZ_JOBS targets run at once (1 unless set), each on one core for its full time.
jobs=${TC_FUZZ_JOBS:-1}
running=0
for name in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait

failed=()
for name in $targets; do
  cat "$build/logs/$name.summary"
  [ "$(cat "$build/logs/$name.status" 2>/dev/null)" = 0 ] || failed+=("$name")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]} (inputs kept in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzzing passed: $targets(${seconds}s each)"
