# The Windows branch of the build: qnfcli32.dll and its import library from the
# same rooms as the Linux library, with src/platform's Windows side (under
# src/platform/windows/) in place of the Linux stand-ins. Cross-built with
# cmake/mingw-w64-x86_64.cmake; scripts/test-windows drives it.

# The Linux stand-ins of the Windows interfaces; src/platform/windows/ replaces them.
set(QNF_LINUX_PLATFORM_REGEX
    "/src/platform/(winsock_(addrinfo|async|blocking|core|io|options|resolve|select|socket)|window|window_queue|window_registry|kernel|module|files|local_directory|local_tree|local_digest|security_[a-z_]+|trace_file)\\.cpp$")

file(GLOB_RECURSE QNF_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER QNF_SOURCES EXCLUDE REGEX "/src/(nethook/|platform/windows/trace_file)")
list(FILTER QNF_SOURCES EXCLUDE REGEX "${QNF_LINUX_PLATFORM_REGEX}")

# SOCKET is unsigned on Windows; the rooms compare sockets with -1, which is
# INVALID_SOCKET there by the usual conversion, so that warning says nothing.
add_compile_options(-Wno-sign-compare)

add_library(qnfcli32_objects OBJECT ${QNF_SOURCES} ${QNF_GENERATED}/string_table.cpp)
target_include_directories(qnfcli32_objects
  PUBLIC ${CMAKE_SOURCE_DIR}/include
  PRIVATE ${CMAKE_SOURCE_DIR}/src ${QNF_GENERATED})
# Windows 7 is the oldest system the DLL asks for (the Winsock 2 and CNG calls
# it uses); UNICODE stays off so that the header's unsuffixed names are the A forms.
# 64-bit file offsets in the C runtime's calls, as on Linux.
target_compile_definitions(qnfcli32_objects PUBLIC _WIN32_WINNT=0x0601 WINVER=0x0601
  WIN32_LEAN_AND_MEAN NOMINMAX _FILE_OFFSET_BITS=64 PRIVATE QNF_BUILDING_LIBRARY)
set(QNF_WINDOWS_LIBS ws2_32 user32 kernel32 bcrypt)

# The version block carries the description of version.h.in.
enable_language(RC)
file(STRINGS ${CMAKE_SOURCE_DIR}/resources/version.h.in QNF_RC_DESCRIPTION
     REGEX "QNF_DESCRIPTION")
string(REGEX REPLACE ".*QNF_DESCRIPTION \"([^\"]*)\".*" "\\1" QNF_RC_DESCRIPTION
       "${QNF_RC_DESCRIPTION}")
configure_file(${CMAKE_SOURCE_DIR}/resources/qnfcli32.rc.in ${QNF_GENERATED}/qnfcli32.rc @ONLY)
add_library(qnfcli32 SHARED $<TARGET_OBJECTS:qnfcli32_objects> ${QNF_GENERATED}/qnfcli32.rc)
target_link_libraries(qnfcli32 PRIVATE Threads::Threads ${QNF_WINDOWS_LIBS})
target_include_directories(qnfcli32 PUBLIC ${CMAKE_SOURCE_DIR}/include)
# qnfcli32.dll with the import library libqnfcli32.dll.a; the C++ runtime is
# linked in, so the DLL needs nothing beside it but the system's own DLLs.
set_target_properties(qnfcli32 PROPERTIES PREFIX "" IMPORT_PREFIX "lib"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(qnfcli32 PRIVATE -static -Wl,--no-undefined)

# Tests link the same objects statically so that they can reach internal functions.
add_library(qnfcli32_static STATIC $<TARGET_OBJECTS:qnfcli32_objects>)
target_link_libraries(qnfcli32_static PUBLIC Threads::Threads ${QNF_WINDOWS_LIBS})
# Its users call the functions directly, not through the DLL's import table.
target_compile_definitions(qnfcli32_static INTERFACE QNF_STATIC)
target_include_directories(qnfcli32_static PUBLIC
  ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src ${QNF_GENERATED})

# The socket trace component, qnfnethook.dll: loaded by name by the first
# FtpEnableTrace, from the system's DLL search (the application's directory
# first). Its exports are exactly those of qnfnethook.h (the .def file).
add_library(qnfnethook SHARED
  ${CMAKE_SOURCE_DIR}/src/nethook/component.cpp ${CMAKE_SOURCE_DIR}/src/nethook/hooks.cpp
  ${CMAKE_SOURCE_DIR}/src/nethook/record_text.cpp ${CMAKE_SOURCE_DIR}/src/nethook/trace_output.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/windows/trace_file.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/windows/wide_path.cpp
  ${CMAKE_SOURCE_DIR}/src/nethook/qnfnethook.def)
target_include_directories(qnfnethook PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(qnfnethook PRIVATE _WIN32_WINNT=0x0601 WINVER=0x0601
  WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(qnfnethook PRIVATE Threads::Threads ws2_32)
set_target_properties(qnfnethook PROPERTIES PREFIX "" IMPORT_PREFIX "lib"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(qnfnethook PRIVATE -static -Wl,--no-undefined)

# qnftp for Windows: its sources unchanged, over a few POSIX names the C
# runtime lacks (cli/qnftp/windows/, found before the system's headers).
# DWORD is unsigned long there, printed with %u: the same 32 bits.
# The connect probe and the free-space query have a Windows form of their own.
file(GLOB QNFTP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cli/qnftp/*.cpp)
list(FILTER QNFTP_SOURCES EXCLUDE REGEX "/hints_probe\\.cpp$")
add_library(qnftp_objects OBJECT ${QNFTP_SOURCES}
  ${CMAKE_SOURCE_DIR}/cli/qnftp/windows/posix_compat.cpp
  ${CMAKE_SOURCE_DIR}/cli/qnftp/windows/hints_probe.cpp)
target_include_directories(qnftp_objects BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/cli/qnftp/windows)
target_include_directories(qnftp_objects PRIVATE ${CMAKE_SOURCE_DIR}/include
  ${CMAKE_SOURCE_DIR}/cli/qnftp)
target_compile_definitions(qnftp_objects PRIVATE _WIN32_WINNT=0x0601 WINVER=0x0601
  WIN32_LEAN_AND_MEAN NOMINMAX _FILE_OFFSET_BITS=64)
target_compile_options(qnftp_objects PRIVATE -Wno-format)
if(TARGET qnfcli32)
  add_executable(qnftp $<TARGET_OBJECTS:qnftp_objects>)
  target_link_libraries(qnftp PRIVATE qnfcli32 ws2_32)
  set_target_properties(qnftp PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_link_options(qnftp PRIVATE -static)
endif()


if(QNF_BUILD_TESTS)
  add_subdirectory(tests)
endif()
