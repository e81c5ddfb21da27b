# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix-threads flavour, which
# has std::thread and std::mutex). Every program links its runtime statically, so that
# tarnwik-cli.exe runs on a Windows PC without any DLL beside it. With wine installed, the
# tests run under it: ctest starts every Windows program through CMAKE_CROSSCOMPILING_EMULATOR.
# scripts/build-windows uses this file.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNWIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNWIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWIK_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the MinGW tree (and from any prefix added to
# CMAKE_FIND_ROOT_PATH, such as the GoogleTest built for it); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TARNWIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks in the MinGW tree alone: the build machine's libraries are Linux ones.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TARNWIK_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The C and C++ runtimes and winpthread linked in: no libstdc++-6.dll, libgcc_s_seh-1.dll or
# libwinpthread-1.dll needed at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Windows programs run through cmake/wine-run, in a wine prefix inside the build folder.
find_program(TARNWIK_WINE NAMES wine)
if(TARNWIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine)
endif()
