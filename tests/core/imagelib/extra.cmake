# The image tests run the Pillow reference script that sits beside them.
target_compile_definitions(${target} PRIVATE PWS_TEST_SOURCE_DIR="${dir}")
