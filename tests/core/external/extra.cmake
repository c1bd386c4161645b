# The peer program the channel tests talk to (copied by each test into a folder
# of its own, under the name the test needs).
add_executable(tec_peer ${dir}/peer/tec_peer.cpp)
target_link_libraries(tec_peer PRIVATE pws41_static)
set_target_properties(tec_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/external_peer)
add_dependencies(${target} tec_peer)
target_compile_definitions(${target} PRIVATE TEC_PEER_PROGRAM="$<TARGET_FILE:tec_peer>")
