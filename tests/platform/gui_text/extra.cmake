# The services' routines and doubles that need no display.
target_link_libraries(${target} PRIVATE platform_gui)
