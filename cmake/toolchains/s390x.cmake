# Debian s390x (IBM Z, big-endian): cmake --toolchain cmake/toolchains/s390x.cmake
set(PALETTRA_CROSS_ARCH s390x)
set(PALETTRA_CROSS_TRIPLET s390x-linux-gnu)
set(PALETTRA_CROSS_PROCESSOR s390x)
set(PALETTRA_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
