# The viewer program's logic over a started core with the form library and both
# parsers linked in, the services' scripted doubles, a host of windows of the test's
# own, and a stand-in submission program on the real event channel.
target_link_libraries(${target} PRIVATE tessform_app formcore_static xfdl4parse_static ufdl3parse_static)
pws_module_ids(${target} ta_ids.h ${TESSFORM_APP_MESSAGES})
add_executable(ta_fake_peer ${dir}/peer/ta_fake_peer.cpp)
pws_client_layer(ta_fake_peer API_VERSION 0x04011300 LOCATOR ONCE)
set_target_properties(ta_fake_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/ta_peer)
add_dependencies(${target} ta_fake_peer pws41)
target_compile_definitions(${target} PRIVATE TA_FAKE_PEER="$<TARGET_FILE:ta_fake_peer>"
                           PWS_STAGE_LIB="${PWS_STAGE}/lib")
