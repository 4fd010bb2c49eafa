# Cross-build for 32-bit Windows with MinGW-w64, win32 thread model: the shipped plug-in. Its
# runtime brings no winpthreads, whose clock imports GetTickCount64 (Windows Vista and later), so
# the library loads on Windows XP. Nothing in it uses std::thread or std::mutex.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_OBJCOPY i686-w64-mingw32-objcopy)
set(CMAKE_STRIP i686-w64-mingw32-strip)
