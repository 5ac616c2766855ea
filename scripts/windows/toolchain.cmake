# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX threads, so
# std::thread and std::mutex work as on Linux).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and packages come only from the MinGW tree and the prefixes of the Windows
# dependencies (a colon-separated list in KIVO_WINDOWS_PREFIXES); programs run on the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEFINED ENV{KIVO_WINDOWS_PREFIXES})
  string(REPLACE ":" ";" _kivo_prefixes "$ENV{KIVO_WINDOWS_PREFIXES}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${_kivo_prefixes})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
