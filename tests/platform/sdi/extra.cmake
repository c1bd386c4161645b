# The remote-control conversations on their own, between two instances.
target_link_libraries(${target} PRIVATE platform_sdi)
