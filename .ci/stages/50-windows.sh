#!/usr/bin/env bash
# 32-bit x86 Windows: Kestrove.dll and the test suite cross-built with
# mingw-w64, the tests run under Wine, once per codec (a codec the CPU lacks
# is skipped), the DLL's version resource checked, and the timing program
# built and run once on a short piece of the corpus, where there is one.
set -euo pipefail
# shellcheck source=.ci/cross.sh
source "$(dirname "$0")/../cross.sh"

triple=i686-w64-mingw32
need=()
command -v $triple-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v wine >/dev/null && dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine wine32:i386)
install_packages ${need[@]+"${need[@]}"}

root=$PWD
out=$root/build-win32
rm -rf "$out"
toolchain=$root/cmake/toolchain-mingw-i686.cmake

# A throwaway Wine prefix; its wineserver is stopped and it is removed on the
# way out.
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

# One wineserver for the whole run, and Wine's own services started before
# the tests, while GoogleTest builds: a server or service that a test starts
# outlives it, holding its output open, and CTest waited for it, 2.4 s a test.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1 &
boot=$!

build_target_gtest "$out" "$toolchain"

# No ICU or SQLite for this target: those tests and the demo stay on Linux.
cmake -S . -B "$out/kestrove" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$out/gtest" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out/kestrove/bin" \
  -DKESTROVE_TEST_WITH_ICU=OFF -DKESTROVE_BUILD_EXAMPLES=OFF -DKESTROVE_BUILD_TIMING=ON \
  -DKESTROVE_WARNINGS_AS_ERRORS=ON -Werror=dev >/dev/null
cmake --build "$out/kestrove"

# The compiler's runtime DLLs next to the programs, as an installer would put them.
bin=$out/kestrove/bin
for dll in libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll; do
  cp "$($triple-g++-posix -print-file-name=$dll)" "$bin/"
done

wait "$boot"
ctest --test-dir "$out/kestrove" --output-on-failure -j "$(nproc)"
python3 tools/check_version_resource.py "$bin/Kestrove.dll" \
  "$(sed -nE 's/^project\(Kestrove VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
corpus=$root/../shared/corpus
if [ -d "$corpus" ]; then
  wine "$out/kestrove/bin/kestrove_timing.exe" --corpus="$(winepath -w "$corpus")" --size=4096 \
    --rounds=1 >/dev/null
fi
