#!/usr/bin/env bash
# Fails on any C++ file that clang-format would change.
set -euo pipefail
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.inc')
clang-format --dry-run --Werror "${files[@]}"
