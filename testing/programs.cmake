# Reads the demo programs' table (programs.txt beside this file) into
#   QUILTWORK_PROGRAMS                  the programs' names, in table order
#   QUILTWORK_TITLE_<name>              each one's window title
#   QUILTWORK_READS_BLOCK_FILE_<name>   ON or OFF
# and reconfigures when the table changes.
set(quiltwork_program_table ${CMAKE_CURRENT_LIST_DIR}/programs.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quiltwork_program_table})
file(STRINGS ${quiltwork_program_table} quiltwork_program_lines REGEX "^[^#]*[^ \t#]")
set(QUILTWORK_PROGRAMS "")
foreach(line IN LISTS quiltwork_program_lines)
  string(REGEX MATCH "^[ \t]*([^ \t]+)[ \t]+([^ \t]+)[ \t]+(yes|no)[ \t]*$" row "${line}")
  if(NOT row)
    message(FATAL_ERROR "${quiltwork_program_table}: not a program line: ${line}")
  endif()
  list(APPEND QUILTWORK_PROGRAMS ${CMAKE_MATCH_1})
  set(QUILTWORK_TITLE_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  if(CMAKE_MATCH_3 STREQUAL "yes")
    set(QUILTWORK_READS_BLOCK_FILE_${CMAKE_MATCH_1} ON)
  else()
    set(QUILTWORK_READS_BLOCK_FILE_${CMAKE_MATCH_1} OFF)
  endif()
endforeach()
