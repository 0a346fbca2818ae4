# Cross build for Linux on another CPU with Debian's cross compilers; the
# programs built here run under qemu-user when CMake or CTest runs them.
# Included by the toolchain file of each target, which sets
# KESTROVE_CROSS_PROCESSOR and KESTROVE_CROSS_TRIPLE first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTROVE_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${KESTROVE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTROVE_CROSS_TRIPLE}-g++)

# Target libraries (GoogleTest built for the target, for one) are found only
# under these roots; programs of the build machine are found as usual.
set(kestrove_sysroot /usr/${KESTROVE_CROSS_TRIPLE})
list(APPEND CMAKE_FIND_ROOT_PATH ${kestrove_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KESTROVE_QEMU qemu-${KESTROVE_CROSS_PROCESSOR})
if(KESTROVE_QEMU)
  # The target's loader reads the build machine's /etc/ld.so.cache, which
  # names the target's libraries of Debian's multiarch packages where they
  # are installed (libc6:arm64, say): mixed with the cross sysroot's loader,
  # they made threaded tests hang. The sysroot's libraries come first.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROVE_QEMU} -L ${kestrove_sysroot} -E
                                    LD_LIBRARY_PATH=${kestrove_sysroot}/lib)
endif()
