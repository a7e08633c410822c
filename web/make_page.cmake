# Puts a program's script and its WebAssembly (with the files inside) into the
# page template, so that the page is one file that opens anywhere, from
# file:// as well.
#   cmake -DTEMPLATE=page.html -DSCRIPT=prog.js -DWASM=prog.wasm.b64 -DTITLE=Title
#         -DPAGE=prog.html -P make_page.cmake
# WASM is the script's WebAssembly as pack_wasm.py packed it, which the
# script (unpack_wasm.js) finds in quiltworkWasm.
# EDITOR=ON gives the page the block file's editor (the page of a program
# that reads one): its place, its style (editor.css) and its script
# (editor.js, before the program's). DATA=data.js puts a data package that
# file_packager made with --embed before the script: it adds its files to
# the script's file system before main runs.
cmake_policy(VERSION 3.20)
file(READ ${TEMPLATE} page)
file(READ ${SCRIPT} script)
file(READ ${WASM} wasm)
string(PREPEND script "var quiltworkWasm = \"${wasm}\";\n")
if(DATA)
  file(READ ${DATA} data)
  # The package decodes its files with Emscripten's decodeBase64, which a
  # script whose WebAssembly is not in base64 leaves out: the browser's
  # own decoder gives the same.
  string(PREPEND script "var decodeBase64 = atob;\n${data}\n")
endif()
set(editor "")
set(editor_style "")
if(EDITOR)
  set(editor "  <div id=\"editor\"></div>\n")
  file(READ ${CMAKE_CURRENT_LIST_DIR}/editor.css editor_css)
  set(editor_style "<style>\n${editor_css}</style>\n")
  file(READ ${CMAKE_CURRENT_LIST_DIR}/editor.js editor_script)
  string(PREPEND script "${editor_script}\n")
endif()
# The script ends at the first "</script" the HTML parser sees, even in a
# JavaScript string; "<\/" is the same text to JavaScript.
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "@EDITOR@\n" "${editor}" page "${page}")
string(REPLACE "@EDITOR_STYLE@\n" "${editor_style}" page "${page}")
string(REPLACE "@TITLE@" "${TITLE}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE ${PAGE} "${page}")
