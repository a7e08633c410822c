#pragma once

#include "QuiltworkGl.h"

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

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

// What a program is, which its main hands over once (DemoLoop.h) and the
// shared code keeps for the run.
struct DemoProgram {
    const char* title; // the window's
    BuildProgramFn buildProgram;
    // The file that buildProgram reads the shaders from, or null: when it is
    // saved (dropped or chosen on a page), buildProgram is called again.
    const char* blockFile;
};

// Keeps the program's description for the calls below; the loop's first
// step.
void KeepProgram(const DemoProgram& program);
const DemoProgram& KeptProgram();

// The files the program reads from its working directory: the block file,
// if it has one, then the squares' pictures.
std::vector<std::string> ProgramFiles();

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
// the framebuffer's size in pixels and the kept program's shaders.
void StartScene(int width, int height);

// A new version of one of the program's files (the desktop's watcher saw
// it saved; on a page it was dropped or chosen): the block file's shaders
// replace the scene's when they build, a picture its square's when it
// reads. Says which, or why not; true when there is something new to draw.
// Other names change nothing.
bool ReloadFile(const std::string& name);

// One frame: clear, the four squares, the error report, the swap.
void DrawFrame(GLFWwindow* window);
