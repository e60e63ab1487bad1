#!/usr/bin/env bash
# Builds everything and checks the formatting, then runs the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), then each fuzz target for 60 s, and last every test
# headless through CTest, so that the run ends with CTest's summary.
# QUICK=1 skips the sanitizer and fuzzing stages. Exits non-zero when any stage fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
export QT_QPA_PLATFORM=offscreen
started=$(date +%s)
failed=()

stage() { echo; echo "=== $1 ($(($(date +%s) - started)) s)"; }

stage "build ($build)"
bash "$here/scripts/setup.sh" "$build"

stage "formatting"
bash "$here/scripts/format.sh" --check || failed+=("formatting")

if [ "${QUICK:-0}" != 1 ]; then
  # Any sanitizer report ends the test process with an abort, which CTest counts as a
  # failure. The options are exported for the build as well: test discovery runs each test
  # program once at build time.
  asan_env=(
    ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
  )
  [ -f "$here/tests/lsan.supp" ] &&
    asan_env+=(LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0")
  stage "sanitizer build (build-asan)"
  if env "${asan_env[@]}" bash "$here/scripts/setup.sh" "$here/build-asan" \
    -DTCPANEL_SANITIZE=ON -DTCPANEL_BENCH=OFF; then
    stage "tests under ASan and UBSan"
    (cd "$here/build-asan" && env "${asan_env[@]}" ctest --output-on-failure -j 2 --timeout 900) ||
      failed+=("sanitizer tests")
  else
    failed+=("sanitizer build")
  fi

  stage "fuzzing, 60 s a target"
  bash "$here/scripts/fuzz.sh" 60 || failed+=("fuzzing")
fi

stage "tests"
(cd "$build" && ctest --output-on-failure -j 2 --timeout 600) || failed+=("tests")
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
