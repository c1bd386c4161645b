# The submission module's mail road inside the test binary, as the submission suite
# runs the module, with the real form library (the staged modules), the program's
# own form resources, a scripted SMTP sink and HTTP server on 127.0.0.1, and a double
# of the mail program.  Each test's preferences form is where the viewer keeps it,
# under the test's own XDG_CONFIG_HOME; the suite also reads the viewer's built-in form.
target_sources(${target} PRIVATE ${SU_RESOURCES_SOURCE} ${CMAKE_SOURCE_DIR}/tests/programs/tess_url_submit/su_doubles.cpp)
target_link_libraries(${target} PRIVATE tess_url_framework_in_core tess_url_submit_in_core)
set_source_files_properties(${SU_RESOURCES_SOURCE} ${CMAKE_SOURCE_DIR}/tests/programs/tess_url_submit/su_doubles.cpp
                            TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(${target} PRIVATE ${TM_INCLUDE_DIRS} ${SU_INCLUDE_DIRS}
                           ${CMAKE_SOURCE_DIR}/tests/programs/tess_url_submit)
target_link_libraries(${target} PRIVATE ${SU_MODULE_LIBRARIES})
set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tess_url_mail/bin)
add_dependencies(${target} formcore xfdl4parse ufdl3parse)
target_compile_definitions(${target} PRIVATE PWS_STAGE_LIB="${PWS_STAGE}/lib"
                           VIEWER_PREFS_FORM="${CMAKE_SOURCE_DIR}/programs/tessform/app/prefs.frm")
