# The framework's sources run inside the test binary against the core linked in, with
# the tests' own module; the process tests run a tess_url built around the
# same module, and the program itself where runs side by side are tried.
target_sources(${target} PRIVATE ${dir}/module/tm_test_module.cpp)
target_link_libraries(${target} PRIVATE tess_url_framework_in_core)
target_include_directories(${target} PRIVATE ${TM_INCLUDE_DIRS})
# The translator and the launch information are forms of the staged form library.
add_dependencies(${target} tess_url_test_module tess_url_minimal_module tess_url formcore xfdl4parse ufdl3parse)
target_compile_definitions(${target} PRIVATE TESS_URL_PROGRAM="$<TARGET_FILE:tess_url_test_module>"
                           TESS_URL_SUBMIT_PROGRAM="$<TARGET_FILE:tess_url>"
                           TESS_URL_MINIMAL_PROGRAM="$<TARGET_FILE:tess_url_minimal_module>"
                           PWS_STAGE_LIB="${PWS_STAGE}/lib")
