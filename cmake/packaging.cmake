# Installation and the Debian package: the libraries with their headers, a CMake package
# (find_package(xfrm CONFIG) gives xfrm::xfrm) and a pkg-config file, both relocatable;
# the documentation and examples in the documentation folder; CPack's .deb of it all.
include(CMakePackageConfigHelpers)

set(XFRM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/xfrm)
# The headers in a folder of their own: a bare dw.h among the system's headers is a name
# too plain to keep to ourselves. Hosts still write #include <xfrm.h>.
set(XFRM_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/xfrm)
install(TARGETS xfrm dw xfrmplatform EXPORT xfrmTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${XFRM_HEADER_DIR})
install(FILES include/xfrm.h include/dw.h DESTINATION ${XFRM_HEADER_DIR})
install(EXPORT xfrmTargets NAMESPACE xfrm:: DESTINATION ${XFRM_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/xfrmConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/xfrmConfig.cmake
                              INSTALL_DESTINATION ${XFRM_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/xfrmConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/xfrmConfig.cmake ${CMAKE_BINARY_DIR}/xfrmConfigVersion.cmake
        DESTINATION ${XFRM_CMAKE_DIR})

file(RELATIVE_PATH XFRM_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" XFRM_PC_TO_PREFIX "${XFRM_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/xfrm.pc.in ${CMAKE_BINARY_DIR}/xfrm.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/xfrm.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING
        PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        REGEX "/examples/CMakeLists\\.txt$" EXCLUDE PATTERN "example.cpp" EXCLUDE)

# The Debian package, `make deb`: everything above under /usr, its dependencies found by
# dpkg-shlibdeps; the Python module wants numpy (pandas and Dask are optional).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xfrm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "xfrm developers <xfrm-devel@lists.xfrm.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "transform language for data worksheets: library, command-line and desktop hosts")
set(CPACK_PACKAGE_DESCRIPTION
    "xfrm computes new worksheet columns from existing ones with short transform programs,\n\
evaluated in 80-bit precision with a missing-value convention. The package holds the\n\
library with its worksheet library, headers, pkg-config and CMake files, the command-line\n\
host xfrm, the desktop host xfrm-worksheet and the Python module xfrm.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
if(XFRM_PYTHON_RECOMMENDS)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${XFRM_PYTHON_RECOMMENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas, python3-dask, pkg-config")
include(CPack)
