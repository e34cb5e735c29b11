# 32-bit Windows, what ships; see mingw-w64.cmake.
set(LOGIVORN_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
