# Cross-building on Debian for another Debian architecture: the cross
# compiler (crossbuild-essential-ARCH), the libraries from that
# architecture's multiarch -dev packages (scripts/deps.sh --cross ARCH), and
# qemu-user to run what is built (tests, test discovery, the converter).
# Included by one small file per architecture, which sets PALETTRA_CROSS_ARCH
# (Debian's name), PALETTRA_CROSS_TRIPLET, PALETTRA_CROSS_PROCESSOR and
# PALETTRA_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PALETTRA_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${PALETTRA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PALETTRA_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${PALETTRA_CROSS_TRIPLET})

# The target's libraries: multiarch packages in /usr/lib/TRIPLET, or, where
# multiarch could not be installed (scripts/deps.sh says why), the same
# packages unpacked into a private root, /opt/palettra-cross/ARCH.
set(PALETTRA_CROSS_ROOT /opt/palettra-cross/${PALETTRA_CROSS_ARCH})
set(triplet ${PALETTRA_CROSS_TRIPLET})
if(EXISTS ${PALETTRA_CROSS_ROOT}/.complete)
  set(root ${PALETTRA_CROSS_ROOT})
  set(CMAKE_FIND_ROOT_PATH ${root})
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
  set(ENV{PKG_CONFIG_LIBDIR} ${root}/usr/lib/${triplet}/pkgconfig:${root}/usr/share/pkgconfig)
  # Headers found there before the host's /usr/include, which the cross
  # compiler also searches; libraries' own dependencies found at link time
  # and at run time.
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${root}/usr/include/${triplet} -isystem ${root}/usr/include")
  set(library_path ${root}/usr/lib/${triplet}:${root}/lib/${triplet})
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${library_path}")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PALETTRA_CROSS_QEMU} -L /usr/${triplet} -E LD_LIBRARY_PATH=${library_path})
else()
  # Only the target's own .pc files: Debian has no TRIPLET-pkg-config
  # wrapper without pkgconf's cross personalities.
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triplet}/pkgconfig:/usr/share/pkgconfig)
  # The guest's dynamic loader and its libc must come from one package:
  # glibc's private loader structures change between Debian revisions, and a
  # cross loader (libc6-ARCH-cross) running the multiarch libc6:ARCH walks a
  # garbage thread-stack list in the first pthread_create and never returns.
  # The multiarch libraries pull in libc6:ARCH, whose loader is then the
  # host's /lib/ld-*.so.1; without it the cross libc's folder is the root.
  if(EXISTS /lib/${triplet}/libc.so.6)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PALETTRA_CROSS_QEMU} -L /)
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PALETTRA_CROSS_QEMU} -L /usr/${triplet})
  endif()
endif()
set(ENV{PKG_CONFIG_PATH} "")

# Programs always from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
