# The browser's pages and their ZIP, for the programs' folders (app/,
# inline_app/) to make their pages with, and the script files that the
# libraries under them (gl/, web/) add to every page.

# Emscripten's own tools are Python; so is the packing of each page's
# WebAssembly.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(QUILTWORK_WEB_DATA ${PROJECT_SOURCE_DIR}/data CACHE PATH
  "Folder whose block file and pictures the pages carry (empty: none, for pages made with make_page.cmake's DATA)")

# What runs the check of each page's script (check_page_script.js), with
# the acorn that emcc runs.
find_program(QUILTWORK_NODE NAMES node nodejs REQUIRED)
set(QUILTWORK_NODE_COMMAND ${QUILTWORK_NODE})
if(IS_DIRECTORY /usr/share/nodejs)
  set(QUILTWORK_NODE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${QUILTWORK_NODE})
endif()

# quiltwork_add_js_library(target file.js) links file.js, a --js-library
# file (mergeInto(LibraryManager.library, {...})) of functions that the
# target's C++ calls, into every page that links the target; each page's
# script is checked against it once linked.
function(quiltwork_add_js_library target file)
  get_filename_component(file ${file} ABSOLUTE)
  target_link_options(${target} PUBLIC "SHELL:--js-library ${file}")
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${file})
  set_property(GLOBAL APPEND PROPERTY QUILTWORK_JS_LIBRARIES ${file})
endfunction()

# quiltwork_add_page(program "Title" main.cpp [EDITOR] LIBRARIES...
# FILES...) links the program's script with the named files of
# QUILTWORK_WEB_DATA inside (those that are there: a test leaves one out on
# purpose) and makes ${CMAKE_BINARY_DIR}/program.html of it. Each program's folder (app/,
# inline_app/) makes its page with its own main, which here calls the
# page's RunDemo. With no QUILTWORK_WEB_DATA the script has none but a file
# system to put them in, and ${CMAKE_BINARY_DIR}/program.files names them:
# a page is then made of the script and a data package of those files
# (file_packager --embed), as the browser tests make one per folder of test
# files from one build. EDITOR gives the page the block file's editor.
set(QUILTWORK_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
function(quiltwork_add_page program title main)
  cmake_parse_arguments(PARSE_ARGV 3 page "EDITOR" "" "LIBRARIES;FILES")
  set(target ${program}_web)
  add_executable(${target} ${main})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program} SUFFIX .js)
  target_link_libraries(${target} PRIVATE quiltwork_page ${page_LIBRARIES} quiltwork_warnings)
  set(embedded "")
  if(QUILTWORK_WEB_DATA)
    get_filename_component(web_data ${QUILTWORK_WEB_DATA} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    foreach(name IN LISTS page_FILES)
      if(EXISTS ${web_data}/${name})
        target_link_options(${target} PRIVATE "SHELL:--embed-file ${web_data}/${name}@/${name}")
        list(APPEND embedded ${web_data}/${name})
      endif()
    endforeach()
  else()
    target_link_options(${target} PRIVATE -sFORCE_FILESYSTEM=1)
    string(REPLACE ";" "\n" names "${page_FILES}")
    file(WRITE ${CMAKE_BINARY_DIR}/${program}.files "${names}\n")
  endif()
  # The WebAssembly goes into the page packed (pack_wasm.py), and the
  # script unpacks it (unpack_wasm.js): nothing to fetch, so file:// works.
  # Memory grows for a large picture as a desktop process would.
  target_link_options(${target} PRIVATE --pre-js ${QUILTWORK_WEB_DIR}/unpack_wasm.js
                                        -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1)
  # Relinked, and the page made again, when a file or the page changes.
  set_property(TARGET ${target} PROPERTY LINK_DEPENDS ${embedded}
    ${QUILTWORK_WEB_DIR}/page.html ${QUILTWORK_WEB_DIR}/make_page.cmake
    ${QUILTWORK_WEB_DIR}/editor.js ${QUILTWORK_WEB_DIR}/editor.css
    ${QUILTWORK_WEB_DIR}/unpack_wasm.js ${QUILTWORK_WEB_DIR}/pack_wasm.py
    ${QUILTWORK_WEB_DIR}/check_page_script.js)
  set(page ${CMAKE_BINARY_DIR}/${program}.html)
  set(wasm ${CMAKE_BINARY_DIR}/${program}.wasm.b64)
  # Emscripten links a script that calls what it does not define, and the
  # page then dies in the browser: the check stops the build instead.
  get_property(js_libraries GLOBAL PROPERTY QUILTWORK_JS_LIBRARIES)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${page} ${wasm}
    COMMAND ${QUILTWORK_NODE_COMMAND} ${QUILTWORK_WEB_DIR}/check_page_script.js
            $<TARGET_FILE:${target}> ${js_libraries}
    COMMAND ${Python3_EXECUTABLE} ${QUILTWORK_WEB_DIR}/pack_wasm.py
            $<TARGET_FILE_DIR:${target}>/${program}.wasm ${wasm}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${QUILTWORK_WEB_DIR}/page.html
            -DSCRIPT=$<TARGET_FILE:${target}> -DWASM=${wasm} -DTITLE=${title}
            -DEDITOR=${page_EDITOR} -DPAGE=${page}
            -P ${QUILTWORK_WEB_DIR}/make_page.cmake
    COMMENT "Making ${program}.html"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY QUILTWORK_WEB_PAGES ${page})
  set_property(GLOBAL APPEND PROPERTY QUILTWORK_WEB_PAGE_TARGETS ${target})
endfunction()

# quiltwork_add_web_zip(), once every page is made: both pages with a short
# README.txt for the people who open them (not the developers' README.md,
# whose picture and scripts are not in the ZIP) and the licence, in one
# folder of a ZIP.
function(quiltwork_add_web_zip)
  get_property(pages GLOBAL PROPERTY QUILTWORK_WEB_PAGES)
  set(zip_folder Quiltwork-${PROJECT_VERSION}-web)
  set(zip ${CMAKE_BINARY_DIR}/${zip_folder}.zip)
  set(stage ${CMAKE_BINARY_DIR}/web-zip)
  set(readme ${CMAKE_BINARY_DIR}/README.txt)
  configure_file(${PROJECT_SOURCE_DIR}/docs/web-release-README.txt ${readme} @ONLY)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/${zip_folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${pages} ${readme}
            ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/${zip_folder}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
            ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${zip_folder}
    DEPENDS ${pages} ${readme} ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Packing ${zip_folder}.zip"
    VERBATIM)
  add_custom_target(quiltwork_web_zip ALL DEPENDS ${zip})
  get_property(targets GLOBAL PROPERTY QUILTWORK_WEB_PAGE_TARGETS)
  add_dependencies(quiltwork_web_zip ${targets})
endfunction()
