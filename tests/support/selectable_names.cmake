# Fails when a test of the tree has a name that `ctest -R 'NAME$'` cannot
# pick out, or that can change from one link to the next: GoogleTest's
# printed parameter (" # GetParam() = " and a struct's bytes) is the usual
# way one gets in.
#   cmake -DCTEST=ctest -DTREE=build [-DCONFIG=Debug] -P selectable_names.cmake
set(config)
if(CONFIG)
  set(config -C ${CONFIG})
endif()
execute_process(COMMAND ${CTEST} -N ${config} WORKING_DIRECTORY ${TREE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N failed in ${TREE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(bad)
foreach(line IN LISTS lines)
  if(line MATCHES "^ *Test +#[0-9]+: (.*)$")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^[A-Za-z0-9_./-]+$")
      string(APPEND bad "\n  ${name}")
    endif()
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "Test names with more than letters, digits and _./-:${bad}")
endif()
