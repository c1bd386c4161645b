# The dialogs' logic over real forms: the form library and both parsers linked in and
# started as the module scan would, the signature engine over a small PKI of the
# suite's own, the spell engine over the installed hunspell, and the views scripted.
target_link_libraries(${target} PRIVATE tessform_dialogs formcore_static xfdl4parse_static ufdl3parse_static
                      capisig_static OpenSSL::Crypto)
add_dependencies(${target} pwcrypto)
target_compile_definitions(${target} PRIVATE PWS_CRYPTO_LAYER="$<TARGET_FILE:pwcrypto>")
