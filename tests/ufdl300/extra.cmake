# The UFDL engine's tests run the grammar with stand-in actions of their own
# (ufdl_dump_actions.cpp) and run the table generator itself.
target_link_libraries(${target} PRIVATE ufdl300_static)
target_compile_definitions(${target} PRIVATE
  PWS_PYTHON="${Python3_EXECUTABLE}"
  PWS_GEN_SLR="${CMAKE_SOURCE_DIR}/tools/gen_slr.py"
  PWS_TOKEN_HEADER="${CMAKE_SOURCE_DIR}/include/ufl_tokens.h"
  PWS_UFDL_GRAMMAR="${CMAKE_SOURCE_DIR}/lib/parsers/ufdl300/ufdl.grammar")
# The module as built (beside the stage until its start-up is in).
add_dependencies(${target} ufdl3parse)
target_compile_definitions(${target} PRIVATE UFDL3PARSE_MODULE="$<TARGET_FILE:ufdl3parse>")
