# The Java bridge's suite runs a real OpenJDK VM: the tests' own Java classes (a jar
# built against the bridge's), and the form library for the enclosed-archive tests.
include(${CMAKE_SOURCE_DIR}/tests/core/java/java_suite.cmake)
file(GLOB java_test_sources CONFIGURE_DEPENDS ${dir}/java/pwstest/*.java)
# The jar is also an installed extension archive: its manifest names its extension.
pws_java_suite(JAR pwstest SOURCES ${java_test_sources} MANIFEST ${dir}/java/manifest.txt)
# A second "installation" whose VM library is never loaded: the factory of the loaded
# one must win a pattern both match.
file(WRITE ${CMAKE_BINARY_DIR}/tests/java/fakejvm/libjvm.so "")
target_compile_definitions(${target} PRIVATE JAVA_FAKE_JVM="${CMAKE_BINARY_DIR}/tests/java/fakejvm/libjvm.so")
# The binding generator refuses a Java text freed after a call whose callee keeps it
# (and one handed to a callee that does not): every text row of the tables, flipped.
add_test(NAME java.text_ownership_matches_the_catalogue
         COMMAND ${Python3_EXECUTABLE} ${dir}/text_ownership_check.py ${CMAKE_SOURCE_DIR}/tools
                 ${CMAKE_SOURCE_DIR}/core/stubs/catalogue.tbl ${PWS_JAVA_METHODS})
# The binding generator writes every proxy method in its slot's C type and refuses a
# row that does not fit it: every proxy row of the tables, spoiled one way at a time.
add_test(NAME java.proxy_signatures_match_the_catalogue
         COMMAND ${Python3_EXECUTABLE} ${dir}/proxy_signature_check.py ${CMAKE_SOURCE_DIR}/tools
                 ${CMAKE_SOURCE_DIR}/core/stubs/catalogue.tbl ${PWS_JAVA_METHODS})
# Two libraries that stand where a Java home's libjvm.so is looked for and are no VM:
# one the administrator put in a folder only root can change, one another user planted
# in a folder anyone can write.  Each leaves PWS_TEST_LOADED_<KIND> in the environment
# of the process that loads it.
foreach(kind decoy planted)
  add_library(java_stand_in_${kind} MODULE ${dir}/fixtures/vm_stand_in.c)
  string(TOUPPER ${kind} mark)
  set_target_properties(java_stand_in_${kind} PROPERTIES
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/java/stand_in PREFIX "" OUTPUT_NAME ${kind})
  target_compile_definitions(java_stand_in_${kind} PRIVATE STAND_IN_MARK="PWS_TEST_LOADED_${mark}")
  add_dependencies(${target} java_stand_in_${kind})
endforeach()
target_compile_definitions(${target} PRIVATE JAVA_DECOY_VM="$<TARGET_FILE:java_stand_in_decoy>"
                           JAVA_PLANTED_VM="$<TARGET_FILE:java_stand_in_planted>")
