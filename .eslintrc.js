// eslint's rules for the script files (scripts/clang-tidy.sh runs it):
// Debian's eslint 6.4, the same on Debian 12 and 13.
module.exports = {
  root: true,
  extends: "eslint:recommended",
  parserOptions: {ecmaVersion: 2020},
  env: {browser: true, es2020: true},
  rules: {
    "no-unused-vars": ["error", {args: "none"}],
    // The editor's patterns spell out the messages' indents as they are
    // printed.
    "no-regex-spaces": "off",
  },
  overrides: [
    {
      // What Emscripten's script gives the page's libraries and the
      // script put before it; check_page_script.js checks against the
      // linked script that each of them is there.
      files: ["*_library.js", "unpack_wasm.js", "editor.js"],
      globals: {
        mergeInto: "readonly",
        LibraryManager: "readonly",
        Module: "writable",
        GLFW: "readonly",
        FS: "readonly",
        GL: "readonly",
        GLctx: "readonly",
        HEAPU8: "readonly",
        UTF8ToString: "readonly",
        stringToNewUTF8: "readonly",
        _malloc: "readonly",
        _free: "readonly",
        err: "readonly",
        abort: "readonly",
        quiltworkWasm: "readonly",
        DecompressionStream: "readonly",
        // The C functions that the page's loop exports (PageLoop.cpp).
        _WebOnContextLost: "readonly",
        _WebOnContextRestored: "readonly",
        _WebOnCanvasSize: "readonly",
        _WebOnFileChosen: "readonly",
        _WebOnBlockFileEdited: "readonly",
      },
    },
    {
      files: ["check_page_script.js"],
      env: {browser: false, node: true},
    },
  ],
};
