# The Debian package: cmake --build build --target package writes
# palettra_<version>_amd64.deb with everything the install rules install.
# Library dependencies come from dpkg-shlibdeps; what the programs load
# without linking (the Japanese font, Qt's own translations) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palettra)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_CONTACT "Palettra maintainers <maintainers@palettra.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Windows bitmap (BMP) converter: formats, RLE, colour reduction")
set(CPACK_PACKAGE_DESCRIPTION
    "Palettra converts Windows bitmap files between storage formats: 1, 4, 8 and 24 bits per pixel \
and RLE4/RLE8, with adaptive colour reduction, reduction to black and white and halftoning. \
It contains the desktop program palettra, the command-line converter palettra-convert, \
and the DIB library with its headers, CMake package and pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PALETTRA_QT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
