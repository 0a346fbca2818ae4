# Cross build for big-endian s390x Linux; tests run under qemu-s390x.
set(KESTROVE_CROSS_PROCESSOR s390x)
set(KESTROVE_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-qemu.cmake)
