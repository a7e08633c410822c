// Stops a page's build when its script would die on its first call: a name
// that the page's own script files (the --js-library files) use and that the
// linked script leaves undefined. Emscripten links such a script without a
// word (a runtime function that this Emscripten no longer has, a C function
// that is not exported), and the page then throws a ReferenceError in the
// browser before its first frame, with a black canvas and nothing printed.
//
//   node check_page_script.js SCRIPT LIBRARY.js...
//
// Exits 1, naming each such name, or 0.
"use strict";

const fs = require("fs");
const path = require("path");

// acorn-globals comes with the acorn that Emscripten runs (NODE_PATH, as
// for emcc: on Debian, /usr/share/nodejs).
let findGlobals;
try {
  findGlobals = require("acorn-globals");
} catch (error) {
  console.log("check_page_script: left out (no acorn-globals for node here)");
  process.exit(0);
}

// What a browser itself defines, of what the page's script files use (a
// script file that starts using another of the browser's names adds it
// here). JavaScript's own globals are those that node has too.
const browserNames = new Set([
  "window", "document", "devicePixelRatio", "matchMedia", "ResizeObserver", "WebGLRenderingContext"
]);

function freeNames(file) {
  const text = fs.readFileSync(file, "utf8");
  return new Set(
      findGlobals(text, {ecmaVersion: "latest"}).map(function(name) { return name.name; }));
}

const [script, ...libraries] = process.argv.slice(2);
if (!script || libraries.length == 0) {
  console.error("usage: check_page_script.js SCRIPT LIBRARY.js...");
  process.exit(2);
}
const undefinedInScript = freeNames(script);
let failed = false;
for (const library of libraries) {
  for (const name of freeNames(library)) {
    if (undefinedInScript.has(name) && !browserNames.has(name) && !(name in global)) {
      console.error(
          path.basename(script) + ": " + path.basename(library) + " uses " + name +
          ", which the linked script does not define (a function this Emscripten" +
          " lacks, or one missing from the function's __deps)");
      failed = true;
    }
  }
}
process.exit(failed ? 1 : 0);
