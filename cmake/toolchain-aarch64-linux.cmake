# Cross build for 64-bit ARM Linux; tests run under qemu-aarch64.
set(KESTROVE_CROSS_PROCESSOR aarch64)
set(KESTROVE_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-qemu.cmake)
