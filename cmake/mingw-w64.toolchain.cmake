# Cross-compiles the Windows build with Debian's mingw-w64 and runs its tests under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The -posix compilers: their libstdc++ has std::thread and std::mutex, which GoogleTest uses.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# A Wine prefix of the build's own unless WINEPREFIX names another when the tests run.
if(NOT DEFINED TIDEWATCH_WINEPREFIX)
  set(TIDEWATCH_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env "TIDEWATCH_WINEPREFIX=${TIDEWATCH_WINEPREFIX}"
    "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-wine.sh")
