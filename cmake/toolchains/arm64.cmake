# Debian arm64 (64-bit ARM, little-endian): cmake --toolchain cmake/toolchains/arm64.cmake
set(PALETTRA_CROSS_ARCH arm64)
set(PALETTRA_CROSS_TRIPLET aarch64-linux-gnu)
set(PALETTRA_CROSS_PROCESSOR aarch64)
set(PALETTRA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
