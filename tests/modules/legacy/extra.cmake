# The compatibility module as the core's start-up loads it: the test lays out a system
# folder of its own with the staged modules and these fixtures, then starts the core.
#
# Old-style extensions (built with the old interface's header only; they link nothing
# and reach the system through the interface object they are handed), one source built
# per kind, and a new-style module that listens to the start-up events after legacy.
set(legacy_fixture_dir ${CMAKE_BINARY_DIR}/tests/legacy_modules)
set(legacy_fixture_includes ${CMAKE_SOURCE_DIR}/modules ${LEGACY_GENERATED_DIR} ${CMAKE_SOURCE_DIR}/include
    ${CMAKE_BINARY_DIR}/generated/include)
foreach(kind top:1 deep:2 failing:3 silent:4 late:5 noentry:4)
  string(REPLACE ":" ";" parts ${kind})
  list(GET parts 0 name)
  list(GET parts 1 number)
  add_library(legacy_old_${name} MODULE ${dir}/fixtures/old_extension.cpp)
  set_target_properties(legacy_old_${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${legacy_fixture_dir} PREFIX ""
                        OUTPUT_NAME ${name} SUFFIX ".pwx")
  target_include_directories(legacy_old_${name} PRIVATE ${legacy_fixture_includes})
  target_compile_definitions(legacy_old_${name} PRIVATE FIXTURE_KIND=${number})
  add_dependencies(legacy_old_${name} legacy_api_header pws41)
  add_dependencies(${target} legacy_old_${name})
endforeach()
target_compile_definitions(legacy_old_noentry PRIVATE FIXTURE_NO_ENTRY=1)

add_library(legacy_probe_module MODULE ${dir}/fixtures/probe_module.cpp)
set_target_properties(legacy_probe_module PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${legacy_fixture_dir} PREFIX ""
                      OUTPUT_NAME zz_probe SUFFIX ".pwx")
pws_client_layer(legacy_probe_module API_VERSION 0x04015300 LOCATOR ONCE)
pws_slot_table(legacy_probe_module core)
add_dependencies(${target} legacy_probe_module)

# The suite reads the old interface through its header and the slot names; the node
# interface's slots for the objects that stand in for form nodes.
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/modules ${LEGACY_GENERATED_DIR})
add_dependencies(${target} legacy legacy_api_header formcore ufdl3parse xfdl4parse)
pws_slot_table(${target} formcore)
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
# A real program started over a system folder whose start-up fails.
add_dependencies(${target} tess_url)
target_compile_definitions(${target} PRIVATE
  LEGACY_TESS_URL="$<TARGET_FILE:tess_url>"
  LEGACY_FIXTURE_DIR="${legacy_fixture_dir}"
  LEGACY_MODULE="$<TARGET_FILE:legacy>"
  LEGACY_FORMCORE_MODULE="$<TARGET_FILE:formcore>"
  LEGACY_UFDL_MODULE="$<TARGET_FILE:ufdl3parse>"
  LEGACY_XFDL_MODULE="$<TARGET_FILE:xfdl4parse>"
  LEGACY_FORMCORE_SLOTS="${PWS_SLOTS_HEADER}")
# The module's messages, and 13700, "not available", the form library's.
pws_module_ids(${target} legacy_test_messages.h ${CMAKE_SOURCE_DIR}/modules/formcore/strings-engine.tbl
               ${CMAKE_SOURCE_DIR}/modules/legacy/strings.tbl)
set(legacy_test_locations ${CMAKE_BINARY_DIR}/generated/ids/${target}/legacy_test_locations.h)
add_custom_command(
  OUTPUT ${legacy_test_locations}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_module_tables.py --header ${legacy_test_locations}
          --strings ${CMAKE_SOURCE_DIR}/modules/legacy/locations-strings.tbl
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_module_tables.py ${CMAKE_SOURCE_DIR}/modules/legacy/locations-strings.tbl
  VERBATIM)
target_sources(${target} PRIVATE ${legacy_test_locations})
target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/ids/${target})
