#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what clang-format
# makes of it (.clang-format). Fix with: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -type f)
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "format check: run clang-format -i on the files above" >&2
  exit 1
fi
echo "format check: ${#files[@]} files formatted"
