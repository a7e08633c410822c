#beginglsl vertexshader A
a
#endglsl
#beginglsl pixelshader A
