# What every Java suite needs (tests/core/java and the bindings' suites): a real
# OpenJDK VM, the suite's own Java classes in a jar built against the bridge's, and the
# form modules.  pws_java_suite(JAR NAME SOURCES files... [MANIFEST file]) in a suite's
# extra.cmake (a macro: it sets the suite's properties in the caller's scope).
include(UseJava)
macro(pws_java_suite)
  cmake_parse_arguments(pjs "" "JAR;MANIFEST" "SOURCES" ${ARGN})
  set(CMAKE_JAVA_COMPILE_FLAGS --release 17)
  set(pjs_manifest "")
  if(pjs_MANIFEST)
    set(pjs_manifest MANIFEST ${pjs_MANIFEST})
  endif()
  # Suites that run the same classes share one jar, compiled once.
  if(NOT TARGET ${pjs_JAR}_classes)
    add_jar(${pjs_JAR}_classes SOURCES ${pjs_SOURCES} INCLUDE_JARS pws_java_classes ${pjs_manifest}
            OUTPUT_NAME ${pjs_JAR} OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests/${pjs_JAR})
  endif()
  add_dependencies(${target} ${pjs_JAR}_classes pws_java_classes formcore ufdl3parse xfdl4parse)
  get_filename_component(pjs_home ${PWS_JNI_INCLUDE_DIR} DIRECTORY)
  target_compile_definitions(${target} PRIVATE
    JAVA_BRIDGE_JAR="${PWS_JAVA_JAR}"
    JAVA_TEST_JAR="${CMAKE_BINARY_DIR}/tests/${pjs_JAR}/${pjs_JAR}.jar"
    JAVA_TEST_HOME="${pjs_home}"
    JAVA_FORMCORE_MODULE="$<TARGET_FILE:formcore>"
    JAVA_UFDL_MODULE="$<TARGET_FILE:ufdl3parse>"
    JAVA_XFDL_MODULE="$<TARGET_FILE:xfdl4parse>")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  # Each test starts a JVM: slow ones start first (see pws_suite_under_xvfb).
  list(APPEND PWS_SUITE_PROPERTIES COST 10)
  if(PWS_SANITIZE)
    # The VM catches its own SIGSEGV (null checks, safepoints): the sanitizers leave that
    # signal to it, the VM gets -Xrs, and the memory the VM keeps for the life of the
    # process is no leak of ours.  Added to the options the run already sets (the
    # Makefile's), never in their place: a later option of the same name wins.  (One
    # variable only: the test discovery splits a property's value at semicolons.)
    target_compile_definitions(${target} PRIVATE PWS_TEST_SANITIZED=1)
    if(PWS_SANITIZE MATCHES "thread")
      # The VM's own libraries are not built for ThreadSanitizer: what they call is
      # passed over (tsan-vm.supp beside this file); our code's accesses are checked.
      list(APPEND PWS_SUITE_PROPERTIES ENVIRONMENT_MODIFICATION
          "TSAN_OPTIONS=string_append::suppressions=${CMAKE_SOURCE_DIR}/tests/core/java/tsan-vm.supp")
    else()
      list(APPEND PWS_SUITE_PROPERTIES ENVIRONMENT_MODIFICATION
          "ASAN_OPTIONS=string_append::handle_segv=0:allow_user_segv_handler=1:detect_leaks=0")
    endif()
  endif()
endmacro()
