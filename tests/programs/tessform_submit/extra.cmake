# The whole road of a submission with real programs: the staged viewer opens a form
# under the suite's own X server, its submit action goes as a request over the event
# channel to the staged tess_url (which the channel starts from the viewer's folder),
# tess_url posts the form to the test's loopback server, and the server's answer form
# comes back and opens in a viewer.  The test reads the posted form with the stage's
# form library.
add_dependencies(${target} tessform tess_url pws41 formcore xfdl4parse ufdl3parse)
# The click goes through the X server's test extension (libXtst, bound by name).
target_link_libraries(${target} PRIVATE X11)
target_compile_definitions(${target} PRIVATE TESSFORM_PROGRAM="$<TARGET_FILE:tessform>"
                           TESS_URL_SUBMIT_PROGRAM="$<TARGET_FILE:tess_url>" PWS_STAGE_LIB="${PWS_STAGE}/lib")
pws_suite_under_xvfb()
