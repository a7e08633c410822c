# Install rules, and the archive that packs them (cmake --build BUILD
# --target package).
#
# Windows: Quiltwork-<version>-win64.zip, one flat folder. The programs open
# their files from the working directory, and a program started from
# Explorer runs in its own folder: each program sits right beside its
# pictures and its block file.
#
# Elsewhere the layout of the GNU and FHS conventions, under the prefix that
# the packager chooses (CMAKE_INSTALL_PREFIX, /usr/local by default): the
# programs and their files are private (libexec/quiltwork,
# share/quiltwork), and the commands on PATH are launchers
# (desktop/linux/launcher.sh.in) that run a program in the working directory
# when it holds the program's files, and otherwise in the user's own copy
# of them. debian/ packages that layout for /usr.
if(WIN32)
  set(QUILTWORK_INSTALL_DIR "." CACHE STRING
    "Folder under the install prefix for the programs and their files")
  set(program_dir ${QUILTWORK_INSTALL_DIR})
  set(data_dir ${QUILTWORK_INSTALL_DIR})
  set(doc_dir ${QUILTWORK_INSTALL_DIR})
else()
  # GNUInstallDirs would name the folder after the project, "Quiltwork".
  set(CMAKE_INSTALL_DOCDIR share/doc/quiltwork CACHE PATH "Documentation (DOCDIR)")
  include(GNUInstallDirs)
  set(program_dir ${CMAKE_INSTALL_LIBEXECDIR}/quiltwork)
  set(data_dir ${CMAKE_INSTALL_DATADIR}/quiltwork)
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS quiltwork quiltwork_inline RUNTIME DESTINATION ${program_dir})
# A GLFW or GLEW from outside the system's folders stays on the programs'
# run path when they are installed, and they are linked that way from the
# start: otherwise CMake pads the build tree's run path for the rewrite at
# install with an empty entry, which stands for the working directory.
set_target_properties(quiltwork quiltwork_inline PROPERTIES
  BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH_USE_LINK_PATH ON)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${data_dir}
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
install(FILES ${readme} ${license} DESTINATION ${doc_dir})

if(NOT WIN32)
  add_subdirectory(desktop/linux)
endif()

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
