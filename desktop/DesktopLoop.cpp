// The desktop's frame loop: it waits for window-system events and draws a
// frame only after one that asks for it.
#include "DemoLoop.h"

#include "FileWatcher.h"
#include "windows/ConsolePause.h"

#include <cstdio>
#include <string>
#include <vector>

// What the loop keeps for the whole run.
static struct {
    GLFWwindow* window = nullptr;
    // Set by every callback that reports something a user did or a request
    // of the window system to redraw; the frame loop draws only when it is
    // set. Waking up is not enough: on Wayland the compositor's replies to
    // each frame (frame callbacks, buffer releases) wake glfwWaitEvents too,
    // and a frame drawn for each of them brings the next.
    bool frameWanted = true;
    // The context's first viewport is the size of the drawable the driver
    // made for it. Mesa keeps a Wayland window's drawable at the size it
    // was created with until the first swap, even when the compositor has
    // sized the window before anything was drawn: then the first frame
    // lands in a buffer of the old size, and is drawn again after its swap.
    bool redrawAfterFirstSwap = false;
} state;

static void WantFrame()
{
    state.frameWanted = true;
}

// Where a live move or resize holds glfwWaitEvents (Windows, macOS), the
// window system asks for its picture through the refresh callback, which
// must then draw it there. Elsewhere the loop draws after the wait, so that
// one wait that brings several refreshes gives one frame.
#if defined(_WIN32) || defined(__APPLE__)
static void OnWindowRefresh(GLFWwindow* window)
{
    DrawFrame(window);
    state.frameWanted = false;
}
#else
static void OnWindowRefresh(GLFWwindow* /*window*/)
{
    state.frameWanted = true;
}
#endif

static void GetContextVersion(GLFWwindow* window, int* major, int* minor)
{
    *major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
    *minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
}

// The window is first made with GLFW's defaults. Some drivers then give an
// older compatibility context; only in that case ask explicitly for 3.3 core.
// The first context's version is left in *major and *minor (0 when not even
// the first window could be made).
static GLFWwindow* CreateDemoWindow(const char* title, int* major, int* minor)
{
    GLFWwindow* window = glfwCreateWindow(WindowWidth, WindowHeight, title, nullptr, nullptr);
    if (!window) {
        return nullptr;
    }
    GetContextVersion(window, major, minor);
    if (*major > 3 || (*major == 3 && *minor >= 3)) {
        return window;
    }
    glfwDestroyWindow(window);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    return glfwCreateWindow(WindowWidth, WindowHeight, title, nullptr, nullptr);
}

// GLEW clears a version flag when one of that version's entry points failed
// to load, but it files a few of the calls the demo makes under extensions
// (vertex arrays, mipmaps, base-vertex draws), so those are checked by name.
static bool EntryPointsLoaded()
{
    return GLEW_VERSION_1_3 && GLEW_VERSION_1_5 && GLEW_VERSION_2_0 && GLEW_VERSION_3_3
        && glGenVertexArrays && glBindVertexArray && glGenerateMipmap && glDrawElementsBaseVertex;
}

// Names GLEW's own reason when glewInit failed too.
static void ReportMissingEntryPoints(GLFWwindow* window, GLenum glewStatus)
{
    int major = 0;
    int minor = 0;
    GetContextVersion(window, &major, &minor);
    bool glewFailed = glewStatus != GLEW_OK;
    printf("OpenGL 3.3 is required, but its entry points could not be loaded "
           "(context version %d.%d%s%s).\n",
        major, minor, glewFailed ? "; GLEW: " : "",
        glewFailed ? reinterpret_cast<const char*>(glewGetErrorString(glewStatus)) : "");
}

static void SetCallbacks(GLFWwindow* window)
{
    glfwSetFramebufferSizeCallback(window, OnFramebufferSize);
    glfwSetWindowRefreshCallback(window, OnWindowRefresh);
    SetInputCallbacks(window, WantFrame);
}

// Runs on the main thread, where the context is, after the watcher has
// woken the frame loop.
static void ReloadSavedFiles(FileWatcher& watcher)
{
    std::string why;
    if (watcher.TakeEnd(why)) {
        fprintf(stderr,
            "Stopped watching the working directory (%s): saved files are no longer reloaded.\n",
            why.c_str());
    }
    for (const std::string& name : watcher.TakeSaved()) {
        if (ReloadFile(name)) {
            state.frameWanted = true;
        }
    }
}

// The exit status of a start that failed, once its message can be read.
static int EndFailedStart()
{
    glfwTerminate();
    WaitForEnterIfConsoleClosesOnExit();
    return -1;
}

int RunDemo(const DemoProgram& program)
{
    KeepProgram(program);

    // Both streams unbuffered, so that the console lines keep the order of
    // the calls when both go to one file. C says standard error is not
    // fully buffered, but Wine's runtime buffers it when it goes to a file;
    // line buffering would do on most runtimes, but Microsoft's treats
    // _IOLBF as full buffering.
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);

    glfwSetErrorCallback(OnGlfwError);
    glfwInit();

    int major = 0;
    int minor = 0;
    state.window = CreateDemoWindow(program.title, &major, &minor);
    if (!state.window) {
        if (major == 0) {
            printf("Failed to create GLFW window!\n");
        } else {
            printf("OpenGL 3.3 is required, but the driver offers only %d.%d.\n", major, minor);
        }
        return EndFailedStart();
    }
    glfwMakeContextCurrent(state.window);
    // Everything past OpenGL 1.1 goes through GLEW's pointers: stop before
    // one of them is called if they could not be loaded. glewInit's result
    // alone does not decide: a GLEW built for GLX fails on an EGL context
    // (Wayland) after it has loaded every OpenGL entry point.
    GLenum glewStatus = glewInit();
    if (!EntryPointsLoaded()) {
        ReportMissingEntryPoints(state.window, glewStatus);
        return EndFailedStart();
    }
    PrintDriverInfo(reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
        reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));

    SetCallbacks(state.window);
    // The framebuffer need not be WindowWidth by WindowHeight by now: a
    // Retina screen doubles it, and a compositor may have sized the window
    // already.
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(state.window, &width, &height);
    GLint drawable[4] = {};
    glGetIntegerv(GL_VIEWPORT, drawable);
    state.redrawAfterFirstSwap = drawable[2] != width || drawable[3] != height;

    // Watching starts before the files are read, so that no save made
    // after they were read goes unseen. Its thread only wakes the frame
    // loop, which is allowed from any thread; the reloading is done here.
    FileWatcher watcher(".", ProgramFiles(), glfwPostEmptyEvent);
    std::string why;
    if (!watcher.Start(why)) {
        fprintf(stderr, "Cannot watch the working directory (%s): saved files are not reloaded.\n",
            why.c_str());
    }

    StartScene(width, height);

    while (!glfwWindowShouldClose(state.window)) {
        if (state.frameWanted) {
            state.frameWanted = false;
            DrawFrame(state.window);
            if (state.redrawAfterFirstSwap) {
                state.redrawAfterFirstSwap = false;
                state.frameWanted = true;
                glfwPostEmptyEvent(); // the wait below returns at once
            }
        }
        glfwWaitEvents();
        ReloadSavedFiles(watcher);
    }
    // Its thread may post events until it has been joined.
    watcher.Stop();
    glfwTerminate();
    return 0;
}
