# The dialogs' and the tool belt's wx views under a real X server: every test runs
# (and is listed) under its own Xvfb.
# The form functions the logic calls come from the core's objects (the program has them through
# the client layer).
target_link_libraries(${target} PRIVATE tessform_dialogs_wx tessform_dialogs pws41_static)
pws_suite_under_xvfb()
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
