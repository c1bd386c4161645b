# The submission module runs inside the test binary with the framework, against the
# core linked in and the network layer, with scripted services (su_doubles.cpp); the
# process tests run the staged tess_url.  The framework's and the module's objects are
# built once for every suite that runs them.
target_link_libraries(${target} PRIVATE tess_url_framework_in_core tess_url_submit_in_core)
target_include_directories(${target} PRIVATE ${TM_INCLUDE_DIRS} ${SU_INCLUDE_DIRS})
target_link_libraries(${target} PRIVATE ${SU_MODULE_LIBRARIES})
add_dependencies(${target} tess_url formcore xfdl4parse ufdl3parse)
target_compile_definitions(${target} PRIVATE TESS_URL_SUBMIT_PROGRAM="$<TARGET_FILE:tess_url>"
                           PWS_STAGE_LIB="${PWS_STAGE}/lib")
