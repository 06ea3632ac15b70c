# The public header must compile as strict C11; these objects fail the build if
# it does not. The second copy checks the UNICODE names.
foreach(variant IN ITEMS header_c11_check header_c11_unicode_check)
  add_library(${variant} OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/header/header_c11.c)
  set_target_properties(${variant} PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(${variant} PRIVATE -pedantic)
  target_include_directories(${variant} PRIVATE ${CMAKE_SOURCE_DIR}/include)
endforeach()
target_compile_definitions(header_c11_unicode_check PRIVATE UNICODE)
