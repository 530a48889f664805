# The Debian packages, split as Debian splits a program and its library:
# cmake --build build --target package writes build/palettra_<version>_<arch>.deb
# (the two programs, their manual pages, the completion, the desktop file and
# icon) and build/libpalettra-dev_<version>_<arch>.deb (the headers, the
# static libraries, the CMake package and palettra.pc). Neither depends on
# the other: the programs link the library statically.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs dev)
set(CPACK_PACKAGE_NAME palettra)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_CONTACT "Palettra maintainers <maintainers@palettra.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Revision 2 is the first of the split; the headers and libraries were in
# palettra itself before, hence libpalettra-dev's Breaks and Replaces.
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME palettra)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
    "Windows bitmap (BMP) converter: formats, RLE, colour reduction
Palettra converts Windows bitmap files between storage formats: 1, 4, 8 and
24 bits per pixel and RLE4/RLE8, with adaptive colour reduction, reduction to
black and white and halftoning, and reads PNG, JPEG, GIF, WebP and TIFF.
This package contains the desktop program palettra and the command-line
converter palettra-convert.")
# The libraries the programs link come from dpkg-shlibdeps; what they load
# without linking (the Japanese font, Qt's own translations) is named here.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
if(PALETTRA_QT)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "fonts-ipafont-gothic")
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libpalettra-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Windows bitmap (BMP) conversion library - development files
The DIB library behind Palettra: storage formats, RLE, colour reduction and
halftoning of Windows bitmaps, other picture formats in, BMP and PNG out.
This package contains the C++20 headers, the static libraries, the CMake
package (find_package(Palettra)) and the pkg-config file.")
# A program linking the static library links the picture libraries too, and
# the CMake package finds them through pkg-config: the -dev packages that
# hold their .pc files, asked of dpkg so the list follows the build's.
set(PALETTRA_DEV_DEPENDS "pkgconf | pkg-config")
find_program(DPKG_QUERY dpkg-query)
find_program(PKG_CONFIG_PROGRAM NAMES pkg-config pkgconf)
if(DPKG_QUERY AND PKG_CONFIG_PROGRAM)
  foreach(module IN LISTS PALETTRA_PICTURE_MODULES)
    execute_process(COMMAND ${PKG_CONFIG_PROGRAM} --variable=pcfiledir ${module}
                    OUTPUT_VARIABLE pcdir OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH ${pcdir}/${module}.pc pcfile)
    execute_process(COMMAND ${DPKG_QUERY} -S ${pcfile} OUTPUT_VARIABLE owner RESULT_VARIABLE status
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "[:,].*" "" owner "${owner}")
    if(NOT status EQUAL 0)
      message(WARNING "No Debian package holds ${pcfile}: libpalettra-dev will not depend on it")
    elseif(NOT ", ${PALETTRA_DEV_DEPENDS}, " MATCHES ", ${owner}, ")
      string(APPEND PALETTRA_DEV_DEPENDS ", ${owner}")
    endif()
  endforeach()
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${PALETTRA_DEV_DEPENDS}")
set(CPACK_DEBIAN_DEV_PACKAGE_BREAKS "palettra (<< ${PROJECT_VERSION}-2)")
set(CPACK_DEBIAN_DEV_PACKAGE_REPLACES "palettra (<< ${PROJECT_VERSION}-2)")
include(CPack)
