# The form library's sources linked with the core's objects, as the core's own tests
# are; the staged module is built too, for the test that reads its exports.
target_link_libraries(${target} PRIVATE formcore_static)
# The node-operation and function-package tests read real forms and compile computes:
# both parsers' code is linked in and started as the module scan would.
target_link_libraries(${target} PRIVATE xfdl4parse_static ufdl3parse_static)
add_dependencies(${target} formcore)
target_compile_definitions(${target} PRIVATE
  FORMCORE_MODULE="$<TARGET_FILE:formcore>"
  FORMCORE_EXPORTS_FILE="${FORMCORE_EXPORTS_FILE}"
  FORMCORE_VOCABULARY="${CMAKE_SOURCE_DIR}/modules/formcore/nodes/vocabulary.tbl")

# A client program that loads the staged module as the core's scan does.
add_executable(formcore_probe ${dir}/probe/formcore_probe.cpp)
set_target_properties(formcore_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/formcore_bin)
pws_client_layer(formcore_probe API_VERSION 0x04010211 LOCATOR RETRYING)
add_dependencies(${target} formcore_probe)
target_compile_definitions(${target} PRIVATE FORMCORE_PROBE="$<TARGET_FILE:formcore_probe>")
# A client program that opens a form file and edits it as a user's program does.
add_executable(form_edits_probe ${dir}/probe/form_edits_probe.cpp)
set_target_properties(form_edits_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/formcore_bin)
pws_client_layer(form_edits_probe API_VERSION 0x04010211 LOCATOR RETRYING)
add_dependencies(${target} form_edits_probe)
target_compile_definitions(${target} PRIVATE FORM_EDITS_PROBE="$<TARGET_FILE:form_edits_probe>")
# The suite offers a form of its own as a program resource (pws_program_resources).
set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
# The probe's form is written and read by the parser modules the scan loads.
add_dependencies(${target} xfdl4parse ufdl3parse)
# The signature tests read and write real forms through both parsers, and sign them
# with an engine of their own (HMAC-SHA256).
target_link_libraries(${target} PRIVATE xfdl4parse_static ufdl3parse_static OpenSSL::Crypto)
# The packed-elements test reads the benchmarks' realistic form too.
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support)
# Every fuzz seed is read, written and read again (saved_forms_read_back_test).
target_compile_definitions(${target} PRIVATE PWS_FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
