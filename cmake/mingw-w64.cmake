# Cross-compiling for 64-bit Windows with Debian's mingw-w64 toolchain (packages g++-mingw-w64-x86-64-win32,
# gcc-mingw-w64-x86-64-win32). The win32 thread model keeps winpthread out: the module starts no threads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FX_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${FX_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${FX_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw-w64 sysroot (and the prefixes a build adds), never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${FX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
