# quiltwork_windows_resources(TARGET DESCRIPTION) gives a Windows program its
# version resource, its icon and its manifest (desktop/windows/), compiled by
# the resource compiler of the toolchain: windres with MinGW, rc with MSVC.
# Elsewhere it does nothing.
if(WIN32)
  enable_language(RC)
endif()

function(quiltwork_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(QUILTWORK_PROGRAM ${target})
  set(QUILTWORK_DESCRIPTION ${description})
  set(QUILTWORK_ICON ${PROJECT_SOURCE_DIR}/desktop/windows/quiltwork.ico)
  set(QUILTWORK_MANIFEST ${PROJECT_SOURCE_DIR}/desktop/windows/quiltwork.manifest)
  # Four numbers, as FILEVERSION wants them: 1.0 is 1,0,0,0.
  set(QUILTWORK_VERSION_COMMAS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR}
      ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
  list(LENGTH QUILTWORK_VERSION_COMMAS count)
  while(count LESS 4)
    list(APPEND QUILTWORK_VERSION_COMMAS 0)
    math(EXPR count "${count} + 1")
  endwhile()
  string(REPLACE ";" "," QUILTWORK_VERSION_COMMAS "${QUILTWORK_VERSION_COMMAS}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/desktop/windows/quiltwork.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${QUILTWORK_ICON};${QUILTWORK_MANIFEST}")
  # The manifest comes from the resource script; the linker's own would be
  # a second one.
  if(MSVC)
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
