# SPDX-License-Identifier: MIT
# Windows x86-64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: its threads are
# POSIX threads over winpthreads, so that std::thread and std::mutex exist). The programs
# and tests are linked statically, so that they run without the compiler's DLLs beside
# them; under Wine, when it is there, ctest runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORVEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVEL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TORVEL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine keeps its state (its "C:" drive, its registry) in the build folder, not in ~/.wine,
# says nothing of its own on standard error, and makes its prefix without offering to
# install Mono and Gecko (nothing here needs .NET or its HTML engine).
find_program(TORVEL_WINE NAMES wine wine64)
find_program(TORVEL_WINESERVER NAMES wineserver)
if(TORVEL_WINE)
    set(TORVEL_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml=)
    set(CMAKE_CROSSCOMPILING_EMULATOR env ${TORVEL_WINE_ENVIRONMENT} ${TORVEL_WINE})
endif()
