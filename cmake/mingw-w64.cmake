# Cross-compiles for Windows with Debian's mingw-w64 (posix threads), into
# programs linked statically: one .exe and nothing else. Included by the
# toolchain file of each target, which sets LOGIVORN_MINGW_ARCH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${LOGIVORN_MINGW_ARCH})
set(CMAKE_C_COMPILER ${LOGIVORN_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOGIVORN_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${LOGIVORN_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${LOGIVORN_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Every x86 processor that runs a supported Windows has SSE2, which the
# hexadecimal and first-line scans use. The 32-bit system keeps its stack
# aligned to 4 bytes only, so functions that need 16 realign it themselves.
if(LOGIVORN_MINGW_ARCH STREQUAL "i686")
  set(CMAKE_C_FLAGS_INIT "-msse2 -mstackrealign")
  set(CMAKE_CXX_FLAGS_INIT "-msse2 -mstackrealign")
endif()
# Tests, and the discovery of their names, run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
