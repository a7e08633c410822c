// The page's loop: the start-up, callbacks and frame of demo/ on a page's
// canvas, with the page's own way of waiting for events.
#include "Demo.h"

#include "WebGl.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

GLFWwindow* window = nullptr;
BuildProgramFn buildSceneProgram = nullptr;
const char* blockFileName = nullptr;

// The size of the canvas's drawing buffer in device pixels: its size on the
// page times the device pixel ratio.
int bufferWidth = 800;
int bufferHeight = 600;

// Where Emscripten's GLFW puts dropped files.
const char* const DroppedFolder = "/.glfw_dropped_files";

// A browser has no loop to wait in: main returns to it, and every event
// asks for one animation frame. Events that come before the next display
// refresh share that frame.
bool framePending = false;
bool contextLost = false;
bool ended = false;

} // namespace

// What the page does: its console and its events (web/page.html holds the
// rest). Emscripten's GLFW listens for gamepads, which keeps Chromium
// polling for them; the demo has no use for them.
// clang-format off
EM_JS(void, ListenToPage, (), {
    window.removeEventListener("gamepadconnected", GLFW.onGamepadConnected, true);
    window.removeEventListener("gamepaddisconnected", GLFW.onGamepadDisconnected, true);

    var canvas = Module["canvas"];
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

    // Files chosen with the page's button go where Emscripten's GLFW puts
    // dropped ones, and the same way on: one after the other, in order.
    var chooser = document.getElementById("file-chooser");
    if (!chooser) return;
    chooser.addEventListener("change", function() {
        var files = Array.from(chooser.files);
        chooser.value = ""; // choosing the same file again is news too
        files.reduce(function(done, file) {
            return done.then(function() { return file.arrayBuffer(); }).then(function(data) {
                FS.createPath("/", ".glfw_dropped_files");
                var path = "/.glfw_dropped_files/" + file.name.split("/").join("_");
                FS.writeFile(path, new Uint8Array(data));
                var name = allocateUTF8(path);
                _WebOnFileChosen(name);
                _free(name);
            });
        }, Promise.resolve());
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

// The page's editor of the block file (quiltwork.html has one) shows the
// file the program runs: the one it started with, and each one dropped or
// chosen. Its text comes back through Module["rebuildBlockFile"].
EM_JS(void, ShowBlockFile, (const char* name), {
    if (!Module["onBlockFile"]) return;
    var path = UTF8ToString(name);
    Module["onBlockFile"](path, FS.analyzePath(path).exists ? FS.readFile(path) : null);
});

EM_JS(void, ListenToEditor, (), {
    Module["rebuildBlockFile"] = function(bytes) {
        var text = _malloc(bytes.length);
        HEAPU8.set(bytes, text);
        _WebOnBlockFileEdited(text, bytes.length);
        _free(text);
    };
});

EM_JS(void, ShowExitStatus, (int status), {
    Module["onProgramEnd"](status);
});
// clang-format on

namespace {

void EndProgram(int status)
{
    ended = true;
    fflush(stdout);
    fflush(stderr);
    ShowExitStatus(status);
}

EM_BOOL OnAnimationFrame(double /*time*/, void* /*userData*/)
{
    framePending = false;
    if (ended || contextLost) {
        return EM_FALSE;
    }
    if (glfwWindowShouldClose(window)) {
        // As the desktop's frame loop ends: glfwTerminate takes the canvas's
        // picture and its context with it.
        glfwTerminate();
        EndProgram(0);
        return EM_FALSE;
    }
    DrawFrame(window);
    return EM_FALSE; // the browser shows the frame once this returns
}

void RequestFrame()
{
    if (!framePending && !ended) {
        framePending = true;
        emscripten_request_animation_frame(OnAnimationFrame, nullptr);
    }
}

// The real renderer's name where the browser masks it.
void PrintWebDriverInfo()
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

} // namespace

namespace {

// A file dropped on the canvas or chosen with the page's button, in the
// folder where Emscripten's GLFW puts dropped files: it takes the place of
// the program's file of that name, which is then reloaded as a saved one
// is on the desktop. Other files change nothing. A block file from outside
// replaces the editor's text; the editor's own (fromEditor) is that text.
void TakeFile(const char* path, bool fromEditor = false)
{
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (ended || std::rename(path, name) != 0) {
        return;
    }
    if (!fromEditor && blockFileName && strcmp(name, blockFileName) == 0) {
        ShowBlockFile(name);
    }
    if (contextLost) {
        return; // a restored context is built from the files as they are then
    }
    if (ReloadFile(name, blockFileName, buildSceneProgram)) {
        RequestFrame();
    }
}

void OnDrop(GLFWwindow* /*window*/, int count, const char** paths)
{
    for (int i = 0; i < count; ++i) {
        TakeFile(paths[i]);
    }
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void WebOnFileChosen(const char* path)
{
    TakeFile(path);
}

// The editor's text once the typing pauses: written where a dropped file
// is put and taken as one, so that it is reloaded with the same messages
// and, when it does not build, the same shaders kept.
extern "C" EMSCRIPTEN_KEEPALIVE void WebOnBlockFileEdited(const char* text, int length)
{
    if (!blockFileName || length < 0) {
        return;
    }
    mkdir(DroppedFolder, 0777); // there once a file has been dropped
    const std::string path = std::string(DroppedFolder) + "/" + blockFileName;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        return;
    }
    const bool written
        = fwrite(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    if (fclose(file) == 0 && written) {
        TakeFile(path.c_str(), true);
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebOnCanvasSize(int width, int height)
{
    if (ended || (width == bufferWidth && height == bufferHeight)) {
        return;
    }
    bufferWidth = width;
    bufferHeight = height;
    SetCanvasBufferSize(width, height);
    if (!contextLost) {
        OnFramebufferSize(window, width, height);
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebOnContextLost()
{
    contextLost = true;
}

// Every object of the lost context is gone and the new one starts from
// OpenGL's initial state: the scene is made again as at start-up.
extern "C" EMSCRIPTEN_KEEPALIVE void WebOnContextRestored()
{
    if (ended) {
        return;
    }
    contextLost = false;
    WebForgetContextObjects();
    SetRebuilding(true);
    StartScene(bufferWidth, bufferHeight, buildSceneProgram);
    fflush(stdout);
    fflush(stderr);
    SetRebuilding(false);
    RequestFrame();
}

// The page starts with the files embedded in it, and takes new ones that
// are dropped on it or chosen with its button.
int RunDemo(const char* title, BuildProgramFn buildProgram, const char* blockFile)
{
    // As on the desktop: each line reaches the page as soon as it is ended.
    setvbuf(stdout, nullptr, _IONBF, 0);
    buildSceneProgram = buildProgram;
    blockFileName = blockFile;

    glfwSetErrorCallback(OnGlfwError);
    glfwInit();
    WebKeepFirstGlError();
    window = WebHasWebGl() ? glfwCreateWindow(800, 600, title, nullptr, nullptr) : nullptr;
    if (!window) {
        printf("Failed to create GLFW window!\n");
        glfwTerminate();
        EndProgram(-1);
        return -1;
    }
    glfwMakeContextCurrent(window);
    PrintWebDriverInfo();

    SetInputCallbacks(window, RequestFrame);
    glfwSetDropCallback(window, OnDrop);
    ListenToPage();

    // The editor first, so that it marks the lines that start-up's
    // messages name.
    if (blockFileName) {
        ListenToEditor();
        ShowBlockFile(blockFileName);
    }
    StartScene(bufferWidth, bufferHeight, buildSceneProgram);
    RequestFrame();
    return 0;
}
