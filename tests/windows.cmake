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
#   support_tests/real_servers_test  the Linux side's own start script, run directly
#   security/client_certificate_test the stand-in provider's certificate stores
# Not built for Windows yet, though they could be: the rest of frame/ (handles, deadlines,
# threads, the standalone unload and uninitialise races), header/, examples/, the standalone
# trace tests of net/, and the four named below the library's list.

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
# Off: only the fake server's own tests, for a quick look at the test machinery itself.
option(QNF_WINDOWS_LIBRARY_TESTS "Build the library's tests for Windows" ON)
if(QNF_WINDOWS_LIBRARY_TESTS)
  list(APPEND QNF_WINDOWS_SUPPORT real_session)
endif()
list(TRANSFORM QNF_WINDOWS_SUPPORT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/support/)
list(TRANSFORM QNF_WINDOWS_SUPPORT APPEND .cpp)
add_library(qnf_test_support STATIC ${QNF_WINDOWS_SUPPORT})
target_include_directories(qnf_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The definitions the library's own sources get: the header's types from <windows.h>.
target_compile_definitions(qnf_test_support PUBLIC _WIN32_WINNT=0x0601 WINVER=0x0601
  WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(qnf_test_support PUBLIC qnfcli32_static GTest::gtest qnf_test_openssl
  ws2_32 crypt32)

# The test files built for Windows: the fake server's own, and the library's
# (QNF_WINDOWS_LIBRARY_TESTS).
# Not built yet: control/connect_test, net/send_at_once_test (they read the Linux socket
# options of the library's sockets), control/ipv6_connect_test and data/active_data_peer_test
# (raw POSIX sockets of their own).
set(QNF_WINDOWS_TESTS support_tests/fake_ftp_server_test.cpp)
set(QNF_WINDOWS_LIBRARY_TEST_FILES
  control/auth_reply_test.cpp control/clear_control_real_test.cpp control/command_test.cpp
  control/connect_test.cpp control/disconnect_test.cpp control/feature_list_test.cpp
  control/file_commands_test.cpp control/file_hash_real_test.cpp control/file_hash_test.cpp
  control/ipv6_connect_test.cpp control/login_test.cpp control/protocol_log_test.cpp
  control/proxy_connect_test.cpp control/proxy_real_test.cpp control/real_servers_test.cpp
  control/rebuild_test.cpp control/reply_bounds_test.cpp control/reply_parser_test.cpp
  control/reply_reader_test.cpp control/set_file_time_real_test.cpp
  control/set_file_time_test.cpp control/settings_test.cpp
  data/abort_test.cpp data/active_data_peer_test.cpp data/active_settings_test.cpp
  data/busy_stream_test.cpp data/cut_upload_test.cpp data/extended_commands_test.cpp
  data/failed_stream_end_test.cpp data/failed_write_test.cpp data/file_stream_test.cpp
  data/keepalive_test.cpp data/modern_real_servers_test.cpp data/passive_reply_test.cpp
  data/read_semantics_test.cpp data/request_sizes_test.cpp data/streams_real_servers_test.cpp
  events/async_notify_test.cpp events/async_real_servers_test.cpp events/events_test.cpp
  frame/client_threads_test.cpp frame/deadline_test.cpp frame/handles_test.cpp
  frame/keep_last_error_test.cpp frame/library_test.cpp
  header/layout_test.cpp
  listing/accepted_lines_test.cpp listing/detection_test.cpp listing/entry_block_test.cpp
  listing/facts_lines_test.cpp listing/facts_listing_test.cpp listing/file_query_test.cpp
  listing/file_status_test.cpp listing/large_sizes_test.cpp listing/listing_date_test.cpp
  listing/listing_handle_test.cpp listing/listing_real_servers_test.cpp
  listing/listing_stream_test.cpp listing/rejected_lines_test.cpp listing/vms_joining_test.cpp
  net/blocking_wait_test.cpp net/dotted_address_test.cpp net/network_proxy_real_test.cpp
  net/send_at_once_test.cpp net/tunnel_test.cpp
  security/security_information_test.cpp security/tls_broken_record_test.cpp
  security/tls_real_servers_test.cpp security/tls_records_test.cpp security/tls_session_test.cpp
  transfers/hash_worker_test.cpp transfers/local_file_test.cpp transfers/mirror_real_test.cpp
  transfers/mirror_test.cpp transfers/mirror_tree_test.cpp transfers/mirror_zone_real_test.cpp
  transfers/multiple_files_real_test.cpp transfers/multiple_files_test.cpp
  transfers/named_files_test.cpp transfers/parallel_get_test.cpp
  transfers/parallel_real_test.cpp transfers/parallel_verify_test.cpp
  transfers/parallel_write_test.cpp transfers/pooled_files_test.cpp
  transfers/range_plan_test.cpp transfers/verify_real_test.cpp transfers/verify_test.cpp
  transfers/whole_file_real_test.cpp transfers/whole_file_test.cpp)
if(QNF_WINDOWS_LIBRARY_TESTS)
  list(APPEND QNF_WINDOWS_TESTS ${QNF_WINDOWS_LIBRARY_TEST_FILES})
endif()
list(TRANSFORM QNF_WINDOWS_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
add_executable(windows_tests ${QNF_WINDOWS_TESTS})
target_link_libraries(windows_tests PRIVATE qnf_test_support GTest::gtest_main)
# Linked statically: the program needs no DLL of the cross compiler's beside it under Wine.
target_link_options(windows_tests PRIVATE -static)
set_target_properties(windows_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Programs of their own, as on Linux, for tests that need a fresh process (a socket layer bound
# once, the trace component loaded once, the process's own operator new).
# Not for Windows: security/lenient_policy and security/quiet_close_notify (they drive the
# stand-in security provider's own entry points), net/trace_component (it runs qnftp over a
# pty).
set(QNF_WINDOWS_STANDALONE_TESTS
  frame/freed_secrets_standalone_test.cpp frame/uninitialize_race_standalone_test.cpp
  frame/unload_race_standalone_test.cpp net/closesocket_standalone_test.cpp
  net/missing_entries_standalone_test.cpp net/trace_standalone_test.cpp
  net/trace_component_threads_standalone_test.cpp)
if(QNF_WINDOWS_LIBRARY_TESTS)
  foreach(test_source IN LISTS QNF_WINDOWS_STANDALONE_TESTS)
    get_filename_component(name ${test_source} NAME_WE)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${test_source})
    target_link_libraries(${name} PRIVATE qnf_test_support GTest::gtest_main)
    target_link_options(${name} PRIVATE -static)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    if(name MATCHES "^trace_component")
      add_dependencies(${name} qnfnethook)
    endif()
  endforeach()
endif()

# Small programs that show each Wine gap of tests/windows/expected_differences.txt.
foreach(gap poll_clears_reset tcp_keepalive_times)
  add_executable(wine_gap_${gap} ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_gaps/${gap}.c)
  target_link_libraries(wine_gap_${gap} PRIVATE ws2_32)
  set_target_properties(wine_gap_${gap} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
foreach(gap ssl_policy_unknown_issuer ssl_policy_ip_address)
  add_executable(wine_gap_${gap} ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_gaps/${gap}.c)
  target_link_libraries(wine_gap_${gap} PRIVATE crypt32)
  set_target_properties(wine_gap_${gap} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
add_executable(wine_gap_symbolic_link_stub ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_gaps/symbolic_link_stub.c)
set_target_properties(wine_gap_symbolic_link_stub PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
foreach(gap schannel_no_tls13 schannel_plain_reply)
  add_executable(wine_gap_${gap} ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_gaps/${gap}.c)
  target_link_libraries(wine_gap_${gap} PRIVATE secur32)
  set_target_properties(wine_gap_${gap} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
foreach(gap root_store_seen_once ecdsa_short_signature)
  add_executable(wine_gap_${gap} ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_gaps/${gap}.c)
  target_link_libraries(wine_gap_${gap} PRIVATE crypt32)
  set_target_properties(wine_gap_${gap} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
# The server side of this one is OpenSSL's, in the program: Wine's Schannel has none.
add_executable(wine_gap_schannel_no_resumption ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_gaps/schannel_no_resumption.c)
target_link_libraries(wine_gap_schannel_no_resumption PRIVATE qnf_test_openssl secur32)
target_link_options(wine_gap_schannel_no_resumption PRIVATE -static)
set_target_properties(wine_gap_schannel_no_resumption PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

