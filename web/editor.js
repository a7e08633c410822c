// The editor of the block file: the file the program runs, line for line,
// in a text area with a gutter of line numbers. A pause in the typing hands
// the text to the program, which reloads it as a dropped file; the lines
// that the loader's and the driver's messages name are marked in the gutter
// until a reload succeeds. The page's script (web/page_library.js) shows each
// block file it runs through Module.onBlockFile and takes the text back
// through Module.rebuildBlockFile.
(function() {
  var PAUSE_MS = 300; // a pause in the typing, not a slow keystroke
  var INDENT = "    ";

  var area, gutter, fileName = "";
  var lineCount = 1;
  var crlf = false; // the file's line ends, which a text area turns into "\n"
  var handedOver = null; // the text the program last got, or was shown
  var pauseTimer = 0;
  var marks = new Map(); // line number -> the message that names it
  var logLines = []; // line numbers of the compile log, relative to its block

  function build(container, name) {
    fileName = name;
    var bar = document.createElement("div");
    bar.className = "editor-bar";
    var title = document.createElement("span");
    title.className = "editor-name";
    title.textContent = name;
    var keys = document.createElement("span");
    keys.className = "editor-keys";
    keys.textContent = "Tab indents, Escape leaves the editor, Ctrl+S or \u2318S saves.";
    var save = document.createElement("button");
    save.type = "button";
    save.textContent = "Save";
    save.title = "Download the text as " + name;
    save.addEventListener("click", download);
    bar.append(title, keys, save);

    var body = document.createElement("div");
    body.className = "editor-body";
    gutter = document.createElement("div");
    gutter.className = "editor-gutter";
    gutter.setAttribute("aria-hidden", "true");
    area = document.createElement("textarea");
    area.className = "editor-text";
    area.setAttribute("aria-label", name);
    area.spellcheck = false;
    area.wrap = "off"; // a line of the file is a row, as its number says
    area.setAttribute("autocapitalize", "off");
    area.setAttribute("autocomplete", "off");
    area.setAttribute("autocorrect", "off");
    body.append(gutter, area);
    container.append(bar, body);

    area.addEventListener("input", function() {
      countLines();
      clearTimeout(pauseTimer);
      pauseTimer = setTimeout(handOver, PAUSE_MS);
    });
    area.addEventListener("scroll", drawGutter);
    area.addEventListener("keydown", onKey);
    new ResizeObserver(drawGutter).observe(area);
    // Saving is a page's key, wherever the focus is.
    document.addEventListener("keydown", function(event) {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() == "s") {
        event.preventDefault();
        download();
      }
    });
  }

  function onKey(event) {
    if (event.isComposing || event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key == "Tab") {
      event.preventDefault();
      indent(event.shiftKey);
    } else if (event.key == "Escape") {
      // Leaves the editor, not the program: Escape on the canvas ends that.
      event.preventDefault();
      area.blur();
      Module.canvas.focus();
    }
  }

  // Replaces the selection as typing does, so that undo takes it back.
  function insert(text) {
    if (!document.execCommand("insertText", false, text)) {
      area.setRangeText(text, area.selectionStart, area.selectionEnd, "end");
      area.dispatchEvent(new Event("input"));
    }
  }

  // Tab within a line puts in spaces; over several lines it indents each of
  // them, and Shift+Tab takes one step of indentation off.
  function indent(outdent) {
    var text = area.value, start = area.selectionStart, end = area.selectionEnd;
    if (!outdent && text.lastIndexOf("\n", end - 1) < start) {
      insert(INDENT);
      return;
    }
    var from = text.lastIndexOf("\n", start - 1) + 1;
    var lines = text.slice(from, end).split("\n").map(function(line) {
      if (outdent) return line.replace(/^( {1,4}|\t)/, "");
      return line ? INDENT + line : line;
    });
    var changed = lines.join("\n");
    if (changed == text.slice(from, end)) return;
    area.setSelectionRange(from, end);
    insert(changed);
    area.setSelectionRange(from, from + changed.length);
  }

  function countLines() {
    var count = 1;
    for (var i = area.value.indexOf("\n"); i >= 0; i = area.value.indexOf("\n", i + 1)) count++;
    if (count != lineCount) {
      lineCount = count;
      gutter.style.minWidth = String(count).length + "ch";
      drawGutter();
    }
  }

  // Only the rows in view are numbered: a long file costs no more to show.
  function drawGutter() {
    var style = getComputedStyle(area);
    var row = parseFloat(style.lineHeight);
    var top = parseFloat(style.paddingTop);
    var first = Math.max(0, Math.floor((area.scrollTop - top) / row));
    var last = Math.min(lineCount, Math.ceil((area.scrollTop + area.clientHeight) / row) + 1);
    var numbers = document.createDocumentFragment();
    for (var line = first + 1; line <= last; line++) {
      var number = document.createElement("div");
      number.textContent = line;
      if (marks.has(line)) {
        number.className = "marked";
        number.title = marks.get(line);
      }
      numbers.append(number);
    }
    var shown = document.createElement("div");
    shown.append(numbers);
    // Moved, not padded: the first row in view may be partly scrolled out.
    shown.style.transform = "translateY(" + (top + first * row - area.scrollTop) + "px)";
    gutter.replaceChildren(shown);
  }

  function text() {
    return crlf ? area.value.replace(/\n/g, "\r\n") : area.value;
  }

  function handOver() {
    clearTimeout(pauseTimer);
    var now = text();
    if (now == handedOver) return; // typed and taken back: nothing new to build
    handedOver = now;
    setMarks([]);
    Module.rebuildBlockFile(new TextEncoder().encode(now));
  }

  function download() {
    if (!area) return;
    var link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text()], {type: "application/octet-stream"}));
    link.download = fileName;
    document.body.append(link);
    link.click();
    link.remove();
    // A browser may start the download after this task: keep the data a while.
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
  }

  function setMarks(list) {
    marks = new Map(list);
    logLines = [];
    if (area) drawGutter();
  }

  function mark(line, message) {
    marks.set(line, marks.has(line) ? marks.get(line) + "\n" + message : message);
    drawGutter();
  }

  // The lines the messages name: the loader's line-number line names a
  // line of the file; a compile log names lines of its block, and the line
  // after it says where that block starts.
  function readLine(text, isError) {
    if (!area) return;
    var match;
    if (!isError) {
      if (text == "Reloaded " + fileName + ".") setMarks([]);
    } else if ((match = /^     Error on line (\d+) of (.*)\.$/.exec(text)) &&
               match[2] == fileName) {
      mark(Number(match[1]), text.trim());
    } else if ((match = /^(?:ERROR: \d+:(\d+):|\d+:(\d+)\(\d+\): error)/.exec(text))) {
      logLines.push([Number(match[1] || match[2]), text]);
    } else if ((match = /^    Line 1 of .* is line (\d+) of (.*)\.$/.exec(text)) &&
               match[2] == fileName) {
      var first = Number(match[1]);
      logLines.forEach(function(entry) { mark(first + entry[0] - 1, entry[1]); });
      logLines = [];
    }
  }

  Module.onBlockFile = function(name, bytes) {
    var container = document.getElementById("editor");
    if (!container) return;
    if (!area) build(container, name);
    clearTimeout(pauseTimer);
    // As the bytes are, a byte order mark too; what is not UTF-8 shows as U+FFFD.
    var shown = bytes ? new TextDecoder("utf-8", {ignoreBOM: true}).decode(bytes) : "";
    crlf = shown.indexOf("\r\n") >= 0;
    area.value = shown;
    handedOver = text();
    setMarks([]);
    countLines();
    drawGutter();
  };

  // A program that has ended takes no more text; what is there can still
  // be saved.
  var onProgramEnd = Module.onProgramEnd;
  Module.onProgramEnd = function(status) {
    onProgramEnd(status);
    if (area) area.readOnly = true;
  };

  ["print", "printErr"].forEach(function(stream) {
    var print = Module[stream];
    Module[stream] = function(text) {
      print(text);
      readLine(text, stream == "printErr");
    };
  });
})();
