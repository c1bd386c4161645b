# The viewer program wired together as tessform_wiring wires it, but started as a
# document server (embedded): its tool belt has Close, Back and Forward.  A process of
# its own, since the tool belt is made once per process.
target_link_libraries(${target} PRIVATE tessform_viewer_wx tessform_dialogs_wx tessform_controls_wx tessform_app
                      formcore_static xfdl4parse_static ufdl3parse_static)
pws_module_ids(${target} ta_ids.h ${TESSFORM_APP_MESSAGES})
pws_module_ids(${target} tv_ids.h ${TESSFORM_VIEWER_MESSAGES})
pws_module_ids(${target} tr_ids.h ${TESSFORM_RENDER_MESSAGES})
pws_module_ids(${target} tp_ids.h ${TESSFORM_PRINT_MESSAGES})
pws_suite_under_xvfb()
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# What is in front is read off the X server's screen.
target_link_libraries(${target} PRIVATE X11)
