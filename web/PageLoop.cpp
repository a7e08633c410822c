// The page's loop: the start-up, callbacks and frame of demo/ on a page's
// canvas, with the page's own way of waiting for events.
#include "Demo.h"
#include "Scene.h"

#include "WebGl.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Everything the page's loop keeps while the page is open.
static struct {
    GLFWwindow* window = nullptr;
    BuildProgramFn buildSceneProgram = nullptr;
    const char* blockFileName = nullptr;

    // The size of the canvas's drawing buffer in device pixels: its size
    // on the page times the device pixel ratio.
    int bufferWidth = 800;
    int bufferHeight = 600;

    // A browser has no loop to wait in: main returns to it, and every
    // event asks for one animation frame. Events that come before the next
    // display refresh share that frame.
    bool framePending = false;
    bool contextLost = false;
    bool ended = false;

    // Files that came while the context was lost, taken once it is back.
    std::vector<std::string> waitingFiles;
} state;

// What the page does: its console and its events (web/page.html holds the
// rest). Emscripten's GLFW listens for gamepads, which keeps Chromium
// polling for them; the demo has no use for them.
// clang-format off
EM_JS(void, ListenToPage, (), {
    window.removeEventListener("gamepadconnected", GLFW.onGamepadConnected, true);
    window.removeEventListener("gamepaddisconnected", GLFW.onGamepadDisconnected, true);

    // Emscripten's GLFW takes every key of the window, and keeps Tab from
    // moving the focus on. The program gets the keys typed while the
    // canvas has the focus, or nothing has; Tab is the page's.
    var canvas = Module["canvas"];
    [["keydown", GLFW.onKeydown], ["keypress", GLFW.onKeyPress], ["keyup", GLFW.onKeyup]]
        .forEach(function(listener) {
            window.removeEventListener(listener[0], listener[1], true);
            window.addEventListener(listener[0], function(event) {
                var focus = document.activeElement;
                if ((!focus || focus == canvas || focus == document.body) && event.key != "Tab")
                    listener[1](event);
            }, true);
        });
    // A key held down as the focus leaves the canvas is let go there.
    canvas.addEventListener("blur", function() { GLFW.onBlur(); });

    canvas.addEventListener("webglcontextlost", function(event) {
        event.preventDefault(); // without it the context never comes back
        _WebOnContextLost();
    });
    canvas.addEventListener("webglcontextrestored", function() { _WebOnContextRestored(); });

    function fit(width, height) { _WebOnCanvasSize(width, height); }
    function fitToRatio() {
        var box = canvas.getBoundingClientRect();
        fit(Math.round(box.width * devicePixelRatio), Math.round(box.height * devicePixelRatio));
    }
    fitToRatio();
    // The exact size in device pixels where the browser gives it; a change
    // of the pixel ratio changes it too.
    var observer = new ResizeObserver(function(entries) {
        var box = entries[0].devicePixelContentBoxSize;
        if (box) fit(box[0].inlineSize, box[0].blockSize); else fitToRatio();
    });
    try {
        observer.observe(canvas, {box: "device-pixel-content-box"});
    } catch (e) {
        observer.observe(canvas);
    }
    // Where the observer sees sizes on the page only, a new pixel ratio
    // comes as a change of the resolution media query.
    (function watchRatio() {
        matchMedia("(resolution: " + devicePixelRatio + "dppx)").addEventListener(
            "change", function() { fitToRatio(); watchRatio(); }, {once: true});
    })();

    // Files dropped anywhere on the page or chosen with its button: one
    // after the other, in order, each written where the program takes it
    // from. (Emscripten's GLFW takes drops on the canvas alone, and the
    // browser opens a file dropped anywhere else in place of the page.)
    canvas.removeEventListener("drop", GLFW.onDrop, true);
    canvas.removeEventListener("dragover", GLFW.onDragover, true);
    var taken = Promise.resolve();
    function take(files) {
        files.forEach(function(file) {
            taken = taken.then(function() { return file.arrayBuffer(); }).then(function(data) {
                FS.createPath("/", ".dropped_files");
                var path = "/.dropped_files/" + file.name.split("/").join("_");
                FS.writeFile(path, new Uint8Array(data));
                var name = allocateUTF8(path);
                _WebOnFileChosen(name);
                _free(name);
            });
        });
    }
    document.addEventListener("dragover", function(event) { event.preventDefault(); });
    document.addEventListener("drop", function(event) {
        event.preventDefault();
        take(Array.from(event.dataTransfer.files));
    });
    var chooser = document.getElementById("file-chooser");
    if (!chooser) return;
    chooser.addEventListener("change", function() {
        var files = Array.from(chooser.files);
        chooser.value = ""; // choosing the same file again is news too
        take(files);
    });
});

// Chromium and WebKit mask the name as "WebKit WebGL"; Firefox gives the
// real one and warns that the extension is deprecated.
EM_JS(char*, UnmaskedRendererName, (), {
    if (GLctx.getParameter(GLctx.RENDERER) != "WebKit WebGL") return 0;
    var info = GLctx.getExtension("WEBGL_debug_renderer_info");
    var name = info && GLctx.getParameter(info.UNMASKED_RENDERER_WEBGL);
    return name ? allocateUTF8(name) : 0;
});

// Lines that a rebuild after a lost context prints again are not shown again.
EM_JS(void, SetRebuilding, (bool rebuilding), {
    Module["rebuilding"] = rebuilding;
});

EM_JS(void, SetCanvasBufferSize, (int width, int height), {
    Module["canvas"].width = width;
    Module["canvas"].height = height;
});

EM_JS(void, ShowExitStatus, (int status), {
    Module["onProgramEnd"](status);
});
// clang-format on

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
    if (state.blockFileName && name == state.blockFileName) {
        return true;
    }
    for (int k = 0; k < 4; ++k) {
        if (name == SquarePictureFile(k)) {
            return true;
        }
    }
    return false;
}

// "A, B, C and D": the files that the program reads.
static std::string ProgramFileNames()
{
    std::vector<std::string> names;
    if (state.blockFileName) {
        names.push_back(state.blockFileName);
    }
    for (int k = 0; k < 4; ++k) {
        names.push_back(SquarePictureFile(k));
    }
    std::string list = names[0];
    for (size_t i = 1; i < names.size(); ++i) {
        list += (i + 1 < names.size() ? ", " : " and ") + names[i];
    }
    return list;
}

// A file dropped on the page or chosen with its button takes the place of
// the program's file of that name, which is then reloaded as a saved one
// is on the desktop. The one it replaces is kept until the new one has
// been used: a file that cannot be used leaves the old one in its place,
// so that a restored context is built from what was drawn before.
static void TakeFile(const char* path)
{
    const char* slash = strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    if (state.ended) {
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
    if (ReloadFile(name, state.blockFileName, state.buildSceneProgram)) {
        std::remove(previous.c_str());
        RequestFrame();
    } else {
        std::remove(name.c_str());
        MoveFile(previous.c_str(), name);
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebOnFileChosen(const char* path)
{
    TakeFile(path);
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
    WebForgetContextObjects();
    SetRebuilding(true);
    StartScene(state.bufferWidth, state.bufferHeight, state.buildSceneProgram);
    fflush(stdout);
    fflush(stderr);
    SetRebuilding(false);
    RequestFrame();
    std::vector<std::string> waiting;
    waiting.swap(state.waitingFiles);
    for (const std::string& path : waiting) {
        TakeFile(path.c_str());
    }
}

// The page starts with the files embedded in it, and takes new ones that
// are dropped on it or chosen with its button.
int RunDemo(const char* title, BuildProgramFn buildProgram, const char* blockFile)
{
    // As on the desktop: each line reaches the page as soon as it is ended.
    setvbuf(stdout, nullptr, _IONBF, 0);
    state.buildSceneProgram = buildProgram;
    state.blockFileName = blockFile;

    glfwSetErrorCallback(OnGlfwError);
    glfwInit();
    WebKeepFirstGlError();
    state.window = WebHasWebGl() ? glfwCreateWindow(800, 600, title, nullptr, nullptr) : nullptr;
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

    StartScene(state.bufferWidth, state.bufferHeight, state.buildSceneProgram);
    RequestFrame();
    return 0;
}
