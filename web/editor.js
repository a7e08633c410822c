// The editor of the block file: the file the program runs, line for line,
// in a text area with a gutter of line numbers. A pause in the typing hands
// the text to the program, which reloads it as a dropped file; the lines
// that the loader's and the driver's messages name are marked in the gutter,
// and listed as buttons under the text for those who use no mouse, until a
// reload succeeds. The visitor's text is kept in the page's storage, so
// that a reload, a closed tab or the end of the program loses nothing. The
// page's script (web/page_library.js) shows each block file it runs through
// Module.onBlockFile and takes the text back through Module.rebuildBlockFile.
(function() {
  var PAUSE_MS = 300; // a pause in the typing, not a slow keystroke
  var INDENT = "    ";

  var area, gutter, note, markList, fileName = "";
  var lineCount = 1;
  var crlf = false; // the file's line ends, which a text area turns into "\n"
  var handedOver = null; // the text the program last got, or was shown
  var pauseTimer = 0;
  var marks = new Map(); // line number -> the message that names it
  var logLines = []; // [line of its block, message] of the compile log
  var lastError = ""; // the loader's reason comes a line before its line number
  var pageFile = null; // the bytes of the page's own block file
  var loaded = {bytes: null, value: null}; // the file last shown, as it came
  var saved = ""; // the text as last loaded or saved: anything else is typing
  var tabMoves = false; // after Escape, Tab moves the focus on
  var replacedTyping = null; // {text, crlf} that a file from outside replaced

  function storageKey() {
    return "quiltwork.editor " + location.pathname + " " + fileName;
  }

  // Storage may be full or refused (a private window, a file:// page in
  // some browsers): the editor works on without it.
  function keep() {
    try {
      if (pageFile && area.value == decode(pageFile))
        localStorage.removeItem(storageKey());
      else
        localStorage.setItem(storageKey(), JSON.stringify({text: area.value, crlf: crlf}));
    } catch (e) {
      return; // not kept: the text stays in the editor
    }
  }

  function kept() {
    try {
      var item = JSON.parse(localStorage.getItem(storageKey()));
      return item && typeof item.text == "string" ? item : null;
    } catch (e) {
      return null;
    }
  }

  function decode(bytes) {
    // As the bytes are, a byte order mark too; what is not UTF-8 shows as U+FFFD.
    return new TextDecoder("utf-8", {ignoreBOM: true}).decode(bytes);
  }

  function build(container, name) {
    fileName = name;
    var bar = document.createElement("div");
    bar.className = "editor-bar";
    var title = document.createElement("span");
    title.className = "editor-name";
    title.textContent = name;
    var keys = document.createElement("span");
    keys.className = "editor-keys";
    // A touch screen has none of the keys: only what it has is named.
    var typed = document.createElement("span");
    typed.className = "for-keys";
    typed.textContent = "Tab indents; Escape, then Tab, moves on; Ctrl+S or \u2318S saves.";
    var touched = document.createElement("span");
    touched.className = "for-touch";
    touched.textContent = "Save downloads the text.";
    keys.append(typed, touched);
    var save = document.createElement("button");
    save.type = "button";
    save.textContent = "Save";
    save.title = "Download the text as " + name;
    save.addEventListener("click", download);
    bar.append(title, keys, save);

    note = document.createElement("div");
    note.className = "editor-note";
    note.setAttribute("role", "status");

    var body = document.createElement("div");
    body.className = "editor-body";
    gutter = document.createElement("div");
    gutter.className = "editor-gutter";
    // The numbers are the text area's rows; the marks' messages are in the
    // list under the text.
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

    markList = document.createElement("div");
    markList.className = "editor-marks";
    markList.setAttribute("role", "group");
    markList.setAttribute("aria-label", "Lines in error");
    markList.hidden = true;
    container.append(bar, note, body, markList);

    area.addEventListener("input", function() {
      countLines();
      clearTimeout(pauseTimer);
      pauseTimer = setTimeout(handOver, PAUSE_MS);
    });
    area.addEventListener("scroll", drawGutter);
    area.addEventListener("keydown", onKey);
    area.addEventListener("focus", function() { tabMoves = false; });
    new ResizeObserver(drawGutter).observe(area);
    // Saving is a page's key, wherever the focus is.
    document.addEventListener("keydown", function(event) {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() == "s") {
        event.preventDefault();
        download();
      }
    });
    // What has not been handed over yet is kept as the page goes.
    addEventListener("pagehide", keep);
  }

  function onKey(event) {
    if (event.isComposing || event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key == "Tab" && !tabMoves) {
      event.preventDefault();
      indent(event.shiftKey);
    } else if (event.key == "Escape") {
      // The next Tab is the page's, as in any other box of the page. The
      // focus stays here: Escape on the canvas ends the program.
      event.preventDefault();
      tabMoves = true;
    } else if (event.key != "Shift") {
      tabMoves = false;
    }
  }

  // A line under the bar: what the page did with the text, and a button
  // that takes it back where there is a way back.
  function say(text, label, action) {
    note.replaceChildren(text);
    if (label) {
      var button = document.createElement("button");
      button.type = "button";
      button.textContent = label;
      button.addEventListener("click", function() {
        say("");
        action();
      });
      note.append(" ", button);
    }
  }

  // Replaces the selection as typing does, so that undo takes it back.
  function insert(text) {
    if (!document.execCommand("insertText", false, text)) {
      area.setRangeText(text, area.selectionStart, area.selectionEnd, "end");
      area.dispatchEvent(new Event("input"));
    }
  }

  // The whole text replaced as an edit: undone by the editor's own undo,
  // built after the pause.
  function replaceText(value) {
    area.focus();
    area.select();
    insert(value);
    area.setSelectionRange(0, 0);
    area.scrollTop = 0;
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

  // The height of a row as the text area lays it out: a zoom can round
  // it off the style's (18 px at 110 % is 19.8 device pixels, laid out as
  // 19.797), which over a few thousand rows comes to half a row.
  function rowHeight(style) {
    var padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    if (area.scrollHeight > area.clientHeight + 1)
      return (area.scrollHeight - padding) / lineCount;
    return parseFloat(style.lineHeight);
  }

  // Only the rows in view are numbered: a long file costs no more to show.
  function drawGutter() {
    var style = getComputedStyle(area);
    var row = rowHeight(style);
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

  // One button for each marked line: it puts the caret on that line.
  function listMarks() {
    var buttons = Array.from(marks.keys()).sort(function(a, b) { return a - b; })
      .map(function(line) {
        var button = document.createElement("button");
        button.type = "button";
        button.textContent = "Line " + line;
        button.title = marks.get(line);
        button.setAttribute("aria-label", "Line " + line + ": " + marks.get(line));
        button.addEventListener("click", function() { goToLine(line); });
        return button;
      });
    markList.replaceChildren.apply(markList, buttons);
    markList.hidden = buttons.length == 0;
  }

  function goToLine(line) {
    var at = 0;
    for (var i = 1; i < line && at >= 0; i++) at = area.value.indexOf("\n", at) + 1;
    var end = area.value.indexOf("\n", at);
    area.focus();
    area.setSelectionRange(at, end < 0 ? area.value.length : end);
    var row = rowHeight(getComputedStyle(area));
    area.scrollTop = Math.max(0, (line - 1) * row - area.clientHeight / 2);
  }

  function text() {
    return crlf ? area.value.replace(/\n/g, "\r\n") : area.value;
  }

  function handOver() {
    clearTimeout(pauseTimer);
    keep();
    var now = text();
    if (now == handedOver) return; // typed and taken back: nothing new to build
    handedOver = now;
    setMarks([]);
    Module.rebuildBlockFile(new TextEncoder().encode(now));
  }

  // Unedited, the file goes back as it came, whatever its line ends and
  // encoding; edited, as the editor holds it (see explainFile).
  function download() {
    if (!area) return;
    var bytes = area.value == loaded.value && loaded.bytes ? loaded.bytes : text();
    saved = area.value;
    var link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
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
    if (area) {
      drawGutter();
      listMarks();
    }
  }

  function mark(line, message) {
    marks.set(line, marks.has(line) ? marks.get(line) + "\n" + message : message);
    drawGutter();
    listMarks();
  }

  // The lines the messages name: the loader's line-number line names a
  // line of the file, and its reason is the line before; a compile log
  // names lines of its block, and the line after it says where that block
  // starts.
  function readLine(text, isError) {
    if (!area) return;
    var match;
    if (!isError) {
      if (text == "Reloaded " + fileName + ".") setMarks([]);
    } else if ((match = /^     Error on line (\d+) of (.*)\.$/.exec(text)) &&
               match[2] == fileName) {
      mark(Number(match[1]), (lastError ? lastError.trim() + " " : "") + text.trim());
    } else if ((match = /^(?:ERROR: \d+:(\d+): ?|\d+:(\d+)\(\d+\): )(.*)$/.exec(text))) {
      logLines.push([Number(match[1] || match[2]), match[3]]);
    } else if ((match = /^    Line 1 of (.*) is line (\d+) of (.*)\.$/.exec(text)) &&
               match[3] == fileName) {
      var block = match[1], first = Number(match[2]);
      logLines.forEach(function(entry) {
        var line = first + entry[0] - 1;
        mark(line, "Line " + line + " of " + fileName + " (line " + entry[0] + " of " + block +
             "): " + entry[1]);
      });
      logLines = [];
    }
    if (isError) lastError = text;
  }

  // What the text area shows differently from the file's bytes, said when
  // the file is shown: a save of the unedited text gives the bytes back,
  // and these are what an edit changes.
  function explainFile(name, bytes) {
    var cr = 0, crlfs = 0, lf = 0;
    for (var i = 0; i < bytes.length; i++) {
      if (bytes[i] == 13) {
        if (bytes[i + 1] == 10) {
          crlfs++;
          i++;
        } else {
          cr++;
        }
      } else if (bytes[i] == 10) {
        lf++;
      }
    }
    var said = [];
    if (cr && !crlfs && !lf)
      said.push(name + " ends its lines with CR alone: the program reads it as one line, and " +
                "the editor shows " + (cr + 1) + ". An edit hands the program the lines shown, " +
                "ended with LF.");
    else if (cr || (crlfs && lf))
      said.push(name + " mixes line ends: a save after an edit ends every line with " +
                (crlfs ? "CRLF" : "LF") + ".");
    try {
      new TextDecoder("utf-8", {fatal: true}).decode(bytes);
    } catch (e) {
      said.push(name + " has bytes that are not UTF-8, shown as \uFFFD: a save after an edit " +
                "writes UTF-8.");
    }
    return said.join(" ");
  }

  function show(value, bytes) {
    area.value = value;
    loaded = {bytes: bytes, value: area.value};
    saved = area.value;
    setMarks([]);
    countLines();
    drawGutter();
  }

  Module.onBlockFile = function(name, bytes) {
    var container = document.getElementById("editor");
    if (!container) return;
    clearTimeout(pauseTimer);
    var shown = bytes ? decode(bytes) : "";
    if (!area) {
      // The page's own file, at start-up: the visitor's text of an earlier
      // visit takes its place, and is built once start-up is over.
      build(container, name);
      pageFile = bytes || new Uint8Array(0);
      var before = kept();
      crlf = shown.indexOf("\r\n") >= 0;
      show(shown, bytes);
      handedOver = text();
      if (before && before.text != area.value) {
        crlf = before.crlf;
        area.value = before.text;
        saved = null;
        countLines();
        setTimeout(handOver, 0);
        say("Your text of " + name + " from your last visit is back.", "Use the page's own file",
            function() {
              crlf = shown.indexOf("\r\n") >= 0;
              replaceText(shown);
            });
      }
      return;
    }
    // A file from outside: typing that was not saved can be had back, also
    // after more files.
    if (area.value != saved) replacedTyping = {text: area.value, crlf: crlf};
    crlf = shown.indexOf("\r\n") >= 0;
    show(shown, bytes);
    handedOver = text();
    keep();
    var explained = bytes ? explainFile(name, bytes) : "";
    if (replacedTyping) {
      var typing = replacedTyping;
      say([name + " from outside has replaced your typing.", explained].join(" ").trim(), "Undo",
          function() {
            replacedTyping = null;
            crlf = typing.crlf;
            replaceText(typing.text);
          });
    } else {
      say(explained);
    }
  };

  // A program that has ended takes no more text; what is there is kept,
  // and can still be saved.
  var onProgramEnd = Module.onProgramEnd;
  Module.onProgramEnd = function(status) {
    onProgramEnd(status);
    if (area) {
      clearTimeout(pauseTimer);
      keep();
      area.readOnly = true;
    }
  };

  ["print", "printErr"].forEach(function(stream) {
    var print = Module[stream];
    Module[stream] = function(text) {
      print(text);
      readLine(text, stream == "printErr");
    };
  });
})();
