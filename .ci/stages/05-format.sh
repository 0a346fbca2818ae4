#!/usr/bin/env bash
# Fails on any C++ file that clang-format would change.
set -euo pipefail
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.inc')
clang-format --dry-run --Werror "${files[@]}"

# Sources stay small enough to read: a kernel grows by files of one job each.
long=$(git ls-files 'src/*' | xargs wc -l | awk '$2 != "total" && $1 > 600 { print }')
if [ -n "$long" ]; then
  echo "source files over 600 lines (split them by job):"
  echo "$long"
  exit 1
fi
