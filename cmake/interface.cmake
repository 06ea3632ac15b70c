# The interface description (share/qnfcli32/qnfcli32.json), read from the public
# headers at every build, and what is generated from it: the low layer of the
# Python package and the reference pages. The format is documented in
# docs/interface-description.md.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(QNF_PUBLIC_HEADERS ${CMAKE_SOURCE_DIR}/include/qnfcli32.h ${CMAKE_SOURCE_DIR}/include/qnfwin.h)
set(QNF_INTERFACE_TOOLS ${CMAKE_SOURCE_DIR}/tools/interface)
set(QNF_DESCRIPTION ${CMAKE_BINARY_DIR}/share/qnfcli32/qnfcli32.json)
add_custom_command(
  OUTPUT ${QNF_DESCRIPTION}
  COMMAND Python3::Interpreter ${QNF_INTERFACE_TOOLS}/describe.py
          --version ${PROJECT_VERSION} --soname libqnfcli32.so.${PROJECT_VERSION_MAJOR}
          --output ${QNF_DESCRIPTION} ${QNF_PUBLIC_HEADERS}
  DEPENDS ${QNF_PUBLIC_HEADERS} ${QNF_INTERFACE_TOOLS}/describe.py
  COMMENT "Describing the interface")

# The Python package, complete in the build tree: build/python/qnfcli32.
set(QNF_PYTHON_PACKAGE ${CMAKE_BINARY_DIR}/python/qnfcli32)
file(GLOB QNF_PYTHON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/qnfcli32/*.py
  ${CMAKE_SOURCE_DIR}/python/qnfcli32/py.typed)
set(QNF_PYTHON_OUTPUTS ${QNF_PYTHON_PACKAGE}/_api.py)
foreach(source IN LISTS QNF_PYTHON_SOURCES)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${QNF_PYTHON_PACKAGE}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${QNF_PYTHON_PACKAGE}/${name}
    DEPENDS ${source})
  list(APPEND QNF_PYTHON_OUTPUTS ${QNF_PYTHON_PACKAGE}/${name})
endforeach()
add_custom_command(
  OUTPUT ${QNF_PYTHON_PACKAGE}/_api.py
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QNF_PYTHON_PACKAGE}
  COMMAND Python3::Interpreter ${QNF_INTERFACE_TOOLS}/make_python_api.py
          ${QNF_DESCRIPTION} ${QNF_PYTHON_PACKAGE}/_api.py
  DEPENDS ${QNF_DESCRIPTION} ${QNF_INTERFACE_TOOLS}/make_python_api.py
  COMMENT "Generating the Python low layer")

# Each page's EXAMPLE section is the program docs/man-examples/PAGE.c.
set(QNF_MAN_PAGES ${CMAKE_BINARY_DIR}/man/man3)
set(QNF_MAN_EXAMPLES ${CMAKE_SOURCE_DIR}/docs/man-examples)
file(GLOB QNF_MAN_EXAMPLE_SOURCES CONFIGURE_DEPENDS ${QNF_MAN_EXAMPLES}/*.c)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/man/man3.stamp
  COMMAND Python3::Interpreter ${QNF_INTERFACE_TOOLS}/make_man_pages.py
          ${QNF_DESCRIPTION} ${QNF_MAN_PAGES} ${QNF_MAN_EXAMPLES}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/man/man3.stamp
  DEPENDS ${QNF_DESCRIPTION} ${QNF_INTERFACE_TOOLS}/make_man_pages.py ${QNF_MAN_EXAMPLES}
          ${QNF_MAN_EXAMPLE_SOURCES}
  COMMENT "Writing the reference pages")

add_custom_target(qnfcli32_interface ALL
  DEPENDS ${QNF_DESCRIPTION} ${QNF_PYTHON_OUTPUTS} ${CMAKE_BINARY_DIR}/man/man3.stamp)

install(FILES ${QNF_DESCRIPTION} ${CMAKE_SOURCE_DIR}/docs/interface-description.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/qnfcli32)
install(DIRECTORY ${QNF_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/qnfcli32.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The Python package goes where the system's python3 looks for the install
# prefix: Debian's dist-packages (lib/python3/dist-packages for /usr, the
# versioned one elsewhere), or site-packages for other builds of Python.
set(QNF_PYTHON_INSTALL_DIR "" CACHE STRING
  "Where cmake --install puts the Python package, relative to the prefix (empty: as the system python3 expects)")
find_program(QNF_SYSTEM_PYTHON3 NAMES python3 HINTS /usr/bin NO_CACHE)
if(NOT QNF_SYSTEM_PYTHON3)
  set(QNF_SYSTEM_PYTHON3 ${Python3_EXECUTABLE})
endif()
execute_process(
  COMMAND ${QNF_SYSTEM_PYTHON3} -c
    "import sys, sysconfig; v = '%d.%d' % sys.version_info[:2]; debian = 'deb_system' in sysconfig.get_scheme_names(); print('lib/python3/dist-packages' if debian else 'lib/python%s/site-packages' % v); print(('lib/python%s/dist-packages' if debian else 'lib/python%s/site-packages') % v)"
  OUTPUT_VARIABLE QNF_PYTHON_SITES OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" QNF_PYTHON_SITES "${QNF_PYTHON_SITES}")
list(GET QNF_PYTHON_SITES 0 QNF_PYTHON_SITE_USR)
list(GET QNF_PYTHON_SITES 1 QNF_PYTHON_SITE_OTHER)
install(CODE "
  set(qnf_site \"${QNF_PYTHON_INSTALL_DIR}\")
  if(NOT qnf_site)
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(qnf_site \"${QNF_PYTHON_SITE_USR}\")
    else()
      set(qnf_site \"${QNF_PYTHON_SITE_OTHER}\")
    endif()
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${qnf_site}\" TYPE DIRECTORY
       FILES \"${QNF_PYTHON_PACKAGE}\" FILES_MATCHING PATTERN \"*.py\" PATTERN \"py.typed\")
")

# The wrappers' reference.
install(FILES ${CMAKE_SOURCE_DIR}/docs/python.md ${CMAKE_SOURCE_DIR}/docs/cpp.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
