# tessform's print mode as a user on a server runs it: no display at all (DISPLAY
# unset, no xvfb-run), so the program starts its own X server.  The suite needs the
# X server program installed, not a display; it starts windows, so it is labelled gui.
add_dependencies(${target} tessform pws41 formcore xfdl4parse ufdl3parse PrintAdorner)
# TESSFORM_PROGRAM is what a user runs (the launcher); TESSFORM_VIEWER_PROGRAM the viewer
# program it runs, started directly where a test hands it what the launcher would.
target_compile_definitions(${target} PRIVATE TESSFORM_PROGRAM="$<TARGET_FILE:tessform_launcher>"
                                             TESSFORM_VIEWER_PROGRAM="$<TARGET_FILE:tessform>")
# Whether the launcher is linked statically (every build but a sanitizer's).
if(PWS_SANITIZE)
  target_compile_definitions(${target} PRIVATE PWS_LAUNCHER_STATIC=0)
else()
  target_compile_definitions(${target} PRIVATE PWS_LAUNCHER_STATIC=1)
endif()
# A test installs the stage under a prefix of its own and prints from there.
add_dependencies(${target} pws_client_kit capisig legacy viewer tess_url)
target_compile_definitions(${target} PRIVATE PWS_CMAKE_COMMAND="${CMAKE_COMMAND}" PWS_BUILD_DIR="${CMAKE_BINARY_DIR}")
set(PWS_SUITE_LABELS gui)
# The PDF's page streams are inflated to read the text matrix.
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PRIVATE ZLIB::ZLIB)
set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# The same program linked without its own lookup order (programs/tessform), made in
# every build but a sanitizer's (which keeps the link line's order).
if(NOT PWS_SANITIZE)
  add_dependencies(${target} tessform_general_order)
  target_compile_definitions(${target} PRIVATE TESSFORM_GENERAL_ORDER_PROGRAM="$<TARGET_FILE:tessform_general_order>")
endif()
