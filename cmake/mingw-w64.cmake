# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: posix
# threads, which std::thread and friends need). Programs are linked -static so that they need
# no compiler DLLs beside them. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRINDLE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRINDLE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRINDLE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${BRINDLE_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRINDLE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's `wine` script prefers a 32-bit loader that is not installed; the 64-bit one runs
# these programs directly.
find_program(BRINDLE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BRINDLE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRINDLE_WINE})
endif()
