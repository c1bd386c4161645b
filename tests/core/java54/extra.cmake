# The bindings' suite: a real OpenJDK VM with the form library and the tests' own Java
# classes (package pws54, and the Java side of the test's recording signature engine).
include(${CMAKE_SOURCE_DIR}/tests/core/java/java_suite.cmake)
file(GLOB_RECURSE java54_test_sources CONFIGURE_DEPENDS ${dir}/java/*.java)
pws_java_suite(JAR pwstest54 SOURCES ${java54_test_sources})
