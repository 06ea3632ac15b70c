# The tests cross-built for Windows: one Windows program, windows_tests.exe, that
# scripts/wine-tests runs under Wine against the fake server (Winsock, in the program) and
# against real servers on the Linux side (scripts/server-launcher starts them per test).
#
# Not built for Windows, being about Linux alone:
#   platform/        the Linux stand-ins of Winsock, message windows, kernel services and the
#                    security provider (the Windows build has the real ones)
#   faults/          fault injection through the stand-ins' module tables
#   frame/           the install, package, export-map and unload checks of the shared object
#   interface/ cli/  the C++/Python bindings and qnftp over ptys (qnftp's Windows session is
#                    scripts/test-windows' own check)

# GoogleTest from Debian's sources (package googletest), built for the target.
set(QNF_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QNF_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(QNF_WINDOWS_SUPPORT
  fake_ftp_actions fake_ftp_connection fake_ftp_log fake_ftp_server fake_ftp_stream
  raw_ftp_client scripted_proxy test_sockets_windows real_servers server_script_windows)
list(TRANSFORM QNF_WINDOWS_SUPPORT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/support/)
list(TRANSFORM QNF_WINDOWS_SUPPORT APPEND .cpp)
add_library(qnf_test_support STATIC ${QNF_WINDOWS_SUPPORT})
target_include_directories(qnf_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qnf_test_support PUBLIC qnfcli32_static GTest::gtest ws2_32)

# Each test file joins as its room builds for Windows.
set(QNF_WINDOWS_TESTS
  support_tests/fake_ftp_server_test.cpp)
list(TRANSFORM QNF_WINDOWS_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
add_executable(windows_tests ${QNF_WINDOWS_TESTS})
target_link_libraries(windows_tests PRIVATE qnf_test_support GTest::gtest_main)
# Linked statically: the program needs no DLL of the cross compiler's beside it under Wine.
target_link_options(windows_tests PRIVATE -static)
set_target_properties(windows_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Small programs that show each Wine gap of tests/windows/expected_differences.txt.
add_executable(wine_gap_poll_clears_reset ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_gaps/poll_clears_reset.c)
target_link_libraries(wine_gap_poll_clears_reset PRIVATE ws2_32)
set_target_properties(wine_gap_poll_clears_reset PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
