# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (i686, g++ 12).
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# The POSIX thread flavour of the compiler is used so that the whole C++20
# library (threads, mutexes) is there; the program is linked fully static
# (libgcc, libstdc++, winpthread) so that it runs from its folder on a bare
# Windows without any DLL beside it. Libraries cross-built by the set-up
# steps (libjpeg) live under VSU_MINGW_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VSU_MINGW_TRIPLE i686-w64-mingw32)
find_program(VSU_MINGW_CC NAMES ${VSU_MINGW_TRIPLE}-gcc-posix ${VSU_MINGW_TRIPLE}-gcc REQUIRED)
find_program(VSU_MINGW_CXX NAMES ${VSU_MINGW_TRIPLE}-g++-posix ${VSU_MINGW_TRIPLE}-g++ REQUIRED)
set(CMAKE_C_COMPILER ${VSU_MINGW_CC})
set(CMAKE_CXX_COMPILER ${VSU_MINGW_CXX})
set(CMAKE_RC_COMPILER ${VSU_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VSU_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VSU_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

if(NOT DEFINED VSU_MINGW_PREFIX)
  set(VSU_MINGW_PREFIX /opt/vsu-mingw32)
endif()
set(VSU_MINGW_PREFIX ${VSU_MINGW_PREFIX} CACHE PATH "Prefix of the libraries cross-built for mingw")

set(CMAKE_FIND_ROOT_PATH /usr/${VSU_MINGW_TRIPLE} ${VSU_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 and later; wide-character API throughout.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DUNICODE -D_UNICODE")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DUNICODE -D_UNICODE")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Static libraries only (zlib's libz.a rather than its DLL import library).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
