# Printing to a PDF file, checked with poppler's tools: a probe program that reaches
# the staged core and modules through the client layer (as the viewer does) prints
# forms with the viewer's printing; the suite reads the files back.  The probe needs
# a display: the suite runs under its own X server.
add_executable(tessform_print_probe ${dir}/probe/print_probe.cpp)
set_target_properties(tessform_print_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/print_bin)
pws_client_layer(tessform_print_probe API_VERSION 0x04010211 LOCATOR ONCE)
target_link_libraries(tessform_print_probe PRIVATE tessform_print_wx tessform_print)
# The viewer's parts call the core by name: the linker looks at the client layer again
# after the program's parts.
target_link_libraries(tessform_print_probe PRIVATE "$<LINK_GROUP:RESCAN,tessform_app,pws_client>")
add_dependencies(tessform_print_probe PrintAdorner formcore ufdl3parse xfdl4parse)
add_dependencies(${target} tessform_print_probe)
target_compile_definitions(${target} PRIVATE PRINT_PROBE="$<TARGET_FILE:tessform_print_probe>")
pws_suite_under_xvfb()
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
