# Signing from Java with the engine "CryptoAPI": the bindings' suite setup, the engine's
# module and its certificate layer staged beside the form modules, and a test PKI made
# with OpenSSL.
include(${CMAKE_SOURCE_DIR}/tests/core/java/java_suite.cmake)
file(GLOB_RECURSE java54sign_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/core/java54/java/*.java)
# The bindings' suite's classes: the same jar.
pws_java_suite(JAR pwstest54 SOURCES ${java54sign_sources})
target_link_libraries(${target} PRIVATE OpenSSL::Crypto)
add_dependencies(${target} capisig pwcrypto)
target_compile_definitions(${target} PRIVATE
  JAVA_CAPISIG_MODULE="$<TARGET_FILE:capisig>"
  JAVA_CRYPTO_LAYER="$<TARGET_FILE:pwcrypto>")
