# The form viewer's wx views in a real window: every test of this suite runs under its
# own X server, over the form library and both parsers linked in.
target_link_libraries(${target} PRIVATE tessform_viewer_wx formcore_static xfdl4parse_static ufdl3parse_static)
pws_module_ids(${target} tv_ids.h ${TESSFORM_VIEWER_MESSAGES})
pws_module_ids(${target} tr_ids.h ${TESSFORM_RENDER_MESSAGES})
find_program(PWS_XVFB_RUN xvfb-run)
if(PWS_XVFB_RUN)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env GTK_THEME=Adwaita NO_AT_BRIDGE=1
               ${PWS_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -dpi 96")
endif()
set(PWS_SUITE_LABELS gui)
set(PWS_SUITE_PROPERTIES RESOURCE_LOCK xvfb)
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
