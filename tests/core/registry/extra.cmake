# Extension modules the scan tests copy into folders of their own: one that starts
# and answers 0, one whose start-up fails with 7, and one without an entry point.
set(registry_module_dir ${CMAKE_BINARY_DIR}/tests/registry_modules)
foreach(kind ok fail noentry)
  add_library(registry_scan_${kind} MODULE ${dir}/modules/scan_module.c)
  set_target_properties(registry_scan_${kind} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${registry_module_dir} PREFIX "")
  target_link_libraries(registry_scan_${kind} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(${target} registry_scan_${kind})
endforeach()
target_compile_definitions(registry_scan_ok PRIVATE SCAN_MODULE_STATUS=0)
target_compile_definitions(registry_scan_fail PRIVATE SCAN_MODULE_STATUS=7)
target_compile_definitions(registry_scan_noentry PRIVATE SCAN_MODULE_STATUS=0 SCAN_MODULE_NO_ENTRY=1)
target_compile_definitions(${target} PRIVATE REGISTRY_MODULE_DIR="${registry_module_dir}")
