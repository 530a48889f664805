# The library for other programs: cmake --install puts the public headers
# under include/palettra/, the static libraries, the CMake package
# (Palettra::palettra) and palettra.pc where find_package and pkg-config look.
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/dib/include/palettra ${PALETTRA_GENERATED_INCLUDE}/palettra
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The public headers include some of the toolkit's as "toolkit/core/X.h";
# those (and what they include in turn) go to include/palettra/toolkit/core/,
# which consumers reach through include/palettra on their include path.
function(palettra_toolkit_headers out)
  file(GLOB queue ${PROJECT_SOURCE_DIR}/dib/include/palettra/*.h)
  set(found)
  while(queue)
    list(POP_FRONT queue header)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
    file(STRINGS ${header} includes REGEX "^#include \"toolkit/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" path "${line}")
      if(NOT path IN_LIST found)
        list(APPEND found ${path})
        list(APPEND queue ${PROJECT_SOURCE_DIR}/${path})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
palettra_toolkit_headers(PALETTRA_TOOLKIT_HEADERS)
foreach(header IN LISTS PALETTRA_TOOLKIT_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/palettra/${folder})
endforeach()
install(TARGETS dib toolkit_core EXPORT PalettraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(PALETTRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Palettra)
install(EXPORT PalettraTargets NAMESPACE Palettra:: DESTINATION ${PALETTRA_CMAKE_DIR})
configure_package_config_file(cmake/PalettraConfig.cmake.in ${PROJECT_BINARY_DIR}/PalettraConfig.cmake
                              INSTALL_DESTINATION ${PALETTRA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PalettraConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PalettraConfig.cmake ${PROJECT_BINARY_DIR}/PalettraConfigVersion.cmake
        DESTINATION ${PALETTRA_CMAKE_DIR})

# The .pc file finds its prefix from where it lies, so the tree can move.
file(RELATIVE_PATH PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REPLACE ";" " " PC_REQUIRES "${PALETTRA_PICTURE_MODULES}")
configure_file(cmake/palettra.pc.in ${PROJECT_BINARY_DIR}/palettra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/palettra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
