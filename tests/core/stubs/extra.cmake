# The stub tests walk the rows that tools/gen_stubs.py writes from the catalogue.
target_include_directories(${target} PRIVATE ${PWS_STUB_ROWS_DIR})
set_source_files_properties(${PWS_STUB_ROWS_DIR}/pws_stub_rows.inc PROPERTIES GENERATED TRUE)
# The recording slot is C: the stubs call it through their own signatures on purpose.
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/recording_slot.c)
# The catalogue reader itself: faults named with file and line, a module's slot table.
add_test(NAME gen_stubs.catalogue_reader COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/gen_stubs_test.py)
