# The image cases read the fuzz seeds: real files of every format the reader knows.
target_compile_definitions(${target} PRIVATE PWS_FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
# The form checker's case walks a form of the form library; the save case writes one.
target_link_libraries(${target} PRIVATE formcore_static)
