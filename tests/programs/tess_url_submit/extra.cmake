# The submission module runs inside the test binary with the framework, against the
# core linked in and the network layer, with scripted services (su_doubles.cpp); the
# process tests run the staged tess_url.  The module's sources keep out of the unity
# batches (their file-scope names are their own).
target_sources(${target} PRIVATE ${TM_FRAMEWORK_SOURCES} ${SU_MODULE_SOURCES})
set_source_files_properties(${TM_FRAMEWORK_SOURCES} ${SU_MODULE_SOURCES} TARGET_DIRECTORY ${target}
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(${target} PRIVATE ${TM_INCLUDE_DIRS} ${SU_INCLUDE_DIRS})
target_link_libraries(${target} PRIVATE platform_net platform_mail)
add_dependencies(${target} tess_url formcore xfdl4parse ufdl3parse)
target_compile_definitions(${target} PRIVATE TESS_URL_SUBMIT_PROGRAM="$<TARGET_FILE:tess_url>"
                           PWS_STAGE_LIB="${PWS_STAGE}/lib")
