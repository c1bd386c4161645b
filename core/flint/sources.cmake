# The form checker's keyword lists, checker assignments, style defaults and page
# limits, generated from checkers.tbl in this folder.
set(PWS_FLINT_TABLES ${PWS_GENERATED}/flint/flt_tables.h ${PWS_GENERATED}/flint/flt_tables.cpp)
add_custom_command(
  OUTPUT ${PWS_FLINT_TABLES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_flint_tables.py
          --input ${CMAKE_CURRENT_LIST_DIR}/checkers.tbl
          --header ${PWS_GENERATED}/flint/flt_tables.h --source ${PWS_GENERATED}/flint/flt_tables.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_flint_tables.py ${CMAKE_SOURCE_DIR}/tools/gen_core_tables.py
          ${CMAKE_CURRENT_LIST_DIR}/checkers.tbl
  COMMENT "Generating the form checker's tables"
  VERBATIM)
list(APPEND PWS_CORE_SOURCES ${PWS_FLINT_TABLES})
