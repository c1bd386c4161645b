# The image cases read the fuzz seeds: real files of every format the reader knows.
target_compile_definitions(${target} PRIVATE PWS_FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
# The form checker's case walks a form of the form library; the save case writes one.
target_link_libraries(${target} PRIVATE formcore_static)
# The form library's entries with the real parsers, registered as the module scan does.
target_link_libraries(${target} PRIVATE xfdl4parse_static ufdl3parse_static)
