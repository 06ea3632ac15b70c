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

# OpenSSL for the tests alone (the fake server's TLS side, the test certificates), built for
# Windows by scripts/mingw-openssl: Wine's Schannel has no server side, Debian no OpenSSL for
# mingw-w64. The DLL uses Schannel and links none of it.
set(QNF_MINGW_OPENSSL "" CACHE PATH "OpenSSL built for mingw-w64 (scripts/mingw-openssl)")
if(NOT EXISTS ${QNF_MINGW_OPENSSL}/lib/libssl.a)
  message(FATAL_ERROR "The Windows tests need QNF_MINGW_OPENSSL: run scripts/mingw-openssl DIR "
                      "and configure with -DQNF_MINGW_OPENSSL=DIR (scripts/test-windows does both)")
endif()
add_library(qnf_test_openssl INTERFACE)
target_include_directories(qnf_test_openssl INTERFACE ${QNF_MINGW_OPENSSL}/include)
target_link_libraries(qnf_test_openssl INTERFACE ${QNF_MINGW_OPENSSL}/lib/libssl.a
  ${QNF_MINGW_OPENSSL}/lib/libcrypto.a ws2_32 crypt32 advapi32 user32)

set(QNF_WINDOWS_SUPPORT
  fake_ftp_actions fake_ftp_connection fake_ftp_log fake_ftp_server fake_ftp_stream
  fake_ftp_tls raw_ftp_client scripted_proxy test_sockets_windows real_servers
  server_script_windows portable_windows trusted_ca_windows)
list(TRANSFORM QNF_WINDOWS_SUPPORT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/support/)
list(TRANSFORM QNF_WINDOWS_SUPPORT APPEND .cpp)
add_library(qnf_test_support STATIC ${QNF_WINDOWS_SUPPORT})
target_include_directories(qnf_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The definitions the library's own sources get: the header's types from <windows.h>.
target_compile_definitions(qnf_test_support PUBLIC _WIN32_WINNT=0x0601 WINVER=0x0601
  WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(qnf_test_support PUBLIC qnfcli32_static GTest::gtest qnf_test_openssl
  ws2_32 crypt32)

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
