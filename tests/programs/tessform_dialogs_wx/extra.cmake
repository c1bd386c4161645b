# The dialogs' and the tool belt's wx views under a real X server: every test runs
# (and is listed) under its own Xvfb.
# The form functions the logic calls come from the core's objects (the program has them through
# the client layer).
target_link_libraries(${target} PRIVATE tessform_dialogs_wx tessform_dialogs pws41_static)
find_program(PWS_XVFB_RUN xvfb-run)
if(PWS_XVFB_RUN)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env GTK_THEME=Adwaita NO_AT_BRIDGE=1
               ${PWS_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -dpi 96")
endif()
set(PWS_SUITE_LABELS gui)
set(PWS_SUITE_PROPERTIES RESOURCE_LOCK xvfb)
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
