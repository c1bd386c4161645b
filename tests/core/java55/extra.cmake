# The bindings' second suite runs a real OpenJDK VM, as the bridge's first does (its
# fixture is shared): the tests' own Java classes (a jar built against the bridge's,
# which is also an extension archive), and the form library for the compute tests.
find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)
file(GLOB java55_test_sources CONFIGURE_DEPENDS ${dir}/java/pws55/*.java)
set(CMAKE_JAVA_COMPILE_FLAGS --release 17)
add_jar(java55_test_classes SOURCES ${java55_test_sources} INCLUDE_JARS pws_java_classes
        MANIFEST ${dir}/java/manifest.txt OUTPUT_NAME pwstest55 OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/java55)
# An archive as a form would enclose it: never on the class path.
file(GLOB java55_form_sources CONFIGURE_DEPENDS ${dir}/java/formcode/*.java)
add_jar(java55_form_classes SOURCES ${java55_form_sources} INCLUDE_JARS pws_java_classes java55_test_classes
        MANIFEST ${dir}/java/formcode/manifest.txt OUTPUT_NAME formcode55 OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/java55)
add_dependencies(${target} java55_form_classes java55_test_classes pws_java_classes formcore ufdl3parse xfdl4parse)
get_filename_component(java55_test_home ${PWS_JNI_INCLUDE_DIR} DIRECTORY)
target_compile_definitions(${target} PRIVATE
  JAVA_BRIDGE_JAR="${PWS_JAVA_JAR}"
  JAVA_TEST_JAR="${CMAKE_BINARY_DIR}/tests/java55/pwstest55.jar"
  JAVA_TEST_HOME="${java55_test_home}"
  JAVA_FORM_JAR="${CMAKE_BINARY_DIR}/tests/java55/formcode55.jar"
  JAVA_FORMCORE_MODULE="$<TARGET_FILE:formcore>"
  JAVA_UFDL_MODULE="$<TARGET_FILE:ufdl3parse>"
  JAVA_XFDL_MODULE="$<TARGET_FILE:xfdl4parse>")
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
if(PWS_SANITIZE)
  target_compile_definitions(${target} PRIVATE PWS_TEST_SANITIZED=1)
  set(PWS_SUITE_PROPERTIES ENVIRONMENT
      "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
