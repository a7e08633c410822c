// The script half of the WebGL layer (WebGl.cpp): Emscripten's record of
// WebGL's errors, made to answer as a desktop driver's glGetError does.
mergeInto(LibraryManager.library, {
  // An error of OpenGL's kind, kept where glGetError finds it.
  WebRecordGlError__deps: ["$GL"],
  WebRecordGlError: function(code) { GL.recordError(code); },

  // Whether the browser has WebGL at all.
  WebHasWebGl: function() { return typeof WebGLRenderingContext != "undefined"; },

  // An error that Emscripten records comes after any that WebGL holds.
  WebKeepFirstGlError__deps: ["$GL"],
  WebKeepFirstGlError: function() {
    GL.recordError = function(code) {
      if (!GL.lastError)
        GL.lastError = GLctx.getError() || code;
    };
  },

  WebGetError__deps: ["$GL"],
  WebGetError: function() {
    var error = GL.lastError || GLctx.getError();
    GL.lastError = 0;
    if (error) {
      while (GLctx.getError()) {
        // the rest go: a desktop driver keeps only the first
      }
    }
    return error;
  },
});
