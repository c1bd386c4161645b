# The form viewer's wx views in a real window: every test of this suite runs under its
# own X server, over the form library and both parsers linked in.
target_link_libraries(${target} PRIVATE tessform_viewer_wx formcore_static xfdl4parse_static ufdl3parse_static X11)
pws_module_ids(${target} tv_ids.h ${TESSFORM_VIEWER_MESSAGES})
pws_module_ids(${target} tr_ids.h ${TESSFORM_RENDER_MESSAGES})
pws_suite_under_xvfb()
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
