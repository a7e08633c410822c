# Runs make_pictures into OUT and compares each picture with the committed
# one in DATA, and the icon with ICON, so that the generator and the
# committed files cannot drift apart.
#   cmake -DGENERATOR=... -DDATA=... -DICON=... -DOUT=... -DPICTURES=a.bmp,b.bmp...
#         -P pictures_match_generator.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${GENERATOR} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_pictures failed: ${result}")
endif()
string(REPLACE "," ";" PICTURES "${PICTURES}")
foreach(name IN LISTS PICTURES)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DATA}/${name} ${OUT}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "data/${name} is not what make_pictures draws: "
                        "regenerate it with make_pictures data")
  endif()
endforeach()
execute_process(COMMAND ${GENERATOR} --icon ${OUT}/quiltwork.ico RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_pictures --icon failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ICON} ${OUT}/quiltwork.ico
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${ICON} is not what make_pictures draws: "
                      "regenerate it with make_pictures --icon")
endif()
