# The Java bridge's suite runs a real OpenJDK VM: the tests' own Java classes (a jar
# built against the bridge's), and the form library for the enclosed-archive tests.
find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)
file(GLOB java_test_sources CONFIGURE_DEPENDS ${dir}/java/pwstest/*.java)
set(CMAKE_JAVA_COMPILE_FLAGS --release 17)
# The jar is also an installed extension archive: its manifest names its extension.
add_jar(java_test_classes SOURCES ${java_test_sources} INCLUDE_JARS pws_java_classes
        MANIFEST ${dir}/java/manifest.txt OUTPUT_NAME pwstest OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/java)
add_dependencies(${target} java_test_classes pws_java_classes formcore ufdl3parse xfdl4parse)
get_filename_component(java_test_home ${PWS_JNI_INCLUDE_DIR} DIRECTORY)
target_compile_definitions(${target} PRIVATE
  JAVA_BRIDGE_JAR="${PWS_JAVA_JAR}"
  JAVA_TEST_JAR="${CMAKE_BINARY_DIR}/tests/java/pwstest.jar"
  JAVA_TEST_HOME="${java_test_home}"
  JAVA_FORMCORE_MODULE="$<TARGET_FILE:formcore>"
  JAVA_UFDL_MODULE="$<TARGET_FILE:ufdl3parse>"
  JAVA_XFDL_MODULE="$<TARGET_FILE:xfdl4parse>")
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
if(PWS_SANITIZE)
  # The VM catches its own SIGSEGV (null checks, safepoints): the sanitizers leave that
  # signal to it, the VM gets -Xrs, and the memory the VM keeps for the life of the
  # process is no leak of ours.
  target_compile_definitions(${target} PRIVATE PWS_TEST_SANITIZED=1)
  set(PWS_SUITE_PROPERTIES ENVIRONMENT
      "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
# A second "installation" whose VM library is never loaded: the factory of the loaded
# one must win a pattern both match.
file(WRITE ${CMAKE_BINARY_DIR}/tests/java/fakejvm/libjvm.so "")
target_compile_definitions(${target} PRIVATE JAVA_FAKE_JVM="${CMAKE_BINARY_DIR}/tests/java/fakejvm/libjvm.so")
