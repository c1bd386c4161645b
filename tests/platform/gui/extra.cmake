# The services on wxWidgets need a display: every test of this suite runs (and is
# listed) under its own X server, so no display is needed to run them.
target_link_libraries(${target} PRIVATE platform_gui_wx)
pws_suite_under_xvfb()
# wx's own definitions differ from those the shared precompiled header was made with.
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
