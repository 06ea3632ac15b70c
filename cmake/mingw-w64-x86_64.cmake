# Cross-building the Windows DLL with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# x86-64 first: Win64 has a single calling convention, so the header's functions
# need no __stdcall/__cdecl choice and their exported names carry no decoration;
# a 32-bit build would have to settle both for every export first.
#
# The posix flavour of the compiler is used because the library's threads and
# locks are std::thread and std::mutex, which the win32 flavour lacks in GCC 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QNF_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QNF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QNF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QNF_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${QNF_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${QNF_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run under Wine on the build machine.
find_program(QNF_WINE NAMES wine wine64)
if(QNF_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QNF_WINE})
endif()
