# Cross-building for 64-bit Windows with Debian's mingw-w64 (the -posix compilers, which
# carry std::thread). QV_WINDOWS_PREFIX is the folder the dependencies were installed into
# (scripts/windows.sh passes it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(QV_WINDOWS_PREFIX "$ENV{QV_WINDOWS_PREFIX}" CACHE PATH "Where the Windows dependencies are installed")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${QV_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${QV_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(QV_WINDOWS_PREFIX)
  # pkg-config must read the Windows .pc files only, never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} "${QV_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
