# Installation layout and the Debian package.
include(GNUInstallDirs)

# The folders an install creates are 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_CONTACT "The Wrenedit developers <wrenedit@wrenedit.invalid>")

# Compressed without name or time stamp, so that two builds of one source give the same bytes.
function(wrenix_gzip source target)
  add_custom_command(OUTPUT ${target} COMMAND gzip -9n -c ${source} > ${target} DEPENDS ${source}
                     VERBATIM)
endfunction()

configure_file(${PROJECT_SOURCE_DIR}/man/wrenix.1 ${PROJECT_BINARY_DIR}/man/wrenix.1 @ONLY)
wrenix_gzip(${PROJECT_BINARY_DIR}/man/wrenix.1 ${PROJECT_BINARY_DIR}/man/wrenix.1.gz)
wrenix_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(wrenix_compressed_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/man/wrenix.1.gz
                                                     ${PROJECT_BINARY_DIR}/packaging/changelog.gz)

# The copyright file holds the licence in the machine-readable Debian form: its text as one
# field, with each line indented and each empty line a lone dot.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" license_terms "${license}")
string(STRIP "${license_terms}" license_terms)
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " WRENIX_LICENSE_PARAGRAPHS " ${license_terms}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright
               @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/man/wrenix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wrenix)
set(CPACK_PACKAGE_VENDOR "The Wrenedit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Wrenedit opens one file in the whole terminal window and edits it in place:
move and scroll with the arrow keys, type to insert, and save with Ctrl+X
then Ctrl+S. Saves replace the file atomically and keep its line endings.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
# dpkg-shlibdeps works out the run-time libraries (utf8proc, xxhash, the C++ runtime) from the
# binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_WRENIX_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_notes.cmake)
include(CPack)
