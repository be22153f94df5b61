# The 32-bit Windows cross build with MinGW-w64's posix thread model compilers: same compiler,
# target and flags as mingw-i686.cmake, but with std::mutex, which GoogleTest needs and the
# win32 model lacks. For the test programs; the player's program is built with mingw-i686.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
