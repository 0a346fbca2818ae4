#!/usr/bin/env bash
# clang-tidy with the checked-in .clang-tidy, and cppcheck for this machine
# and for 32-bit Windows, over the library's sources and public headers.
# Either reporting anything fails the stage.
set -euo pipefail

out=build-tidy
rm -rf "$out"
# Each source apart, so that the compile database names every one.
cmake -S . -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_UNITY_BUILD=OFF -DKESTROVE_BUILD_TESTS=OFF -DKESTROVE_BUILD_EXAMPLES=OFF \
  -Werror=dev >/dev/null

# The build takes C++23 where the compiler has it, but clang-tidy 14 crashes
# on libstdc++'s C++23 headers; the sources are C++20, and read as such.
mapfile -t sources < <(git ls-files 'src/*.cpp')
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$out" --quiet --extra-arg=-std=c++20 2>&1 |
  { grep -v '^[0-9]* warnings\? generated\.$' || true; } | tee "$out/clang-tidy.log"
if grep -qE '(warning|error):' "$out/clang-tidy.log"; then
  echo "clang-tidy reported the findings above" >&2
  exit 1
fi
echo "clang-tidy: ${#sources[@]} files clean"

# useStlAlgorithm only ever suggests rewriting a plain loop.
for platform in native win32A; do
  defines=(-DKESTROVE_BUILDING)
  [ "$platform" = win32A ] && defines+=(-D_WIN32)
  cppcheck --platform="$platform" --std=c++20 --language=c++ --quiet --error-exitcode=1 \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
    -I include -I src "${defines[@]}" src include
  echo "cppcheck ($platform): clean"
done
