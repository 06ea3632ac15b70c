include(CMakePackageConfigHelpers)

install(TARGETS qnfcli32 EXPORT qnfcli32Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/qnfcli32.h include/qnfwin.h include/qnfnethook.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT qnfcli32Targets NAMESPACE qnfcli32:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qnfcli32)

set(QNF_INTERFACE_INSTALL_FILE ${CMAKE_INSTALL_DATADIR}/qnfcli32/qnfcli32.json)
configure_package_config_file(cmake/qnfcli32Config.cmake.in
  ${CMAKE_BINARY_DIR}/qnfcli32Config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qnfcli32
  PATH_VARS QNF_INTERFACE_INSTALL_FILE)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qnfcli32ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qnfcli32Config.cmake ${CMAKE_BINARY_DIR}/qnfcli32ConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qnfcli32)

file(RELATIVE_PATH QNF_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/qnfcli32.pc.in ${CMAKE_BINARY_DIR}/qnfcli32.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qnfcli32.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
