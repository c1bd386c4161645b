# The bindings' second suite: a real OpenJDK VM with the form library and the tests' own
# Java classes (package pws55; the jar is also an extension archive), and an archive as
# a form would enclose it (package formcode, never on the class path).
include(${CMAKE_SOURCE_DIR}/tests/core/java/java_suite.cmake)
file(GLOB java55_test_sources CONFIGURE_DEPENDS ${dir}/java/pws55/*.java)
pws_java_suite(JAR pwstest55 SOURCES ${java55_test_sources} MANIFEST ${dir}/java/manifest.txt)
file(GLOB java55_form_sources CONFIGURE_DEPENDS ${dir}/java/formcode/*.java)
add_jar(formcode55_classes SOURCES ${java55_form_sources} INCLUDE_JARS pws_java_classes pwstest55_classes
        MANIFEST ${dir}/java/formcode/manifest.txt OUTPUT_NAME formcode55 OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/formcode55)
add_dependencies(${target} formcode55_classes)
target_compile_definitions(${target} PRIVATE JAVA_FORM_JAR="${CMAKE_BINARY_DIR}/tests/formcode55/formcode55.jar")
