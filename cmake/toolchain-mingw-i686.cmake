# Cross build for 32-bit x86 Windows with mingw-w64 (posix threads).
# Programs built here run under Wine when CMake or CTest runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KESTROVE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTROVE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTROVE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTROVE_MINGW_TRIPLE}-windres)

# Target libraries (GoogleTest built for the target, for one) are found only
# under these roots; programs of the build machine are found as usual.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KESTROVE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KESTROVE_WINE wine)
if(KESTROVE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROVE_WINE})
endif()
