# What the programs read from their working directory: quiltwork's block
# file and both programs' pictures, in the order of the squares in
# scene/Scene.cpp.
set(QUILTWORK_BLOCK_FILE Brindlewick.glsl)
set(QUILTWORK_PICTURES RedLeavesTexture.bmp LightningTexture.bmp WoodGrain.bmp IvyTexture.bmp)
