# `cpack -G DEB` in a build directory makes qnfcli32_<version>_<arch>.deb: the library, its
# header, the pkg-config and CMake files, the man page and qnftp, installed under /usr.
set(CPACK_PACKAGE_NAME qnfcli32)
set(CPACK_PACKAGE_VENDOR "qnfcli32")
set(CPACK_PACKAGE_CONTACT "qnfcli32 developers <qnfcli32@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FTP and FTPS client library with a flat C interface")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file and the ldconfig trigger, so that programs find the library at once.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
