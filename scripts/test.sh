#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and tests the project twice:
#   the plain build (build/): the panel, the simulator, the package, every benchmark and demo
#     of bench/ (each started once, briefly, beside the sanitizer build: scripts/bench_smoke.sh)
#     and the tests labelled "plain", whose verdict only holds without the sanitizers (the
#     package's checks among them);
#   the sanitizer build (build-asan/, AddressSanitizer and UndefinedBehaviorSanitizer): every
#     other test of the suite, once;
# and runs each fuzz target for 60 s, two at a time, before the sanitizer tests (scripts/fuzz.sh).
# Each stage prints its time; the end lists the stages' times, the failing stages with their
# failing tests (or files, programs, targets), and a last line "N passed, N failed" over both
# test runs.
# QUICK=1 builds everything plainly and runs the whole suite there, without the sanitizers and
# fuzzing. Exits non-zero when any stage fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
asan_build="$here/build-asan"
export QT_QPA_PLATFORM=offscreen
jobs=${TC_TEST_JOBS:-$(($(nproc) > 2 ? $(nproc) : 2))}
started=$(date +%s)
failed=()       # stages
failed_tests=() # "stage: test"
stage_names=()
stage_secs=()
passed_total=0
failed_total=0
current=""
current_start=0

begin() {
  current=$1
  current_start=$(date +%s)
  echo
  echo "=== $current (at $((current_start - started)) s)"
}
end() {
  local now
  now=$(date +%s)
  stage_names+=("$current")
  stage_secs+=($((now - current_start)))
  echo "=== $current: $((now - current_start)) s"
}

# run_ctest STAGE DIR ARGS...: a CTest run in DIR; its counts go into the totals and its failing
# tests, from CTest's own list, into failed_tests.
run_ctest() {
  local name=$1 dir=$2 status=0
  shift 2
  local log="$dir/Testing/test-sh.log"
  mkdir -p "$dir/Testing/Temporary"
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$log" || status=$?
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local bad all
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    all=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    failed_total=$((failed_total + bad))
    passed_total=$((passed_total + all - bad))
  fi
  if [ "$status" -ne 0 ] || [ -z "$line" ]; then
    failed+=("$name")
    if [ -s "$dir/Testing/Temporary/LastTestsFailed.log" ]; then
      while IFS= read -r t; do failed_tests+=("$name: ${t#*:}"); done \
        <"$dir/Testing/Temporary/LastTestsFailed.log"
    fi
  fi
}

# run_step STAGE PATTERN COMMAND...: runs COMMAND; when it fails, the stage is failed and the lines
# of its output matching PATTERN (the files, programs or targets that failed) are listed at the end.
run_step() {
  local name=$1 pattern=$2 status=0
  shift 2
  local log
  log=$(mktemp -t tc-test-step.XXXXXX)
  "$@" 2>&1 | tee "$log" || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    while IFS= read -r t; do failed_tests+=("$name: $t"); done < <(grep -E "$pattern" "$log")
  fi
  rm -f "$log"
  return "$status"
}

begin "installs"
TC_INSTALL_ONLY=1 bash "$here/scripts/setup.sh" || failed+=("installs")
end

begin "formatting"
run_step "formatting" '^not formatted: ' bash "$here/scripts/format.sh" --check
end

if [ "${QUICK:-0}" = 1 ]; then
  begin "plain build, everything ($build)"
  if bash "$here/scripts/setup.sh" "$build"; then
    end
    begin "tests, all of them, plain"
    run_ctest "tests" "$build" -j "$jobs" --timeout 600
  else
    failed+=("plain build")
  fi
  end
else
  begin "plain build: panel, simulator, package, benchmarks, plain tests ($build)"
  plain_ok=0
  TC_TARGETS="tcpanel tcsim tcpanel-verify tcpanel_package_files tc_plain_tests tc_benchmarks" \
    bash "$here/scripts/setup.sh" "$build" && plain_ok=1
  [ "$plain_ok" = 1 ] || failed+=("plain build")
  end

  smoke_pid=""
  if [ "$plain_ok" = 1 ]; then
    begin "tests labelled plain"
    run_ctest "plain tests" "$build" -L plain -j "$jobs" --timeout 600
    end
    # The benchmarks and demos are only started, their figures not taken, and they mostly
    # wait on the simulator: they run beside the sanitizer build, their output shown after it.
    smoke_log=$(mktemp -t tc-bench-smoke.XXXXXX)
    (
      t0=$(date +%s)
      status=0
      bash "$here/scripts/bench_smoke.sh" "$build" >"$smoke_log" 2>&1 || status=$?
      echo "$status $(($(date +%s) - t0))" >"$smoke_log.status"
    ) &
    smoke_pid=$!
  fi

  # Any sanitizer report ends the test process with an abort, which CTest counts as a
  # failure. The options are exported for the build as well: test discovery runs each test
  # program once at build time.
  asan_env=(
    ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
  )
  [ -f "$here/tests/lsan.supp" ] &&
    asan_env+=(LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0")
  # -O1 and line tables only: what the sanitizers need for their checks and their reports'
  # file and line, in about half the compile time of -O2 with full debug information.
  begin "sanitizer build ($asan_build)"
  asan_ok=0
  env "${asan_env[@]}" bash "$here/scripts/setup.sh" "$asan_build" \
    -DTCPANEL_SANITIZE=ON -DTCPANEL_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" && asan_ok=1
  [ "$asan_ok" = 1 ] || failed+=("sanitizer build")
  end

  if [ -n "$smoke_pid" ]; then
    wait "$smoke_pid"
    echo
    echo "=== benchmarks and demos, briefly (beside the sanitizer build)"
    cat "$smoke_log"
    read -r smoke_status smoke_secs <"$smoke_log.status" || smoke_status=1 smoke_secs=0
    stage_names+=("benchmarks and demos, briefly (beside the sanitizer build)")
    stage_secs+=("$smoke_secs")
    echo "=== benchmarks and demos: $smoke_secs s"
    if [ "$smoke_status" != 0 ]; then
      failed+=("benchmarks and demos")
      while IFS= read -r t; do failed_tests+=("benchmarks and demos: $t"); done \
        < <(grep -E '^-- ' "$smoke_log")
    fi
    rm -f "$smoke_log" "$smoke_log.status"
  fi

  begin "fuzzing, 60 s a target, two at a time"
  run_step "fuzzing" '^-- .* FAILED|^fuzzing failed' env TC_FUZZ_JOBS=2 bash "$here/scripts/fuzz.sh" 60
  end

  if [ "$asan_ok" = 1 ]; then
    begin "tests under ASan and UBSan (all but those labelled plain)"
    export "${asan_env[@]}"
    # A case that fails is run once more before it counts: two end-to-end cases (a broker's
    # order at a new connection, a restore's preview) have each failed once in a run of the
    # whole suite and passed in every other; a second failure still fails the run.
    run_ctest "sanitizer tests" "$asan_build" -LE plain -j "$jobs" --timeout 900 \
      --repeat until-pass:2
    end
  fi
fi

total=$(($(date +%s) - started))
echo
echo "=== stages (total $total s; the benchmarks and demos run beside the sanitizer build)"
for i in "${!stage_names[@]}"; do
  printf '%6d s %4d %%  %s\n' "${stage_secs[$i]}" $((100 * stage_secs[i] / (total > 0 ? total : 1))) \
    "${stage_names[$i]}"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo
  echo "FAILED stages: ${failed[*]}"
  for t in "${failed_tests[@]}"; do echo "FAILED test ($t)"; done
fi
echo "tests: $passed_total passed, $failed_total failed"
[ ${#failed[@]} -eq 0 ]
