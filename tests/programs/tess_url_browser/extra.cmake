# The browser bridge runs inside the submission module in the test binary, with the
# framework, the core linked in and the platform layers; the browsers are doubles that
# speak the remote-control conversation for real, the servers loopback ones.  The
# submission suite's scripted services and loopback server are shared.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/programs/tess_url_submit/su_doubles.cpp)
target_link_libraries(${target} PRIVATE tess_url_framework_in_core tess_url_submit_in_core)
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/programs/tess_url_submit/su_doubles.cpp TARGET_DIRECTORY ${target}
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(${target} PRIVATE ${TM_INCLUDE_DIRS} ${SU_INCLUDE_DIRS}
                           ${CMAKE_SOURCE_DIR}/tests/programs/tess_url_submit)
target_link_libraries(${target} PRIVATE ${SU_MODULE_LIBRARIES})
add_dependencies(${target} formcore xfdl4parse ufdl3parse)
