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
