# The viewer program as a real program: started under the suite's own X server, it
# is talked to over the real event channel by this process, signalled, and made to
# write the picture of a page, which is checked by probes through wx.
add_dependencies(${target} tessform pws41 formcore xfdl4parse ufdl3parse)
target_compile_definitions(${target} PRIVATE TESSFORM_PROGRAM="$<TARGET_FILE:tessform>")
target_link_libraries(${target} PRIVATE platform_gui_wx)
find_program(PWS_XVFB_RUN xvfb-run)
if(PWS_XVFB_RUN)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env GTK_THEME=Adwaita NO_AT_BRIDGE=1
               ${PWS_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -dpi 96")
endif()
set(PWS_SUITE_LABELS gui)
set(PWS_SUITE_PROPERTIES RESOURCE_LOCK xvfb)
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
