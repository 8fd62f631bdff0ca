# Cross build for 64-bit ARM with Debian's aarch64-linux-gnu compiler, against the unpacked
# arm64 root that scripts/make-arm64-root makes (CMAKE_SYSROOT, by default build/arm64-root).
# Tests, and the test discovery, run under qemu-aarch64 with the same root as the programs'
# library path.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
if(NOT CMAKE_SYSROOT)
    set(CMAKE_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/arm64-root)
endif()
cmake_path(ABSOLUTE_PATH CMAKE_SYSROOT NORMALIZE)
if(NOT EXISTS ${CMAKE_SYSROOT}/.packages)
    message(FATAL_ERROR "no arm64 root in ${CMAKE_SYSROOT}: scripts/make-arm64-root makes it")
endif()
# By its full path, so that tests which run the program with a PATH of their own find it.
find_program(WALLTINT_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WALLTINT_QEMU} -L ${CMAKE_SYSROOT})

# Libraries, headers and CMake packages come from the root only; programs from this machine.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    ${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig)
