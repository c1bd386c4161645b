# The UFDL engine's tests run the grammar with stand-in actions of their own
# (ufdl_dump_actions.cpp) and run the table generator itself.
target_link_libraries(${target} PRIVATE ufdl300_engine)
target_compile_definitions(${target} PRIVATE
  PWS_PYTHON="${Python3_EXECUTABLE}"
  PWS_GEN_SLR="${CMAKE_SOURCE_DIR}/tools/gen_slr.py"
  PWS_TOKEN_HEADER="${CMAKE_SOURCE_DIR}/include/ufl_tokens.h"
  PWS_UFDL_GRAMMAR="${CMAKE_SOURCE_DIR}/lib/parsers/ufdl300/ufdl.grammar")
