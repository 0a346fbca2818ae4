#!/usr/bin/env bash
# Installs Kestrove (shared, then static) into temporary prefixes and builds a
# small consumer against it: with find_package, with pkg-config, and with the
# source tree added by add_subdirectory and by FetchContent. Also checks that
# the shared library exports the two public classes and nothing else, that
# each installed header compiles alone under strict warnings, and that the
# README's usage example compiles and runs.
set -euo pipefail

if ! command -v pkg-config >/dev/null; then
  echo "installing pkgconf"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends pkgconf >/dev/null
fi

src=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -Werror=dev -Werror=deprecated)
warn=(-std=c++20 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)
cxx=${CXX:-c++}
version=$(sed -nE 's/^project\(Kestrove VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")

step() { printf -- '--- %s\n' "$*"; }
fail() {
  echo "70-consumer: $*" >&2
  exit 1
}

install_kestrove() { # kind prefix [cmake args]
  local kind=$1 prefix=$2
  shift 2
  cmake -S "$src" -B "$work/build-$kind" "${cmake_args[@]}" -DKESTROVE_BUILD_TESTS=OFF \
    -DKESTROVE_BUILD_EXAMPLES=OFF "$@" >/dev/null
  cmake --build "$work/build-$kind" >/dev/null
  cmake --install "$work/build-$kind" --prefix "$prefix" >/dev/null
}

consumer_build() { # name [cmake args]
  local name=$1
  shift
  cmake -S "$src/tests/consumer" -B "$work/consumer-$name" "${cmake_args[@]}" \
    -DKESTROVE_CONSUMER_VERSION="$version" "$@" >/dev/null
  cmake --build "$work/consumer-$name" >/dev/null
}

consumer() { # name [cmake args]
  consumer_build "$@"
  "$work/consumer-$1/kestrove_consumer"
}

# The names a library exports, demangled, that are not members of the two classes.
foreign_exports() {
  grep -Ev '^Talvo::VEXL::Utility::Kestrove::(UTF8String|VEXLConvert)::' || true
}

pkgconfig_consumer() { # name prefix [compiler]
  local name=$1 prefix=$2 cxx=${3:-$cxx} libdir
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  libdir=$(pkg-config --variable=libdir kestrove)
  [[ $(pkg-config --modversion kestrove) == "$version" ]] || fail "kestrove.pc has the wrong version"
  # shellcheck disable=SC2046 # pkg-config's output is a list of words
  "$cxx" "${warn[@]}" -DKESTROVE_EXPECTED_VERSION="\"$version\"" "$src/tests/consumer/main.cpp" \
    -o "$work/pc-$name" \
    $(pkg-config --cflags --libs kestrove) "-Wl,-rpath,$libdir"
  "$work/pc-$name"
  unset PKG_CONFIG_PATH
}

step "shared library: install"
shared=$work/prefix-shared
install_kestrove shared "$shared" -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_LIBDIR=lib
lib=$shared/lib/libKestrove.so.1.1.0
[[ -f $lib && -L $shared/lib/libKestrove.so.1 && -L $shared/lib/libKestrove.so ]] ||
  fail "libKestrove.so.1.1.0 and its links are not installed"
soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
[[ $soname == libKestrove.so.1 ]] || fail "SONAME is '$soname', not libKestrove.so.1"

step "shared library: exports"
leaks=$(nm -DC --defined-only "$lib" | cut -d' ' -f3- | foreign_exports)
[[ -z $leaks ]] || fail "the shared library exports more than the two classes:"$'\n'"$leaks"
for member in 'UTF8String::UTF8String(std::' 'UTF8String::UTF8String(unsigned char const*, int)' \
  'UTF8String::GetUTF8String(' 'UTF8String::UnicodeString' 'UTF8String::UTF8Length() const' \
  'UTF8String::UTF8String(Talvo::VEXL::Utility::Kestrove::UTF8String::BytesOnly' \
  'VEXLConvert::VEXLConvert()' 'VEXLConvert::ToVEXLChar(' 'VEXLConvert::FromVEXLChar'; do
  nm -DC --defined-only "$lib" | grep -qF "Kestrove::$member" || fail "$member is not exported"
done

# 1.1 declared the text constructor by value; programs built
# against it call it by that name, C1 and C2.
by_value=ENSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE
old_ctors=("_ZN5Talvo4VEXL7Utility8Kestrove10UTF8StringC"{1,2}"$by_value")
for name in "${old_ctors[@]}"; do
  nm -D --defined-only "$lib" | grep " T $name\$" >/dev/null || fail "$name (1.1's constructor) is not exported"
done

# The consumer built against 1.1's declaration of that constructor, run on
# this library.
legacy_headers() { # installed include dir -> a copy of it with 1.1's declaration
  local dir
  dir=$work/legacy-$(basename "$(dirname "$1")")
  cp -r "$1" "$dir"
  sed -i -e 's/explicit UTF8String(const std::u16string& str);/explicit UTF8String(std::u16string str);/' \
    -e '/explicit UTF8String(std::u16string&& str);/d' "$dir/Kestrove/UTF8String.h"
  if ! grep -qF 'explicit UTF8String(std::u16string str);' "$dir/Kestrove/UTF8String.h" ||
    grep -qE 'UTF8String\((const )?std::u16string&' "$dir/Kestrove/UTF8String.h"; then
    fail "UTF8String.h no longer declares its text constructors as this script expects"
  fi
  echo "$dir"
}
step "shared library: a program built against 1.1's text constructor"
legacy=$(legacy_headers "$shared/include")
"$cxx" "${warn[@]}" -I"$legacy" "$src/tests/consumer/main.cpp" -o "$work/legacy" -L"$shared/lib" \
  -lKestrove "-Wl,-rpath,$shared/lib"
nm -u "$work/legacy" | grep -F "${old_ctors[0]}" >/dev/null || fail "the 1.1 program does not call 1.1's constructor"
"$work/legacy"

step "shared library: headers"
diff <(cd "$shared/include" && find . -type f | sort) \
  <({ cd "$src/include" && git ls-files && echo Kestrove/Version.h; } | sed 's|^|./|' | sort) ||
  fail "the installed headers are not exactly include/Kestrove and the generated Version.h"
grep -qx "#define KESTROVE_VERSION_STRING \"$version\"" "$shared/include/Kestrove/Version.h" ||
  fail "the installed Version.h does not give version $version"
# A host built with strict warnings gets none from our headers.
strict=(-std=c++20 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast
  -Werror)
compilers=(g++ clang++)
mapfile -t headers < <(cd "$shared/include" && find Kestrove -name '*.h' | sort)
for compiler in "${compilers[@]}"; do
  for header in "${headers[@]}"; do
    printf '#include <%s>\n' "$header" |
      "$compiler" "${strict[@]}" -fsyntax-only -I"$shared/include" -x c++ - ||
      fail "$header does not compile on its own with $compiler and strict warnings"
  done
done
echo "${#headers[@]} headers, each alone: ${compilers[*]}"

step "shared library: find_package"
consumer package-shared -DCMAKE_PREFIX_PATH="$shared"
step "shared library: pkg-config"
pkgconfig_consumer shared "$shared"
if command -v clang++ >/dev/null; then
  step "shared library: pkg-config, consumer built with clang++"
  pkgconfig_consumer shared-clang "$shared" clang++
fi

step "add_subdirectory"
consumer subdirectory -DKESTROVE_CONSUMER_MODE=subdirectory -DKESTROVE_CONSUMER_SOURCE="$src"
step "add_subdirectory, the parent building shared libraries"
consumer subdirectory-shared -DKESTROVE_CONSUMER_MODE=subdirectory -DKESTROVE_CONSUMER_SOURCE="$src" \
  -DBUILD_SHARED_LIBS=ON
step "FetchContent"
consumer fetchcontent -DKESTROVE_CONSUMER_MODE=fetchcontent -DKESTROVE_CONSUMER_SOURCE="$src"

step "static library: install"
static=$work/prefix-static
install_kestrove static "$static" -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_LIBDIR=lib
[[ -f $static/lib/libKestrove.a ]] || fail "libKestrove.a is not installed"
[[ $(PKG_CONFIG_PATH=$static/lib/pkgconfig pkg-config --cflags kestrove) == *-DKESTROVE_STATIC* ]] ||
  fail "the static kestrove.pc lacks -DKESTROVE_STATIC"
step "static library: find_package"
consumer package-static -DCMAKE_PREFIX_PATH="$static"
step "static library: pkg-config"
pkgconfig_consumer static "$static"
for exe in "$work/consumer-package-static/kestrove_consumer" "$work/pc-static"; do
  if objdump -p "$exe" | grep -q 'NEEDED.*Kestrove'; then
    fail "$exe needs a shared Kestrove"
  fi
done

# Kestrove.dll and a static MinGW build, linked only: 50-windows runs programs
# under Wine, and the cross compiler is there once that stage has run.
triple=i686-w64-mingw32
if command -v $triple-g++-posix >/dev/null; then
  for kind in shared static; do
    step "Windows, $kind library: install, find_package, pkg-config"
    prefix=$work/prefix-win-$kind
    shared_libs=OFF
    [[ $kind == shared ]] && shared_libs=ON
    install_kestrove "win-$kind" "$prefix" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw-i686.cmake" \
      -DBUILD_SHARED_LIBS=$shared_libs -DCMAKE_INSTALL_LIBDIR=lib
    consumer_build "win-$kind" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw-i686.cmake" \
      -DCMAKE_FIND_ROOT_PATH="$prefix"
    # shellcheck disable=SC2046 # pkg-config's output is a list of words
    $triple-g++-posix "${warn[@]}" "$src/tests/consumer/main.cpp" -o "$work/pc-win-$kind.exe" \
      $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs kestrove)
  done
  dll=$work/prefix-win-shared/bin/Kestrove.dll
  [[ -f $dll ]] || fail "Kestrove.dll is not installed in bin/"
  for name in "${old_ctors[@]}"; do
    $triple-objdump -p "$dll" | grep -E "^\s*\[ *[0-9]+\] $name\$" >/dev/null ||
      fail "Kestrove.dll does not export $name (1.1's constructor)"
  done
  step "Windows: a program built against 1.1's text constructor, linked"
  legacy=$(legacy_headers "$work/prefix-win-shared/include")
  $triple-g++-posix "${warn[@]}" -I"$legacy" "$src/tests/consumer/main.cpp" -o "$work/legacy-win.exe" \
    -L"$work/prefix-win-shared/lib" -lKestrove
  $triple-objdump -p "$work/legacy-win.exe" | grep -F "${old_ctors[0]}" >/dev/null ||
    fail "the 1.1 program for Windows does not import 1.1's constructor"
  leaks=$($triple-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^\s*\[ *[0-9]*\] //p' | c++filt | foreign_exports)
  [[ -z $leaks ]] || fail "Kestrove.dll exports more than the two classes:"$'\n'"$leaks"
else
  step "Windows: skipped, no $triple-g++-posix"
fi
