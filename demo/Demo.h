#pragma once

#include "QuiltworkGl.h"

#include <GLFW/glfw3.h>

#include <string>

// What the desktop's frame loop (desktop/) and the browser's animation
// frames (web/) share: the GLFW callbacks, the driver report, the start-up
// of the scene, the reloading of a file and the frame itself. They differ
// only in how a frame is asked for, which each loop says.

// The window both loops make, in screen coordinates (on a page, the
// canvas's size in CSS pixels).
constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;

// Builds the scene's shader program once the context is current; returns
// its name or 0. At a start (reload false: the program's, or a page's
// after a lost context came back) it builds what it could read; after a
// save (reload true) a source that does not load whole gives 0, so that
// the old program stays.
using BuildProgramFn = GLuint (*)(bool reload);

// Asks the loop for a frame.
using FrameRequestFn = void (*)();

// Runs a whole program: start-up, frame loop, shut-down; each program's
// main calls it. The loop the program is built with defines it: the
// desktop's (desktop/DesktopLoop.cpp) or the page's (web/PageLoop.cpp). Returns
// the exit status: 0 after the loop, -1 when no usable window can be made
// (a page returns 0 once it is running, and shows the status at its end).
// While it runs on the desktop, a saved picture is shown again, and so are
// the shaders when blockFile (the file buildProgram reads them from, or
// null) is saved: buildProgram is then called again. A page calls
// buildProgram again when a lost context comes back.
int RunDemo(const char* title, BuildProgramFn buildProgram, const char* blockFile);

void OnGlfwError(int error, const char* description);
void OnFramebufferSize(GLFWwindow* window, int width, int height);
void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);

// Registers the key and pointer callbacks; each asks for a frame through
// requestFrame, as OnFramebufferSize does.
void SetInputCallbacks(GLFWwindow* window, FrameRequestFn requestFrame);

// The six lines that open the console: the renderer's name and the GL
// loader's version are the loop's to give.
void PrintDriverInfo(const char* renderer, const char* glewVersion);

// The scene's start-up, from the viewport to the first error report, with
// the framebuffer's size in pixels.
void StartScene(int width, int height, BuildProgramFn buildProgram);

// A new version of one of the program's files (the desktop's watcher saw
// it saved; on a page it was dropped or chosen): the block file's shaders
// replace the scene's when they build, a picture its square's when it
// reads. Says which, or why not; true when there is something new to draw.
// Other names change nothing.
bool ReloadFile(const std::string& name, const char* blockFile, BuildProgramFn buildProgram);

// One frame: clear, the four squares, the error report, the swap.
void DrawFrame(GLFWwindow* window);
