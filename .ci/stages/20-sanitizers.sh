#!/usr/bin/env bash
# The whole test suite under clang's AddressSanitizer and
# UndefinedBehaviorSanitizer, and the thread test under ThreadSanitizer.
# Any report fails the run: nothing is recovered from.
set -euo pipefail

jobs=$(nproc)
common=(-G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DKESTROVE_BUILD_EXAMPLES=OFF -DKESTROVE_WARNINGS_AS_ERRORS=ON -Werror=dev)

asan='-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer'
rm -rf build-asan
cmake -S . -B build-asan "${common[@]}" -DCMAKE_CXX_FLAGS="$asan" \
  -DCMAKE_EXE_LINKER_FLAGS="$asan" -DCMAKE_SHARED_LINKER_FLAGS="$asan" >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The two Huge tests hold over 2 GB each: one at a time, after the rest.
ctest --test-dir build-asan --output-on-failure -j "$jobs" -E Huge
ctest --test-dir build-asan --output-on-failure -R Huge

# Built as C++20, so that the decoder's zero-filling path, which C++23
# builds skip, is run too.
tsan='-fsanitize=thread -fno-omit-frame-pointer'
rm -rf build-tsan
cmake -S . -B build-tsan "${common[@]}" -DCMAKE_CXX_STANDARD=20 -DKESTROVE_TEST_WITH_ICU=OFF \
  -DCMAKE_CXX_FLAGS="$tsan" \
  -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan" >/dev/null
cmake --build build-tsan --target kestrove_thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./build-tsan/tests/kestrove_thread_tests

# Reads of uninitialised bytes, which ASan does not see (the byte form keeps
# short contents in an uninitialised inline buffer): the suite under
# valgrind's memcheck, once per codec, but for the two Huge tests. Memcheck
# runs one thread, so the runs go side by side, one a core.
command -v valgrind >/dev/null || {
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq valgrind >/dev/null
}
rm -rf build-valgrind
cmake -S . -B build-valgrind -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVE_BUILD_EXAMPLES=OFF \
  -DKESTROVE_TEST_WITH_ICU=OFF -DKESTROVE_WARNINGS_AS_ERRORS=ON -Werror=dev >/dev/null
cmake --build build-valgrind --target kestrove_tests kestrove_codec_tests
memcheck() { # name program [arguments]
  local name=$1 status=0
  shift
  valgrind -q --error-exitcode=99 --track-origins=yes "$@" --gtest_filter='-*Huge*' \
    --gtest_brief=1 >"build-valgrind/$name.log" 2>&1 || status=$?
  # 77: this CPU lacks the codec.
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || {
    cat "build-valgrind/$name.log"
    echo "memcheck: $name failed ($status)" >&2
    return 1
  }
  echo "memcheck: $name: $(grep -Eo '(PASSED|skipped).*' "build-valgrind/$name.log" | tail -n 1)"
}
# Memcheck emulates no AVX-512, and its CPUID says so: the avx512 codec
# would only report itself skipped, so it is left to ASan and UBSan above.
echo "avx512: not run under memcheck, which does not emulate AVX-512"
pids=()
for name in kestrove_tests scalar sse2 avx2; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  if [ "$name" = kestrove_tests ]; then
    memcheck "$name" ./build-valgrind/tests/kestrove_tests &
  else
    memcheck "$name" ./build-valgrind/tests/kestrove_codec_tests --codec="$name" &
  fi
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit "$failed"
