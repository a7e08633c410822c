#beginglsl VertexShader A
line

#endglsl
#beginglsl CODEBLOCK B
end