 	#beginglslX	geometryshaderG extra
#endglsl; more
#endglsl
