# The form library's walks with the allocator's failure hook armed: the suite's own
# operator new counts against the hook, so the library's standard containers fail too.
target_link_libraries(${target} PRIVATE formcore_static xfdl4parse_static ufdl3parse_static)
