# The viewer window runs over real forms: the form library and both parsers linked in
# and started as the module scan would, with the services' scripted doubles and a
# program and windows of the test's own (viewer_fixture.h).
target_link_libraries(${target} PRIVATE tessform_viewer formcore_static xfdl4parse_static ufdl3parse_static)
pws_module_ids(${target} tv_ids.h ${TESSFORM_VIEWER_MESSAGES})
pws_module_ids(${target} tr_ids.h ${TESSFORM_RENDER_MESSAGES})
