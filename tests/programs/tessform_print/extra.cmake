# Printing's logic over real forms: the form library and both parsers linked in and
# started as the module scan would, with the services' scripted doubles.
target_link_libraries(${target} PRIVATE tessform_print tessform_controls formcore_static xfdl4parse_static ufdl3parse_static)
pws_module_ids(${target} tp_ids.h ${TESSFORM_PRINT_MESSAGES} ${TESSFORM_RENDER_MESSAGES})
