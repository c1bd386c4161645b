# The XFDL module's code linked beside the form library's static copy, with the UFDL
# parser that compiles the computes; the staged module is built for the tests that
# load it as the core's scan does.
target_link_libraries(${target} PRIVATE xfdl4parse_static ufdl3parse_static)
add_dependencies(${target} xfdl4parse formcore ufdl3parse)
target_compile_definitions(${target} PRIVATE
  XFDL4PARSE_MODULE="$<TARGET_FILE:xfdl4parse>"
  XFDL4PARSE_EXPORTS_FILE="${XFDL4PARSE_EXPORTS_FILE}"
  PWS_PYTHON="${Python3_EXECUTABLE}")

# A client program that starts the core with the staged modules, as any program does.
add_executable(xfdl_probe ${dir}/probe/xfdl_probe.cpp)
set_target_properties(xfdl_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/xfdl4parse_bin)
pws_client_layer(xfdl_probe API_VERSION 0x04010211 LOCATOR RETRYING)
add_dependencies(${target} xfdl_probe)
target_compile_definitions(${target} PRIVATE XFDL_PROBE="$<TARGET_FILE:xfdl_probe>" FORMCORE_MODULE="$<TARGET_FILE:formcore>")
# The error form's tests offer forms of their own as program resources (pws_program_resources).
set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
