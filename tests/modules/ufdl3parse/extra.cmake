# The UFDL engine's tests run the grammar with stand-in actions of their own
# (ufdl_dump_actions.cpp) and run the table generator itself.
target_link_libraries(${target} PRIVATE ufdl3parse_static)
target_compile_definitions(${target} PRIVATE
  PWS_PYTHON="${Python3_EXECUTABLE}"
  PWS_GEN_SLR="${CMAKE_SOURCE_DIR}/tools/gen_slr.py"
  PWS_TOKEN_HEADER="${CMAKE_SOURCE_DIR}/include/ufl_tokens.h"
  PWS_UFDL_GRAMMAR="${CMAKE_SOURCE_DIR}/modules/ufdl3parse/ufdl.grammar")
# The module as staged for the core's extension scan.
add_dependencies(${target} ufdl3parse)
target_compile_definitions(${target} PRIVATE UFDL3PARSE_MODULE="$<TARGET_FILE:ufdl3parse>")

# A client program whose core loads the staged formcore.pwx and ufdl3parse.pwx by its
# extension scan and reads UFDL through the Parser interface.
add_executable(ufdl_probe ${dir}/probe/ufdl_probe.cpp)
set_target_properties(ufdl_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/ufdl3parse_bin)
pws_client_layer(ufdl_probe API_VERSION 0x04010211 LOCATOR RETRYING)
add_dependencies(${target} ufdl_probe formcore)
target_compile_definitions(${target} PRIVATE UFDL_PROBE="$<TARGET_FILE:ufdl_probe>"
                           FORMCORE_MODULE="$<TARGET_FILE:formcore>")
