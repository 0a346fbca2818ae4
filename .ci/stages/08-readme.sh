#!/usr/bin/env bash
# The README's quick start, as written: its install line, its demo command
# (also as on a machine without GoogleTest and ICU), the demo's options, and
# its usage example compiled with a user's strict warnings and run. Its test
# command is 10-tests.
set -euo pipefail

fail() {
  echo "08-readme: $*" >&2
  exit 1
}
step() { printf -- '--- %s\n' "$*"; }
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

readme_install='sudo apt-get install g++ cmake ninja-build libsqlite3-dev libgtest-dev libicu-dev'
readme_demo='cmake -S . -B build -G Ninja && cmake --build build --target kestrove_demo && ./build/examples/kestrove_demo'
for line in "$readme_install" "$readme_demo"; do
  grep -qxF "$line" README.md || fail "the README no longer says '$line'; update $0"
done

step "install line"
read -ra packages <<<"${readme_install#sudo apt-get install }"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

step "demo command"
rm -rf build
eval "$readme_demo" >"$logs/demo.log" || { cat "$logs/demo.log"; fail "the demo command failed"; }
tail -n 1 "$logs/demo.log"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt || fail "the demo is not a Release build"
[[ ! -e build/tests/kestrove_tests ]] || fail "the demo command built the tests"

step "demo options"
./build/examples/kestrove_demo --help | grep -q '^usage: kestrove_demo' || fail "--help gives no usage"
status=0
./build/examples/kestrove_demo --no-such-option 2>"$logs/demo.err" || status=$?
[[ $status -eq 2 ]] || fail "an unknown option exits $status, not 2"
grep -q '^usage: kestrove_demo' "$logs/demo.err" || fail "an unknown option gives no usage"
[[ ! -e --no-such-option ]] || fail "an unknown option made a database file"

# What a machine without them sees: CMake finds neither package.
step "demo command without GoogleTest and ICU"
configure=${readme_demo%% && *}
configure=${configure/-B build/-B build-nodeps}
rm -rf build-nodeps
eval "$configure -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON" \
  >"$logs/nodeps.log" 2>&1
grep -x -- '-- Kestrove: tests not built: GTest not found (Debian package libgtest-dev)' \
  "$logs/nodeps.log" || fail "a missing GoogleTest is not named with its package"
cmake --build build-nodeps --target kestrove_demo >/dev/null
./build-nodeps/examples/kestrove_demo | tail -n 1
rm -rf build-noicu
eval "${configure/build-nodeps/build-noicu} -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON" >"$logs/noicu.log" 2>&1
grep -x -- '-- Kestrove: tests against ICU not built: ICU not found (Debian package libicu-dev)' \
  "$logs/noicu.log" || fail "a missing ICU is not named with its package"

step "usage example"
example=build/readme_example.cpp
awk '/^## Usage/ { usage = 1 } usage && /^```cpp$/ { body = 1; next }
  body && /^```$/ { exit } body { print }' README.md >"$example"
[[ -s $example ]] || fail "no C++ example under the README's Usage heading"
for cxx in g++ clang++; do
  "$cxx" -std=c++20 -Wall -Wextra -Wconversion -Wsign-conversion -Werror -Iinclude -Ibuild/include \
    -c "$example" -o "build/readme_example-$cxx.o" || fail "the usage example does not compile with $cxx"
done
g++ -std=c++20 build/readme_example-g++.o tests/consumer/readme_example_main.cpp -o build/readme_example \
  -Lbuild -lKestrove -lsqlite3 -Wl,-rpath,"$PWD/build"
./build/readme_example
