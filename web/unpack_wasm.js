// The program's WebAssembly is in the page as the base64 of its gzip
// (quiltworkWasm, which make_page.cmake puts before this script). The
// browser's own decoders unpack it: a data: address is read from file://
// as well, and DecompressionStream inflates it.
Module["instantiateWasm"] = function(imports, receiveInstance) {
  fetch("data:application/gzip;base64," + quiltworkWasm)
    .then(function(packed) {
      return new Response(packed.body.pipeThrough(new DecompressionStream("gzip"))).arrayBuffer();
    })
    .then(function(binary) { return WebAssembly.instantiate(binary, imports); })
    .then(function(output) { receiveInstance(output.instance); }, function(reason) {
      err("failed to asynchronously prepare wasm: " + reason);
      abort(reason);
    });
  return {};
};
