#beginglsl vertexshader V
x
#endglsl
