# The built-in colour-name table, generated from the colour database in this folder.
set(PWS_RGB_TABLE ${CMAKE_BINARY_DIR}/generated/rgb_table.bin)
add_custom_command(
  OUTPUT ${PWS_RGB_TABLE}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_rgb_table.py
          --colours ${CMAKE_CURRENT_LIST_DIR}/colours.txt --out ${PWS_RGB_TABLE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_rgb_table.py ${CMAKE_CURRENT_LIST_DIR}/colours.txt
  COMMENT "Generating the built-in colour-name table"
  VERBATIM)
list(APPEND PWS_CORE_RESOURCE_INPUTS ${PWS_RGB_TABLE})
