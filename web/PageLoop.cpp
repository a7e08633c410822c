// The page's loop: the start-up, callbacks and frame of demo/ on a page's
// canvas, with the page's own way of waiting for events.
#include "DemoLoop.h"

#include "WebGl.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

// Everything the page's loop keeps while the page is open.
static struct {
    GLFWwindow* window = nullptr;

    // The size of the canvas's drawing buffer in device pixels: its size
    // on the page times the device pixel ratio.
    int bufferWidth = WindowWidth;
    int bufferHeight = WindowHeight;

    // A browser has no loop to wait in: main returns to it, and every
    // event asks for one animation frame. Events that come before the next
    // display refresh share that frame.
    bool framePending = false;
    bool contextLost = false;
    bool ended = false;

    // Files that came while the context was lost, taken once it is back.
    std::vector<std::string> waitingFiles;
    // The file being read when the context was lost: a build that takes
    // the browser too long is the usual cause.
    std::string lostWhileReading;
    bool lostWhileRestoring = false;
} state;

// What the page does, in page_library.js: its console, its events, the
// canvas's buffer and the block file's editor.
extern "C" {
void ListenToPage();
// The real renderer's name where the browser masks it, or null; the caller
// frees it.
char* UnmaskedRendererName();
void SetRebuilding(bool rebuilding);
void SetCanvasBufferSize(int width, int height);
void ShowBlockFile(const char* name, const char* path);
void ListenToEditor();
void ShowExitStatus(int status);
}

static void EndProgram(int status)
{
    state.ended = true;
    fflush(stdout);
    fflush(stderr);
    ShowExitStatus(status);
}

static EM_BOOL OnAnimationFrame(double /*time*/, void* /*userData*/)
{
    state.framePending = false;
    if (state.ended || state.contextLost) {
        return EM_FALSE;
    }
    if (glfwWindowShouldClose(state.window)) {
        // As the desktop's frame loop ends: glfwTerminate takes the canvas's
        // picture and its context with it.
        glfwTerminate();
        EndProgram(0);
        return EM_FALSE;
    }
    DrawFrame(state.window);
    return EM_FALSE; // the browser shows the frame once this returns
}

static void RequestFrame()
{
    if (!state.framePending && !state.ended) {
        state.framePending = true;
        emscripten_request_animation_frame(OnAnimationFrame, nullptr);
    }
}

// The real renderer's name where the browser masks it.
static void PrintWebDriverInfo()
{
    char* unmasked = UnmaskedRendererName();
    // No GLEW here: the entry points are Emscripten's calls into WebGL 2.
    char loader[64];
    snprintf(loader, sizeof loader, "none (WebGL 2 from Emscripten %d.%d.%d)", __EMSCRIPTEN_major__,
        __EMSCRIPTEN_minor__, __EMSCRIPTEN_tiny__);
    PrintDriverInfo(
        unmasked ? unmasked : reinterpret_cast<const char*>(glGetString(GL_RENDERER)), loader);
    free(unmasked);
}

// Emscripten's file system keeps a file that a rename replaces, in its
// table of names, for as long as the page is open: the old one is removed
// first.
static void MoveFile(const char* from, const std::string& to)
{
    std::remove(to.c_str());
    std::rename(from, to.c_str());
}

static bool IsProgramFile(const std::string& name)
{
    const std::vector<std::string> files = ProgramFiles();
    return std::find(files.begin(), files.end(), name) != files.end();
}

// "A, B, C and D": the files that the program reads.
static std::string ProgramFileNames()
{
    const std::vector<std::string> names = ProgramFiles();
    std::string list = names[0];
    for (size_t i = 1; i < names.size(); ++i) {
        list += (i + 1 < names.size() ? ", " : " and ") + names[i];
    }
    return list;
}

static std::string FileName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A browser names a second download of a file "Name(1).ext" or
// "Name (1).ext": such a copy of a program's file is taken as that file.
static std::string CopiedFile(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    const size_t open = stem.rfind('(');
    if (open == std::string::npos || open == 0 || stem.back() != ')' || open + 2 == stem.size()) {
        return name;
    }
    for (size_t i = open + 1; i + 1 < stem.size(); ++i) {
        if (stem[i] < '0' || stem[i] > '9') {
            return name;
        }
    }
    const size_t end = stem[open - 1] == ' ' ? open - 1 : open;
    const std::string copied = stem.substr(0, end) + extension;
    return IsProgramFile(copied) ? copied : name;
}

static bool ContextLostNow()
{
    return emscripten_is_webgl_context_lost(emscripten_webgl_get_current_context());
}

// A file dropped on the page or chosen with its button takes the place of
// the program's file of that name, which is then reloaded as a saved one
// is on the desktop. The one it replaces is kept until the new one has
// been used: a file that cannot be used leaves the old one in its place,
// so that a restored context is built from what was drawn before.
static void TakeFile(const char* path, const std::string& name)
{
    if (state.ended) {
        fprintf(stderr, "%s was not read: %s has ended. Reload the page to start it again.\n",
            FileName(path).c_str(), KeptProgram().title);
        std::remove(path);
        return;
    }
    if (!IsProgramFile(name)) {
        fprintf(stderr, "%s was not read: the program reads only %s.\n", name.c_str(),
            ProgramFileNames().c_str());
        std::remove(path);
        return;
    }
    if (state.contextLost) {
        for (const std::string& waiting : state.waitingFiles) {
            if (waiting == path) {
                return; // a newer copy of the same file: it is already waiting
            }
        }
        state.waitingFiles.push_back(path);
        return;
    }
    const std::string previous = "/.previous_" + name;
    MoveFile(name.c_str(), previous);
    MoveFile(path, name);
    const bool reloaded = ReloadFile(name);
    if (ContextLostNow()) {
        // Lost while it was read: a restore is built from what was shown
        // before, not from what may lose the context again.
        state.lostWhileReading = name;
        MoveFile(previous.c_str(), name);
    } else if (reloaded) {
        std::remove(previous.c_str());
        RequestFrame();
    } else {
        if (!KeptProgram().blockFile || name != KeptProgram().blockFile) {
            fprintf(stderr, "%s was not reloaded: its square keeps the picture it had.\n",
                name.c_str());
        }
        MoveFile(previous.c_str(), name); // or none, where there was none
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebOnFileChosen(const char* path)
{
    const std::string given = FileName(path);
    const std::string name = CopiedFile(given);
    if (!state.ended && name != given) {
        printf("%s is taken as %s, the file it copies.\n", given.c_str(), name.c_str());
    }
    // A block file from outside replaces the editor's text, whether it
    // builds or not: it is what the visitor gave.
    const char* blockFile = KeptProgram().blockFile;
    if (!state.ended && blockFile && name == blockFile) {
        ShowBlockFile(blockFile, path);
    }
    TakeFile(path, name);
}

// The editor's text once the typing pauses, as a file of the block file's
// name, taken as a dropped one is: reloaded with the same messages and,
// when it does not build, the same shaders kept.
extern "C" EMSCRIPTEN_KEEPALIVE void WebOnBlockFileEdited(const char* text, int length)
{
    const char* blockFile = KeptProgram().blockFile;
    if (!blockFile || length < 0) {
        return;
    }
    mkdir("/.editor", 0777);
    const std::string path = std::string("/.editor/") + blockFile;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        return;
    }
    const bool written
        = fwrite(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    if (fclose(file) == 0 && written) {
        TakeFile(path.c_str(), blockFile);
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebOnCanvasSize(int width, int height)
{
    if (state.ended || (width == state.bufferWidth && height == state.bufferHeight)) {
        return;
    }
    state.bufferWidth = width;
    state.bufferHeight = height;
    SetCanvasBufferSize(width, height);
    if (!state.contextLost) {
        OnFramebufferSize(state.window, width, height);
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebOnContextLost()
{
    state.contextLost = true;
    if (state.ended) {
        return;
    }
    if (state.lostWhileRestoring) {
        fprintf(stderr,
            "The WebGL context was lost again while the scene was made again, the likely "
            "cause. The picture comes back when the browser restores the context.\n");
    } else if (!state.lostWhileReading.empty()) {
        fprintf(stderr,
            "The WebGL context was lost during the reload of %s, the likely cause. The "
            "picture comes back when the browser restores the context.\n",
            state.lostWhileReading.c_str());
    } else {
        fprintf(stderr,
            "The WebGL context was lost. The picture comes back when the browser restores "
            "it.\n");
    }
}

// Every object of the lost context is gone and the new one starts from
// OpenGL's initial state: the scene is made again as at start-up, from the
// files it last drew, and then takes the files that came meanwhile.
extern "C" EMSCRIPTEN_KEEPALIVE void WebOnContextRestored()
{
    if (state.ended) {
        return;
    }
    state.contextLost = false;
    if (!state.lostWhileReading.empty()) {
        printf("The WebGL context is back: the scene is made again from the files last shown, "
               "not from the %s whose reload was running when it was lost.\n",
            state.lostWhileReading.c_str());
        state.lostWhileReading.clear();
    } else {
        printf("The WebGL context is back: the scene is made again from the files last "
               "shown.\n");
    }
    WebForgetContextObjects();
    SetRebuilding(true);
    StartScene(state.bufferWidth, state.bufferHeight);
    state.lostWhileRestoring = ContextLostNow();
    fflush(stdout);
    fflush(stderr);
    SetRebuilding(false);
    RequestFrame();
    std::vector<std::string> waiting;
    waiting.swap(state.waitingFiles);
    for (const std::string& path : waiting) {
        TakeFile(path.c_str(), CopiedFile(FileName(path.c_str())));
    }
}

// The page starts with the files embedded in it, and takes new ones that
// are dropped on it or chosen with its button.
int RunDemo(const DemoProgram& program)
{
    KeepProgram(program);
    // Standard output unbuffered: each line reaches the page as soon as it is ended.
    setvbuf(stdout, nullptr, _IONBF, 0);

    glfwSetErrorCallback(OnGlfwError);
    glfwInit();
    WebKeepFirstGlError();
    state.window = WebHasWebGl()
        ? glfwCreateWindow(WindowWidth, WindowHeight, program.title, nullptr, nullptr)
        : nullptr;
    if (!state.window) {
        printf("Failed to create GLFW window!\n");
        glfwTerminate();
        EndProgram(-1);
        return -1;
    }
    glfwMakeContextCurrent(state.window);
    PrintWebDriverInfo();

    SetInputCallbacks(state.window, RequestFrame);
    ListenToPage();

    // The editor first, so that it marks the lines that start-up's
    // messages name.
    if (program.blockFile) {
        ListenToEditor();
        ShowBlockFile(program.blockFile, program.blockFile);
    }
    StartScene(state.bufferWidth, state.bufferHeight);
    RequestFrame();
    return 0;
}
