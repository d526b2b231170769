# cmake/arm-linux-gnueabihf.cmake: a build for armhf (32-bit ARM with
# hardware floating point: any Raspberry Pi but the first under Raspberry
# Pi OS's 32-bit system) with Debian's cross compiler,
# g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/arm-linux-gnueabihf.cmake
set(KORVEL_TARGET_TRIPLE arm-linux-gnueabihf)
set(KORVEL_DEBIAN_ARCH armhf)
set(KORVEL_QEMU qemu-arm-static)
set(CMAKE_SYSTEM_PROCESSOR arm)
# GCC notes on every std::vector of a 64-bit-aligned type that GCC 7.1
# changed how ARM passes it; all of the program is built by one compiler,
# so the notes tell nothing and would bury the build's real warnings.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/cross_build.cmake)
