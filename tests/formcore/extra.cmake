# The form library's sources linked with the core's objects, as the core's own tests
# are; the staged module is built too, for the test that reads its exports.
target_link_libraries(${target} PRIVATE formcore_static)
add_dependencies(${target} formcore)
target_compile_definitions(${target} PRIVATE
  FORMCORE_MODULE="$<TARGET_FILE:formcore>"
  FORMCORE_EXPORTS_FILE="${FORMCORE_EXPORTS_FILE}"
  FORMCORE_VOCABULARY="${CMAKE_SOURCE_DIR}/lib/formlibs/vocabulary.tbl")
