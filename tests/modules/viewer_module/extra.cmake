# The package's code linked beside the form library's static copy and both parsers,
# so real forms call its functions from their computes; the program's dialogs are a
# scripted table the suite lends.  The staged module is loaded by a started core too.
target_link_libraries(${target} PRIVATE viewer_static formcore_static xfdl4parse_static ufdl3parse_static)
add_dependencies(${target} viewer formcore xfdl4parse ufdl3parse)
target_compile_definitions(${target} PRIVATE
  VIEWER_MODULE="$<TARGET_FILE:viewer>"
  VIEWER_FORMCORE_MODULE="$<TARGET_FILE:formcore>"
  VIEWER_UFDL_MODULE="$<TARGET_FILE:ufdl3parse>"
  VIEWER_XFDL_MODULE="$<TARGET_FILE:xfdl4parse>")
pws_module_ids(${target} viewer_test_ids.h ${CMAKE_SOURCE_DIR}/modules/viewer/functions.tbl
               ${CMAKE_SOURCE_DIR}/modules/formcore/strings-system.tbl ${CMAKE_SOURCE_DIR}/modules/formcore/strings-engine.tbl)

# A client program that starts the core with the staged modules, as any program does.
add_executable(viewer_probe ${dir}/probe/viewer_probe.cpp)
set_target_properties(viewer_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/viewer_bin)
pws_client_layer(viewer_probe API_VERSION 0x04010211 LOCATOR RETRYING)
add_dependencies(${target} viewer_probe)
target_compile_definitions(${target} PRIVATE VIEWER_PROBE="$<TARGET_FILE:viewer_probe>")
