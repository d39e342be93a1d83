# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, so that
# std::thread, std::mutex and std::condition_variable work). Used for the libraries built from
# Debian's source packages and for the program itself; the environment's QUILLMARSH_WIN_PREFIXES
# names the folders the libraries are installed into (separated by ":").
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEFINED ENV{QUILLMARSH_WIN_PREFIXES})
  string(REPLACE ":" ";" prefixes "$ENV{QUILLMARSH_WIN_PREFIXES}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${prefixes})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests and helper programs run under Wine.
find_program(QUILLMARSH_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(QUILLMARSH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLMARSH_WINE}")
endif()
