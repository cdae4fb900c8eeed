# The Debian package, made by CPack from the install tree (cmake/install.cmake) of a release
# build: `cpack --config <build>/CPackConfig.cmake`. Its dependencies come from the binary
# (dpkg-shlibdeps), and the files are stripped on the way in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vireon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${VIREON_PRODUCT_NAME})
set(CPACK_PACKAGE_CONTACT "${VIREON_PRODUCT_NAME} <desktop@${VIREON_SERVICE_HOST}>")
# The synopsis may not start with the package's name, which the project description does.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Vireon dashboard")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VIREON_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text fields are spell-checked in the user's languages that have a dictionary; the dashboard
# writes English, so its dictionary comes along unless the user declines recommendations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hunspell-en-us)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The extended description; CPack puts the synopsis above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Shows the Vireon service's web dashboard in a window of its own, on the
system web view. Starting it again while it runs brings the open window to
the front.")

# A native package carries its changelog, and the program its manual page; both compressed
# without a time stamp so the package's bytes depend on its inputs only.
execute_process(COMMAND date -u -R -d "${VIREON_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE VIREON_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/native/packaging/linux/changelog.in
  ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/native/packaging/linux/vireon.1.in
  ${PROJECT_BINARY_DIR}/packaging/vireon.1 @ONLY)
foreach(document changelog vireon.1)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${document}.gz
    COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/packaging/${document}
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/${document})
endforeach()
add_custom_target(vireon_package_documents ALL DEPENDS
  ${PROJECT_BINARY_DIR}/packaging/changelog.gz ${PROJECT_BINARY_DIR}/packaging/vireon.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/vireon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
