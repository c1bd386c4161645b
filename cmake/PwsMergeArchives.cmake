# cmake -DAR=ar -DOUT=FILE -DARCHIVES="a.a;b.a" -P PwsMergeArchives.cmake
# writes one static archive holding every member of the given ones (ar's own script
# keeps members of the same name apart), replacing OUT only once it is whole.
set(script "CREATE ${OUT}.part\n")
foreach(archive IN LISTS ARCHIVES)
  string(APPEND script "ADDLIB ${archive}\n")
endforeach()
string(APPEND script "SAVE\nEND\n")
file(WRITE ${OUT}.mri "${script}")
file(REMOVE ${OUT}.part)
execute_process(COMMAND ${AR} -M INPUT_FILE ${OUT}.mri RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "merging ${ARCHIVES} into ${OUT}: ${error}")
endif()
file(RENAME ${OUT}.part ${OUT})
file(REMOVE ${OUT}.mri)
