#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

// What the two programs share: the window, its callbacks and the frame
// loop. They differ in the title and in how the scene's shader program is
// built.

// The program the scene draws with; 0 until the shaders are built.
extern GLuint sceneProgram;

// Builds the scene's shader program once the context is current and the
// OpenGL 3.3 entry points are loaded; returns its name or 0. At start-up
// (reload false) it builds what it could read; after a save (reload true)
// a source that does not load whole gives 0, so that the old program stays.
using BuildProgramFn = GLuint (*)(bool reload);

// Runs a whole program: start-up, frame loop, shut-down. Returns the exit
// status: 0 after the loop, -1 when no usable window can be made. While it
// runs, a saved picture is shown again, and so are the shaders when
// blockFile (the file buildProgram reads them from, or null) is saved:
// buildProgram is then called again.
int RunDemo(const char* title, BuildProgramFn buildProgram, const char* blockFile);

void OnGlfwError(int error, const char* description);
void OnFramebufferSize(GLFWwindow* window, int width, int height);
void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
