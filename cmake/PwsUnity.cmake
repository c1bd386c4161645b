# Batched compilation of the libraries and programs: the sources of one folder of a
# target compile PWS_UNITY_BATCH at a time as one translation unit, so the headers they
# share (the standard library, wxWidgets, the core's interface) are read once per batch
# rather than once per file.  A clean build of the core and the modules is much quicker
# this way, which is what CI on two cores pays for; 0 compiles every file on its own
# (quicker to rebuild one file while working on it).
#
# Names at file scope must therefore be unique within a folder of a target.  Sources
# that share such a name with another file of their folder are listed as APART and keep
# a translation unit of their own; generated sources always do.
set(PWS_UNITY_BATCH 8 CACHE STRING "Sources of one folder per translation unit in the libraries and programs (0: no batching)")

# pws_unity_by_folder(TARGET [APART sources...]): batches TARGET's .cpp sources by folder.
# APART names are relative to the calling CMakeLists.txt's folder.  A target this build
# does not define (the windowed parts without wxWidgets) is passed over.
function(pws_unity_by_folder target)
  cmake_parse_arguments(ARG "" "" "APART" ${ARGN})
  if(NOT PWS_UNITY_BATCH GREATER 0 OR NOT TARGET ${target})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(apart "")
  foreach(file IN LISTS ARG_APART)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND apart ${file})
  endforeach()
  set(batched "")
  foreach(file IN LISTS sources)
    if(NOT file MATCHES "\\.cpp$" OR file MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${source_dir})
    string(FIND ${file} ${CMAKE_BINARY_DIR}/ generated)
    if(generated EQUAL 0 OR file IN_LIST apart)
      continue()
    endif()
    list(APPEND batched ${file})
  endforeach()
  list(SORT batched)
  set(folder "")
  set(count 0)
  set(group 0)
  foreach(file IN LISTS batched)
    get_filename_component(dir ${file} DIRECTORY)
    if(NOT dir STREQUAL folder OR count EQUAL PWS_UNITY_BATCH)
      math(EXPR group "${group} + 1")
      set(folder ${dir})
      set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # Every file of a batch but the first is an included one, for which g++ warns of a
  # type that uses the unnamed namespace as it would in a header; in a source it means
  # nothing.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endfunction()
