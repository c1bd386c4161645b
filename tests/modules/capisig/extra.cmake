# The engine's code linked beside the form library's static copy and both parsers, so
# forms are read, signed and verified in the test's own process; the certificate layer
# is the staged library, copied beside the suite's core.
target_link_libraries(${target} PRIVATE capisig_static formcore_static xfdl4parse_static ufdl3parse_static
                      OpenSSL::Crypto)
add_dependencies(${target} pwcrypto capisig formcore xfdl4parse ufdl3parse)
target_compile_definitions(${target} PRIVATE
  PWS_CRYPTO_LAYER="$<TARGET_FILE:pwcrypto>"
  CAPISIG_MODULE="$<TARGET_FILE:capisig>"
  CAPISIG_EXPORTS_FILE="${CAPISIG_EXPORTS_FILE}")

# A layer that lacks one function, which the binding must refuse in silence.
add_library(capisig_partial_layer SHARED ${dir}/probe/partial_layer.cpp)
target_include_directories(capisig_partial_layer PRIVATE ${CMAKE_SOURCE_DIR}/platform/crypto)
set_target_properties(capisig_partial_layer PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/capisig_bin)
add_dependencies(${target} capisig_partial_layer)
target_compile_definitions(${target} PRIVATE PARTIAL_LAYER="$<TARGET_FILE:capisig_partial_layer>")

# A client program that starts the core with the staged modules, as any program does.
add_executable(capisig_probe ${dir}/probe/capisig_probe.cpp)
set_target_properties(capisig_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/capisig_bin)
pws_client_layer(capisig_probe API_VERSION 0x04010211 LOCATOR RETRYING)
add_dependencies(${target} capisig_probe)
target_compile_definitions(${target} PRIVATE CAPISIG_PROBE="$<TARGET_FILE:capisig_probe>")
pws_module_ids(${target} capisig_test_formcore_ids.h ${CMAKE_SOURCE_DIR}/modules/formcore/strings-sign.tbl)

# The user's guide, whose signature recipes a test runs as printed: it builds the example
# program against the stage's kit and runs it over the staged core and modules.
target_compile_definitions(${target} PRIVATE PWS_USER_GUIDE="${CMAKE_SOURCE_DIR}/README.md"
                           PWS_STAGE_DIR="${PWS_STAGE}" PWS_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(${target} pws_client_kit pws41 legacy PrintAdorner viewer)
if(PWS_SANITIZE)
  target_compile_definitions(${target} PRIVATE PWS_TEST_SANITIZED=1)
endif()
