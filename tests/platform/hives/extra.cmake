# The registry hives and the sealing of secrets on their own.
target_link_libraries(${target} PRIVATE platform_registry)
