# The client tests run programs that reach the core only through the client layer,
# against the real core or against stand-in core libraries built here.
set(client_bin ${CMAKE_BINARY_DIR}/tests/client_bin)
foreach(probe IN ITEMS "retrying 0x04010211 RETRYING" "once 0x04015300 ONCE" "refused 0x04020000 ONCE")
  separate_arguments(probe)
  list(GET probe 0 kind)
  list(GET probe 1 version)
  list(GET probe 2 locator)
  add_executable(client_probe_${kind} ${dir}/probe/client_probe.cpp)
  set_target_properties(client_probe_${kind} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${client_bin})
  pws_client_layer(client_probe_${kind} API_VERSION ${version} LOCATOR ${locator})
  add_dependencies(${target} client_probe_${kind})
  string(TOUPPER ${kind} KIND)
  target_compile_definitions(${target} PRIVATE CLIENT_PROBE_${KIND}="$<TARGET_FILE:client_probe_${kind}>")
endforeach()

# Stand-in cores: ACCEPTS START REGISTRY LOOKUP (see fixture/fixture_core.c).
foreach(fixture IN ITEMS "accept 1 0 1 0" "refuse 0 0 1 0" "nostart 1 9 1 0" "noregistry 1 0 0 0"
                         "noexport 1 0 -1 0" "badlookup 1 0 1 5")
  separate_arguments(fixture)
  list(GET fixture 0 name)
  list(GET fixture 1 accepts)
  list(GET fixture 2 start)
  list(GET fixture 3 registry)
  list(GET fixture 4 lookup)
  add_library(client_fixture_${name} MODULE ${dir}/fixture/fixture_core.c)
  set_target_properties(client_fixture_${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/client_fixtures PREFIX "" OUTPUT_NAME ${name} SUFFIX ".so")
  target_include_directories(client_fixture_${name} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/generated/include)
  add_dependencies(client_fixture_${name} pws41)
  target_compile_definitions(client_fixture_${name} PRIVATE FIXTURE_ACCEPTS=${accepts} FIXTURE_START=${start}
    FIXTURE_REGISTRY=${registry} FIXTURE_LOOKUP=${lookup} FIXTURE_REPLY="fixture ${name} refuses this version")
  add_dependencies(${target} client_fixture_${name})
endforeach()
target_compile_definitions(${target} PRIVATE CLIENT_FIXTURES="${CMAKE_BINARY_DIR}/tests/client_fixtures")
