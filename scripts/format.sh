#!/usr/bin/env bash
# Formats the project's C++ sources with the pinned clang-format (Debian 12's clang-format-16;
# version 14 crashes on the AlignArrayOfStructures option of .clang-format).
# Usage: scripts/format.sh          rewrite every file in place
#        scripts/format.sh --check  change nothing; exit 1 and list the files that differ
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
tool=clang-format-16
command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup.sh installs it" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  bad=()
  for f in "${files[@]}"; do
    "$tool" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${bad[@]}" >&2
    echo "run: bash scripts/format.sh" >&2
    exit 1
  fi
  echo "formatting: ${#files[@]} files clean"
else
  "$tool" -i "${files[@]}"
fi
