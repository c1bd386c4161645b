# The viewer program's parts wired together as the executable wires them (the program's
# logic, its frame and tool belt, the form viewers its factory makes, the item controls
# and the dialogs) over the form library and both parsers, under an X server of the
# suite's own.
target_link_libraries(${target} PRIVATE tessform_viewer_wx tessform_dialogs_wx tessform_controls_wx tessform_app
                      formcore_static xfdl4parse_static ufdl3parse_static)
pws_module_ids(${target} ta_ids.h ${TESSFORM_APP_MESSAGES})
pws_module_ids(${target} tv_ids.h ${TESSFORM_VIEWER_MESSAGES})
pws_module_ids(${target} tr_ids.h ${TESSFORM_RENDER_MESSAGES})
pws_module_ids(${target} tp_ids.h ${TESSFORM_PRINT_MESSAGES})
pws_suite_under_xvfb()
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# The right button is pressed for real through the X server's test extension (libXtst,
# bound by name).
target_link_libraries(${target} PRIVATE X11)
