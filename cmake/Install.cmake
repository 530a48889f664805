# The library for other programs: cmake --install puts the public headers
# under include/palettra/, the static libraries, the CMake package
# (Palettra::palettra) and palettra.pc where find_package and pkg-config look.
include(CMakePackageConfigHelpers)

# Each library's header list (its FILE_SET HEADERS) is what is installed:
# the library's public headers and the toolkit types they use, all under
# include/palettra/, so -I PREFIX/include is the only include folder needed.
install(TARGETS dib toolkit_core EXPORT PalettraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

set(PALETTRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Palettra)
install(EXPORT PalettraTargets NAMESPACE Palettra:: DESTINATION ${PALETTRA_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/PalettraConfig.cmake.in ${PROJECT_BINARY_DIR}/PalettraConfig.cmake
                              INSTALL_DESTINATION ${PALETTRA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PalettraConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PalettraConfig.cmake ${PROJECT_BINARY_DIR}/PalettraConfigVersion.cmake
        DESTINATION ${PALETTRA_CMAKE_DIR} COMPONENT dev)

# palettra.pc names the prefix it is installed under (prefix=/usr in the
# package), as every Debian -dev package's does, so pkg-config prints plain
# -I/usr/include (and, /usr/include being the system's, leaves it out). The
# prefix is known only when installing: @PC_PREFIX@ is filled in then.
set(PC_PREFIX @PC_PREFIX@)
string(REPLACE ";" " " PC_REQUIRES "${PALETTRA_PICTURE_MODULES}")
configure_file(cmake/palettra.pc.in ${PROJECT_BINARY_DIR}/palettra.pc.in @ONLY)
install(CODE "set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${PROJECT_BINARY_DIR}/palettra.pc.in\" \"${PROJECT_BINARY_DIR}/palettra.pc\" @ONLY)"
        COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/palettra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
