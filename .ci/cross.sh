# shellcheck shell=bash
# Shared by the stages that cross-build the suite for another target; they
# source it. Not a stage itself.

# Installs the Debian packages named, once each and without recommends; one
# of the i386 architecture adds that architecture first.
install_packages() {
  [ $# -gt 0 ] || return 0
  local packages
  mapfile -t packages < <(printf '%s\n' "$@" | sort -u)
  echo "installing ${packages[*]}"
  if printf '%s\n' "${packages[@]}" | grep -q ':i386$'; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${packages[@]}" >/dev/null
}

# GoogleTest built for the target from the distribution's sources and
# installed under OUT/gtest; the distribution's library is for this machine.
build_target_gtest() { # OUT TOOLCHAIN
  cmake -S /usr/src/googletest -B "$1/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$2" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$1/gtest" >/dev/null
  cmake --build "$1/gtest-build" >/dev/null
  cmake --install "$1/gtest-build" >/dev/null
}
