# Builds the programs in a tree of their own with BUILD_SHARED_LIBS=ON,
# installs them, and runs each one from the build tree and from the install
# with no display: a program that starts says "Failed to create GLFW
# window!" and ends with status 255. The project's libraries are internal
# and must stay static whatever BUILD_SHARED_LIBS says; a shared one is not
# found at run time (status 127), nor installed.
#
#   cmake -DSOURCE=DIR -DWORK=DIR -DGENERATOR=NAME -DPROGRAMS=NAME;...
#         [-DC_COMPILER=...] [-DCXX_COMPILER=...] [-DPREFIX_PATH=...] -P shared_libs.cmake
foreach(var SOURCE WORK GENERATOR PROGRAMS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(build ${WORK}/build)
set(prefix ${WORK}/install)
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G ${GENERATOR} -DBUILD_SHARED_LIBS=ON
    -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_PREFIX_PATH=${PREFIX_PATH}")
run(${CMAKE_COMMAND} --build ${build} --target ${PROGRAMS})
run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})

set(failures "")
foreach(dir ${build}/bin ${prefix}/libexec/quiltwork)
  foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                            XDG_RUNTIME_DIR=${WORK} ./${program}
                    WORKING_DIRECTORY ${dir} RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 255 OR NOT out STREQUAL "Failed to create GLFW window!\n")
      string(APPEND failures
             "${dir}/${program}: status ${status}, standard output \"${out}\", "
             "standard error \"${err}\"\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
