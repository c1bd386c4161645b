# The network layer, against the submission tests' loopback server.
target_link_libraries(${target} PRIVATE platform_net)
