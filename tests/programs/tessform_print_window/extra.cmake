# Printing from the viewer's window: the program's parts wired as in the wiring suite,
# with the real printer of the viewer (the print run, the PDF device) linked whole as
# the executable links it, under an X server of the suite's own.
target_link_libraries(${target} PRIVATE tessform_viewer_wx tessform_dialogs_wx tessform_controls_wx tessform_app
                      formcore_static xfdl4parse_static ufdl3parse_static tessform_print
                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessform_print_viewer>"
                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessform_print_wx>" X11)
pws_module_ids(${target} ta_ids.h ${TESSFORM_APP_MESSAGES})
pws_module_ids(${target} tv_ids.h ${TESSFORM_VIEWER_MESSAGES})
pws_module_ids(${target} tr_ids.h ${TESSFORM_RENDER_MESSAGES})
pws_module_ids(${target} tp_ids.h ${TESSFORM_PRINT_MESSAGES})
pws_suite_under_xvfb()
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
