# A module's ids header, generated the way an extension module takes it, and a C
# source that includes it (the names must compile as C too).
pws_module_ids(${target} sample_ids.h ${PWS_TEST_DATA}/ids/functions.tbl ${PWS_TEST_DATA}/ids/strings.tbl)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sample_ids.c)
