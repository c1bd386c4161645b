# The staged viewer as a user meets it: started as a program under the suite's own X
# server, driven by real pointer and key input through the X server's test extension
# (libXtst, bound by name) and read back off the X screen (the pointer's picture with
# XFIXES).  A submission goes to the staged tess_url, which the viewer starts.
# Every system module and the certificate layer are staged, as an installation has them.
add_dependencies(${target} tessform tess_url pws41 formcore xfdl4parse ufdl3parse PrintAdorner legacy capisig viewer
                 pwcrypto)
target_link_libraries(${target} PRIVATE X11 Xfixes OpenSSL::Crypto)
target_compile_definitions(${target} PRIVATE TESSFORM_PROGRAM="$<TARGET_FILE:tessform>" PWS_STAGE_LIB="${PWS_STAGE}/lib"
                           MAIL_FORM_SOURCE="${CMAKE_SOURCE_DIR}/programs/tess_url/mail/mail_form.xfdl")
pws_suite_under_xvfb()
