# The test program brings resources of its own, as a real program does: its texts and
# blobs compiled by tools/gen_resources.py and exported for the core to find.
set(tg_program_resources ${CMAKE_BINARY_DIR}/generated/tests/tessglbl_program_resources.cpp)
add_custom_command(
  OUTPUT ${tg_program_resources}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_resources.py --mode program
          --out ${tg_program_resources} --depfile ${tg_program_resources}.d
          --tables ${PWS_TEST_DATA}/tessglbl/program_resources.tbl
          --strings ${PWS_TEST_DATA}/tessglbl/program_strings.tbl
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_resources.py ${CMAKE_SOURCE_DIR}/tools/gen_core_tables.py
          ${PWS_TEST_DATA}/tessglbl/program_resources.tbl ${PWS_TEST_DATA}/tessglbl/program_strings.tbl
  DEPFILE ${tg_program_resources}.d
  VERBATIM)
target_sources(${target} PRIVATE ${tg_program_resources})
set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
