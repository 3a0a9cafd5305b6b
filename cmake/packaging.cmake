# Installation layout and the Debian package.
include(GNUInstallDirs)

configure_file(${PROJECT_SOURCE_DIR}/man/wrenix.1 ${PROJECT_BINARY_DIR}/man/wrenix.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/wrenix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wrenix)
set(CPACK_PACKAGE_VENDOR "The Wrenedit developers")
set(CPACK_PACKAGE_CONTACT "The Wrenedit developers <wrenedit@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
# dpkg-shlibdeps works out the run-time libraries (utf8proc, the C++ runtime) from the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
