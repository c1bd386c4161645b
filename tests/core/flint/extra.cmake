# The checker walks forms of the form library: its sources linked with the core's
# objects, as the form library's own tests link them, and the two readers for the
# run over the parsers' test forms.
target_link_libraries(${target} PRIVATE formcore_static xfdl4parse_static ufdl3parse_static)
target_compile_definitions(${target} PRIVATE FLINT_FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
