# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs link the C and C++ runtimes and the threads library statically, so that
# zeklor.exe, zeklor-cipher.exe and zeklor-check.exe need no DLL beyond those of Windows
# (odbc32.dll, the driver manager, among them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEKLOR_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex of libstdc++ work with it.
set(CMAKE_C_COMPILER ${ZEKLOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEKLOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEKLOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEKLOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# g++ 12 sees an overlap that cannot happen in std::string's operator+ of a literal and a
# temporary once it is inlined at -O2 and above (GCC bug 105651); with MinGW's headers the
# tests trip it, and ZEKLOR_WERROR would stop the build on it.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# Without the last two, libstdc++-6.dll and libwinpthread-1.dll are still needed at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_LINK_SEARCH_END_STATIC ON)

# Tests run under Wine when no Windows is at hand; scripts/test-windows.sh points this at a
# wrapper that also hands the test process its ODBC data sources.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZEKLOR_WINE NAMES wine wine64)
  if(ZEKLOR_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEKLOR_WINE})
  endif()
endif()
