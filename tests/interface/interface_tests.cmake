# Checks of the interface description against the headers and the library, and
# the tests of the bindings it drives.

# The compiler confirms the description: types, layouts, constants and
# function types; the test compares error texts with the library's.
set(QNF_INTERFACE_CHECKS ${CMAKE_BINARY_DIR}/generated/interface_checks_test.cpp)
add_custom_command(
  OUTPUT ${QNF_INTERFACE_CHECKS}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/make_interface_checks.py
          ${QNF_DESCRIPTION} ${QNF_INTERFACE_CHECKS}
  DEPENDS ${QNF_DESCRIPTION} ${CMAKE_CURRENT_LIST_DIR}/make_interface_checks.py)
target_sources(unit_tests PRIVATE ${QNF_INTERFACE_CHECKS})

add_test(NAME ExportsMatchDescription
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/exports_match.py
          ${QNF_DESCRIPTION} $<TARGET_FILE:qnfcli32>)
add_test(NAME ReferencePages
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/man_pages_check.sh ${CMAKE_BINARY_DIR}/man $<TARGET_FILE:qnfcli32>)
# The pages' examples compile and link against the library (a sanitized library would need
# the sanitizers' runtime in every example: the plain build checks them).
if(NOT QNF_SANITIZE)
  add_test(NAME ReferencePageExamples
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/man_examples_check.sh ${QNF_MAN_PAGES} ${CMAKE_C_COMPILER}
            -I${CMAKE_SOURCE_DIR}/include $<TARGET_FILE:qnfcli32>
            -Wl,-rpath,$<TARGET_FILE_DIR:qnfcli32>)
endif()

# The C++ header compiles cleanly, strictly, in both standards it supports.
foreach(standard IN ITEMS 17 20)
  add_library(cpp_header_check_${standard} OBJECT ${CMAKE_CURRENT_LIST_DIR}/cpp_header_check.cpp)
  set_target_properties(cpp_header_check_${standard} PROPERTIES
    CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  target_compile_options(cpp_header_check_${standard} PRIVATE -pedantic)
  target_include_directories(cpp_header_check_${standard} PRIVATE ${CMAKE_SOURCE_DIR}/include)
endforeach()

# The Python package loads a sanitized library only under the sanitizer's
# runtime, so its tests run with the plain build.
if(NOT QNF_SANITIZE)
  find_program(QNF_TEST_PYTHON3 NAMES python3 HINTS /usr/bin NO_CACHE)
  add_test(NAME PythonBinding
    COMMAND ${QNF_TEST_PYTHON3} -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/python/tests)
  add_test(NAME BindingsInstall
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_bindings_check.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR} ${QNF_TEST_PYTHON3})
  set_tests_properties(PythonBinding PROPERTIES TIMEOUT 600
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;PYTHONPATH=${CMAKE_BINARY_DIR}/python;QNFCLI32_LIBRARY=$<TARGET_FILE:qnfcli32>;QNF_README=${CMAKE_SOURCE_DIR}/README.md")
endif()
