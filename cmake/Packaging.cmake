# Installs the two programs and everything they read into one folder, and
# packs that folder into an archive (cmake --build BUILD --target package):
# Quiltwork-<version>-win64.zip from a Windows build, a .tar.gz elsewhere.
#
# The programs open their files from the working directory, and a program
# started from Explorer runs in its own folder: so the layout is flat, each
# program right beside its pictures and its block file.
set(QUILTWORK_INSTALL_DIR "." CACHE STRING
  "Folder under the install prefix for the programs and their files")
# Such a folder is at home under Program Files on Windows; elsewhere it
# belongs in /opt, not spread over /usr/local.
if(UNIX AND CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/quiltwork CACHE PATH "Install prefix" FORCE)
endif()

install(TARGETS quiltwork quiltwork_inline RUNTIME DESTINATION ${QUILTWORK_INSTALL_DIR})
# A GLFW or GLEW from outside the system's folders stays on the programs'
# run path when they are installed, and they are linked that way from the
# start: otherwise CMake pads the build tree's run path for the rewrite at
# install with an empty entry, which stands for the working directory.
set_target_properties(quiltwork quiltwork_inline PROPERTIES
  BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH_USE_LINK_PATH ON)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${QUILTWORK_INSTALL_DIR}
  FILES_MATCHING PATTERN "*.glsl" PATTERN "*.bmp")
# The Windows release is for people who double-click it: a short README.txt
# for them instead of the developers' README.md, whose picture and links
# point into the repository, and both texts with Notepad's line ends.
if(WIN32)
  set(readme ${CMAKE_BINARY_DIR}/README.txt)
  set(license ${CMAKE_BINARY_DIR}/LICENSE)
  configure_file(${PROJECT_SOURCE_DIR}/docs/windows-release-README.txt ${readme}
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${license} @ONLY NEWLINE_STYLE CRLF)
else()
  set(readme ${PROJECT_SOURCE_DIR}/README.md)
  set(license ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
install(FILES ${readme} ${license} DESTINATION ${QUILTWORK_INSTALL_DIR})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Quiltwork authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Four textured squares drawn with OpenGL 3.3")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
