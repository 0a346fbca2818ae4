#!/usr/bin/env bash
# Linux on other CPUs: 64-bit ARM, where the NEON codec is built, and
# big-endian s390x, where byte-order faults of word-at-a-time code show. The
# suite is cross-built with Debian's cross compilers and run under qemu-user,
# once per codec, with the plain oracle of tests/Oracle.h where ICU is not.
set -euo pipefail
# shellcheck source=.ci/cross.sh
source "$(dirname "$0")/../cross.sh"

targets=(aarch64 s390x)
need=()
for arch in "${targets[@]}"; do
  command -v $arch-linux-gnu-g++ >/dev/null || need+=(g++-$arch-linux-gnu)
  command -v qemu-$arch >/dev/null || need+=(qemu-user)
done
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
install_packages ${need[@]+"${need[@]}"}

root=$PWD
# Each target built and tested apart, both at once, so that one's build
# overlaps the other's emulated tests, and no core waits for the last test
# of one target. Each one's log is shown when it is done.
cross() { # arch
  local arch=$1 out=$root/build-$1
  rm -rf "$out"
  local toolchain=$root/cmake/toolchain-$arch-linux.cmake

  build_target_gtest "$out" "$toolchain"

  # No ICU or SQLite for the target: the ICU tests and the demo stay here, and
  # the fuzz targets only replay their seeds.
  cmake -S . -B "$out/kestrove" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_FIND_ROOT_PATH="$out/gtest" -DCMAKE_BUILD_TYPE=Release \
    -DKESTROVE_TEST_WITH_ICU=OFF -DKESTROVE_BUILD_EXAMPLES=OFF -DKESTROVE_BUILD_FUZZERS=ON \
    -DKESTROVE_WARNINGS_AS_ERRORS=ON -Werror=dev >/dev/null
  cmake --build "$out/kestrove"

  ctest --test-dir "$out/kestrove" --output-on-failure -j "$(nproc)"
  # A skipped codec says why.
  grep -h 'skipped$' "$out/kestrove/Testing/Temporary/LastTest.log" | sort -u || true
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for arch in "${targets[@]}"; do
  cross "$arch" >"$logs/$arch.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  arch=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  printf -- '--- %s\n' "$arch"
  cat "$logs/$arch.log"
  if [ "$status" -ne 0 ]; then
    echo "55-cross: $arch failed" >&2
    failed=1
  fi
done
exit "$failed"
