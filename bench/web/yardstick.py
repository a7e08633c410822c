"""A same-work yardstick for the pages: a short hand-written WebGL 2 page
that reads the same four BMP pictures, makes mipmapped textures of them and
draws the four squares as the scene does, one frame per burst of events,
with nothing of Emscripten, GLFW or the shader manager.

The plain yardstick checks nothing. The checked one also asks what the
program must ask, where the program asks it: each shader's compile status,
the link status, and the error queue drained after the buffers, after the
textures and after each frame's draws. A check that waits for the GPU
process (an error drained after uploads) costs what it costs the page too.

Usage: yardstick.py [--checked] DATA_DIR OUT.html
"""

import base64
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing"))
import programs  # noqa: E402

PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>%(title)s</title>
<link rel="icon" href="data:,">
<style>
  body { margin: 0; background: #1e1e1e; }
  #canvas { display: block; width: 800px; height: 600px; background: #000; }
</style>
</head>
<body>
<canvas id="canvas"></canvas>
<script>
var PICTURES = [%(pictures)s];
var CHECKED = %(checked)s;
var canvas = document.getElementById("canvas");
canvas.width = Math.round(800 * devicePixelRatio);
canvas.height = Math.round(600 * devicePixelRatio);
var gl = canvas.getContext("webgl2");

function decodeBmp(base64) {
  var bytes = Uint8Array.from(atob(base64), function(c) { return c.charCodeAt(0); });
  var view = new DataView(bytes.buffer);
  var offset = view.getUint32(10, true), width = view.getInt32(18, true);
  var height = view.getInt32(22, true), stride = (width * 3 + 3) & ~3;
  var rgb = new Uint8Array(width * height * 3);
  for (var y = 0; y < height; y++)
    for (var x = 0; x < width; x++) {
      var from = offset + y * stride + x * 3, to = (y * width + x) * 3;
      rgb[to] = bytes[from + 2]; rgb[to + 1] = bytes[from + 1]; rgb[to + 2] = bytes[from];
    }
  return {width: width, height: height, rgb: rgb};
}

function drainErrors() {
  if (!CHECKED) return;
  for (var error; (error = gl.getError()) != gl.NO_ERROR;)
    console.log("OpenGL ERROR: " + error + ".");
}

function stage(kind, text) {
  var shader = gl.createShader(kind);
  gl.shaderSource(shader, text);
  gl.compileShader(shader);
  if (CHECKED && !gl.getShaderParameter(shader, gl.COMPILE_STATUS))
    console.error("ERROR: compile: " + gl.getShaderInfoLog(shader));
  return shader;
}
var program = gl.createProgram();
gl.attachShader(program, stage(gl.VERTEX_SHADER, "#version 300 es\\n" +
  "layout (location = 0) in vec2 position; layout (location = 1) in vec2 st;\\n" +
  "out vec2 theSt; void main() { theSt = st; gl_Position = vec4(position, 0.0, 1.0); }"));
gl.attachShader(program, stage(gl.FRAGMENT_SHADER, "#version 300 es\\n" +
  "precision highp float; in vec2 theSt; uniform sampler2D picture; out vec4 colour;\\n" +
  "void main() { colour = texture(picture, theSt); }"));
gl.linkProgram(program);
if (CHECKED && !gl.getProgramParameter(program, gl.LINK_STATUS))
  console.error("ERROR: link: " + gl.getProgramInfoLog(program));
gl.useProgram(program);

var corners = [[-0.8, -0.8], [0.1, -0.8], [-0.8, 0.1], [0.1, 0.1]];
var vertices = [];
corners.forEach(function(c) {
  [[0, 0], [1, 0], [1, 1], [0, 1]].forEach(function(st) {
    vertices.push(c[0] + 0.7 * st[0], c[1] + 0.7 * st[1], st[0], st[1]);
  });
});
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(vertices), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
gl.enableVertexAttribArray(1);
gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 16, 8);
drainErrors();

gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
var textures = PICTURES.map(function(data) {
  var picture = decodeBmp(data), texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, picture.width, picture.height, 0, gl.RGB,
                gl.UNSIGNED_BYTE, picture.rgb);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.REPEAT);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.REPEAT);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
  gl.generateMipmap(gl.TEXTURE_2D);
  return texture;
});
drainErrors();
gl.viewport(0, 0, canvas.width, canvas.height);
gl.enable(gl.DEPTH_TEST);

var pending = false;
function frame() {
  pending = false;
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  textures.forEach(function(texture, k) {
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.drawArrays(gl.TRIANGLE_FAN, 4 * k, 4);
  });
  drainErrors();
}
function requestFrame() {
  if (!pending) { pending = true; requestAnimationFrame(frame); }
}
["mousemove", "mousedown", "mouseup", "wheel"].forEach(function(kind) {
  canvas.addEventListener(kind, requestFrame);
});
["keydown", "keyup"].forEach(function(kind) { addEventListener(kind, requestFrame); });
requestFrame();
</script>
</body>
</html>
"""


def write_page(data_dir, path, checked=False):
    pictures = []
    for name in programs.PICTURES:
        with open(os.path.join(data_dir, name), "rb") as f:
            pictures.append('"%s"' % base64.b64encode(f.read()).decode())
    with open(path, "w") as f:
        f.write(PAGE % {"pictures": ",\n  ".join(pictures),
                        "checked": "true" if checked else "false",
                        "title": "Checked yardstick" if checked else "Yardstick"})


if __name__ == "__main__":
    args = sys.argv[1:]
    checked = args[:1] == ["--checked"]
    if checked:
        args = args[1:]
    if len(args) != 2:
        sys.exit("usage: %s [--checked] DATA_DIR OUT.html" % sys.argv[0])
    write_page(args[0], args[1], checked)
