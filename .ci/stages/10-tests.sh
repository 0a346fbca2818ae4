#!/usr/bin/env bash
# The README's test command, run as written, with warnings as errors.
set -euo pipefail

readme_test='cmake -S . -B build && cmake --build build && ctest --test-dir build --output-on-failure'
grep -qF "$readme_test" README.md || {
  echo "the README's test command changed; update $0" >&2
  exit 1
}
rm -rf build
export CMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-Release}
cmake -S . -B build -DKESTROVE_WARNINGS_AS_ERRORS=ON -Werror=dev >/dev/null
eval "$readme_test"
