# What the programs read from their working directory: quiltwork's block
# file and both programs' pictures, in the order of the squares, as
# pictures.inc lists them (the scene includes the same list).
set(QUILTWORK_BLOCK_FILE Brindlewick.glsl)
set(QUILTWORK_PICTURE_LIST ${CMAKE_CURRENT_LIST_DIR}/pictures.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILTWORK_PICTURE_LIST})
file(STRINGS ${QUILTWORK_PICTURE_LIST} quiltwork_picture_lines REGEX "^\"")
set(QUILTWORK_PICTURES "")
foreach(line IN LISTS quiltwork_picture_lines)
  if(NOT line MATCHES "^\"([^\"/]+)\",$")
    message(FATAL_ERROR "${QUILTWORK_PICTURE_LIST}: not a picture line: ${line}")
  endif()
  list(APPEND QUILTWORK_PICTURES ${CMAKE_MATCH_1})
endforeach()
