# cmake/cross_build.cmake: what the toolchain files of the ARM builds
# share; each sets KORVEL_TARGET_TRIPLE, KORVEL_DEBIAN_ARCH, KORVEL_QEMU
# and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${KORVEL_TARGET_TRIPLE}-g++)
# The target's libraries (GoogleTest, for the tests) come from Debian's
# multiarch packages (libgtest-dev:arm64), under /usr/lib/TRIPLE, which
# the compiler's own triple leads CMake to; the compiler's own root holds
# the C and C++ libraries it links with. So no CMAKE_FIND_ROOT_PATH.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KORVEL_DEBIAN_ARCH})
# The programs of the build run under qemu-user (qemu-user-static), with
# the target's C library from Debian's multiarch packages (libc6:arm64):
# ctest starts the tests so, and tools/emulated runs the whole suite with
# the emulator registered for every ARM program that a test starts.
find_program(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEL_QEMU})
