# The item controls run over real forms: the form library and both parsers linked in
# and started as the module scan would, with the services' scripted doubles; the wx
# controls run on a real display, so every test of the suite runs under its own X server.
target_link_libraries(${target} PRIVATE tessform_controls formcore_static xfdl4parse_static ufdl3parse_static)
pws_module_ids(${target} tc_ids.h ${TESSFORM_CONTROLS_MESSAGES} ${TESSFORM_RENDER_MESSAGES})
pws_module_ids(${target} tr_ids.h ${TESSFORM_RENDER_MESSAGES})
if(TARGET tessform_controls_wx)
  target_link_libraries(${target} PRIVATE tessform_controls_wx)
endif()
target_link_libraries(${target} PRIVATE platform_gui_wx)
pws_suite_under_xvfb()
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# A signed popup is signed for real: the signature engine over a PKI the test makes.
target_link_libraries(${target} PRIVATE capisig_static OpenSSL::Crypto)
if(TARGET tessform_dialogs)
  target_link_libraries(${target} PRIVATE tessform_dialogs)
endif()
# A field's spell check is the dialogs' registration with the viewers' surroundings.
if(TARGET tessform_dialogs_wx)
  target_link_libraries(${target} PRIVATE tessform_dialogs_wx)
endif()
add_dependencies(${target} pwcrypto)
target_compile_definitions(${target} PRIVATE PWS_CRYPTO_LAYER="$<TARGET_FILE:pwcrypto>")
