# The checker walks forms of the form library: its sources linked with the core's
# objects, as the form library's own tests link them.
target_link_libraries(${target} PRIVATE formcore_static)
