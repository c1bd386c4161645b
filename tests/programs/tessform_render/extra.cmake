# Form rendering runs over real forms: the form library and both parsers linked in
# and started as the module scan would, with the services' scripted doubles.
target_link_libraries(${target} PRIVATE tessform_render formcore_static xfdl4parse_static ufdl3parse_static)
pws_module_ids(${target} tr_ids.h ${TESSFORM_RENDER_MESSAGES})
