#!/usr/bin/env bash
# 32-bit x86 Linux: the suite cross-built with Debian's i686 compiler, with
# ICU's 32-bit libraries, and run natively, once per codec. The scalar
# codec's words are 32 bits here, and this stack is 16-byte aligned, unlike
# a 32-bit Windows one.
set -euo pipefail
# shellcheck source=.ci/cross.sh
source "$(dirname "$0")/../cross.sh"

need=()
command -v i686-linux-gnu-g++ >/dev/null || need+=(g++-i686-linux-gnu)
dpkg -s libicu-dev:i386 >/dev/null 2>&1 || need+=(libicu-dev:i386)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
install_packages ${need[@]+"${need[@]}"}

root=$PWD
out=$root/build-linux32
rm -rf "$out"
toolchain=$root/cmake/toolchain-i686-linux.cmake

build_target_gtest "$out" "$toolchain"

cmake -S . -B "$out/kestrove" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$out/gtest" -DCMAKE_BUILD_TYPE=Release -DKESTROVE_BUILD_TESTS=ON \
  -DKESTROVE_TEST_WITH_ICU=ON -DKESTROVE_BUILD_EXAMPLES=OFF -DKESTROVE_WARNINGS_AS_ERRORS=ON \
  -Werror=dev >/dev/null
cmake --build "$out/kestrove"

ctest --test-dir "$out/kestrove" --output-on-failure -j "$(nproc)"
# A skipped codec says why.
grep -h 'skipped$' "$out/kestrove/Testing/Temporary/LastTest.log" | sort -u || true
