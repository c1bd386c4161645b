# The services on wxWidgets need a display: every test of this suite runs (and is
# listed) under its own X server, so no display is needed to run them.
target_link_libraries(${target} PRIVATE platform_gui_wx)
find_program(PWS_XVFB_RUN xvfb-run)
if(PWS_XVFB_RUN)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env GTK_THEME=Adwaita NO_AT_BRIDGE=1
               ${PWS_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -dpi 96")
endif()
set(PWS_SUITE_LABELS gui)
# One X server starts at a time: servers started together may pick the same number.
set(PWS_SUITE_PROPERTIES RESOURCE_LOCK xvfb)
# wx's own definitions differ from those the shared precompiled header was made with.
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
