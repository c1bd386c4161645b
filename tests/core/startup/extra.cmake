# An extension module whose start-up fails: the start-up tests copy it into a system
# folder of their own to make the core's start-up fail part-way.
add_library(startup_failing_module MODULE ${dir}/modules/failing_module.c)
set_target_properties(startup_failing_module PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/startup_modules PREFIX "" SUFFIX ".pwx")
add_dependencies(${target} startup_failing_module)
target_compile_definitions(${target} PRIVATE STARTUP_FAILING_MODULE="$<TARGET_FILE:startup_failing_module>")
# A program of one's own that hosts the core: linked to the core library, it starts the
# core through the exported function, as a C program (or one calling the library from
# another language) does.
add_executable(startup_host ${dir}/host/startup_host.cpp)
set_target_properties(startup_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/startup_bin)
target_link_libraries(startup_host PRIVATE pws41)
target_include_directories(startup_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(${target} startup_host)
target_compile_definitions(${target} PRIVATE STARTUP_HOST="$<TARGET_FILE:startup_host>")
