// The page's side of the page loop (PageLoop.cpp), as functions that the
// C++ calls: its console and its events; web/page.html holds the rest.
// Only what Emscripten 3.1.6 and 3.1.69 both have is used: a runtime
// function from Emscripten's library is named in the function's __deps
// (stringToNewUTF8, where 3.1.69 no longer has allocateUTF8).
mergeInto(LibraryManager.library, {
  // Emscripten's GLFW listens for gamepads, which keeps Chromium polling
  // for them; the demo has no use for them.
  ListenToPage__deps: ["$GLFW", "$FS", "$stringToNewUTF8", "free"],
  ListenToPage: function() {
    window.removeEventListener("gamepadconnected", GLFW.onGamepadConnected, true);
    window.removeEventListener("gamepaddisconnected", GLFW.onGamepadDisconnected, true);

    // Emscripten's GLFW takes every key of the window, and keeps Tab from
    // moving the focus on. The program gets the keys typed while the
    // canvas has the focus, or nothing has; Tab is the page's.
    var canvas = Module["canvas"];
    [["keydown", GLFW.onKeydown], ["keypress", GLFW.onKeyPress], ["keyup", GLFW.onKeyup]].forEach(
        function(listener) {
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
      if (box)
        fit(box[0].inlineSize, box[0].blockSize);
      else
        fitToRatio();
    });
    try {
      observer.observe(canvas, {box: "device-pixel-content-box"});
    } catch (e) {
      observer.observe(canvas);
    }
    // Where the observer sees sizes on the page only, a new pixel ratio
    // comes as a change of the resolution media query.
    (function watchRatio() {
      matchMedia("(resolution: " + devicePixelRatio + "dppx)")
          .addEventListener("change", function() {
            fitToRatio();
            watchRatio();
          }, {once: true});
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
        taken = taken.then(function() { return file.arrayBuffer(); })
                    .then(function(data) {
                      FS.createPath("/", ".dropped_files");
                      var path = "/.dropped_files/" + file.name.split("/").join("_");
                      FS.writeFile(path, new Uint8Array(data));
                      var name = stringToNewUTF8(path);
                      _WebOnFileChosen(name);
                      _free(name);
                    })
                    .catch(function(error) {
                      // A folder, or a file gone or unreadable since it was chosen;
                      // the files after it are taken all the same.
                      Module["printErr"](file.name + " could not be read: " + error.message);
                    });
      });
    }
    // Only files are the page's: text dragged within the editor moves as
    // in any text area. Elsewhere a drop of text or a link does nothing,
    // rather than take the visitor to another page.
    function isText(event) {
      var types = event.dataTransfer ? Array.from(event.dataTransfer.types) : [];
      return types.indexOf("Files") < 0 && /^(TEXTAREA|INPUT)$/.test(event.target.tagName);
    }
    document.addEventListener("dragover", function(event) {
      if (!isText(event))
        event.preventDefault();
    });
    document.addEventListener("drop", function(event) {
      if (isText(event))
        return;
      event.preventDefault();
      take(Array.from(event.dataTransfer.files));
    });
    var chooser = document.getElementById("file-chooser");
    if (!chooser)
      return;
    chooser.addEventListener("change", function() {
      var files = Array.from(chooser.files);
      chooser.value = ""; // choosing the same file again is news too
      take(files);
    });
  },

  // Chromium and WebKit mask the name as "WebKit WebGL"; Firefox gives the
  // real one and warns that the extension is deprecated.
  UnmaskedRendererName__deps: ["$GL", "$stringToNewUTF8"],
  UnmaskedRendererName: function() {
    if (GLctx.getParameter(GLctx.RENDERER) != "WebKit WebGL")
      return 0;
    var info = GLctx.getExtension("WEBGL_debug_renderer_info");
    var name = info && GLctx.getParameter(info.UNMASKED_RENDERER_WEBGL);
    return name ? stringToNewUTF8(name) : 0;
  },

  // Lines that a rebuild after a lost context prints again are not shown again.
  SetRebuilding: function(rebuilding) { Module["rebuilding"] = rebuilding; },

  SetCanvasBufferSize: function(width, height) {
    Module["canvas"].width = width;
    Module["canvas"].height = height;
  },

  // The page's editor of the block file (quiltwork.html has one) shows the
  // file named name as the file at path has it: the one the program starts
  // with, and each one dropped or chosen. Its text comes back through
  // Module["rebuildBlockFile"].
  ShowBlockFile__deps: ["$FS"],
  ShowBlockFile: function(name, path) {
    if (!Module["onBlockFile"])
      return;
    var file = UTF8ToString(path);
    var bytes = FS.analyzePath(file).exists ? FS.readFile(file) : null;
    Module["onBlockFile"](UTF8ToString(name), bytes);
  },

  ListenToEditor__deps: ["malloc", "free"],
  ListenToEditor: function() {
    Module["rebuildBlockFile"] = function(bytes) {
      var text = _malloc(bytes.length);
      HEAPU8.set(bytes, text);
      _WebOnBlockFileEdited(text, bytes.length);
      _free(text);
    };
  },

  ShowExitStatus: function(status) { Module["onProgramEnd"](status); },
});
