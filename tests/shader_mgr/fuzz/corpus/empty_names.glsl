#beginglsl vertexshader
#endglsl
#beginglsl fragmentshader
#endglsl
