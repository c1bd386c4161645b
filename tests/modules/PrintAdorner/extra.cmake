# The print decorations module as the core's start-up loads it: the test lays out a
# system folder of its own with the staged form library, both parsers and
# PrintAdorner.pwx, then starts the core, whose extension scan loads them all.  The
# run's time texts are shown from a fixed time through the module's own formatting.
add_dependencies(${target} PrintAdorner formcore ufdl3parse xfdl4parse)
target_link_libraries(${target} PRIVATE PrintAdorner_time ${CMAKE_DL_LIBS})
target_compile_definitions(${target} PRIVATE
  PA_MODULES="$<TARGET_FILE:formcore>:$<TARGET_FILE:ufdl3parse>:$<TARGET_FILE:xfdl4parse>:$<TARGET_FILE:PrintAdorner>")
pws_module_ids(${target} pa_test_messages.h ${CMAKE_SOURCE_DIR}/modules/formcore/strings-system.tbl)
