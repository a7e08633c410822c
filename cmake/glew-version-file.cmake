# Included into GLEW's own build by scripts/windows-build.sh (as
# CMAKE_PROJECT_glew_INCLUDE). GLEW installs glew-config.cmake without a
# version file; CMake's FindGLEW then turns the config down whenever a
# version is asked for, and on Windows falls back to looking for .lib and
# .dll.a files only, never a MinGW .a. So install one beside the config.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/glew-config-version.cmake
  VERSION ${QUILTWORK_GLEW_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/glew-config-version.cmake DESTINATION lib/cmake/glew)
