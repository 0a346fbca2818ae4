#!/usr/bin/env bash
# The README's test command, run as written: the dev preset, which builds
# with warnings as errors and treats CMake warnings as errors too.
set -euo pipefail

readme_test='cmake --workflow --preset dev'
grep -qF "$readme_test" README.md || {
  echo "the README's test command changed; update $0" >&2
  exit 1
}
rm -rf build-dev
# The test presets run the tests side by side.
eval "$readme_test"
grep -qx 'KESTROVE_WARNINGS_AS_ERRORS:BOOL=ON' build-dev/CMakeCache.txt || {
  echo "the dev preset no longer treats warnings as errors" >&2
  exit 1
}
