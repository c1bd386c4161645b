# The viewer program as a real program: started under the suite's own X server, it
# is talked to over the real event channel by this process, signalled, and made to
# write the picture of a page, which is checked by probes through wx.
add_dependencies(${target} tessform pws41 formcore xfdl4parse ufdl3parse)
target_compile_definitions(${target} PRIVATE TESSFORM_PROGRAM="$<TARGET_FILE:tessform>")
# Real keys and clicks go through the X server's test extension, boxes are read off their windows.
target_link_libraries(${target} PRIVATE platform_gui_wx X11)
pws_suite_under_xvfb()
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
