# cmake/aarch64-linux-gnu.cmake: a build for arm64 (64-bit ARM: a Raspberry
# Pi 3, 4 or 5 under a 64-bit system) with Debian's cross compiler,
# g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/aarch64-linux-gnu.cmake
set(KORVEL_TARGET_TRIPLE aarch64-linux-gnu)
set(KORVEL_DEBIAN_ARCH arm64)
set(KORVEL_QEMU qemu-aarch64-static)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross_build.cmake)
