// Textured-quad drawing: a texture slot or a texture page entry placed by position, scale,
// angle (radians), colour and alpha, appended to the vertex batch as textured triangles. The
// entry variants place trimmed images in frame coordinates. Each answers 1 when the call was
// valid (also when nothing needed drawing, where noted) and 0 for a texture that is not a
// slot in use.
#pragma once

#include <cstdint>

struct PlatformTexture;
struct TexturePageEntry;

int GR_Texture_Draw(int texture, float x, float y);
int GR_Texture_DrawTPE(TexturePageEntry* entry, float x, float y);
int GR_Texture_DrawExt(int texture, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, float alpha);
int GR_Texture_DrawExtTPE(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha);
int GR_Texture_DrawPart(int texture, float left, float top, float width, float height, float x, float y,
                        float xscale, float yscale, float angle, uint32_t colour, float alpha);
int GR_Texture_DrawPartTPE(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                           float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
int GR_Texture_DrawGeneral(int texture, float left, float top, float width, float height, float x, float y,
                           float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, float alpha);
int GR_Texture_DrawGeneralTPE(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                              float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                              uint32_t c3, uint32_t c4, float alpha);
int GR_Texture_DrawPosTPE(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                          float x4, float y4, uint32_t colour, float alpha);
int GR_Texture_DrawTiled(int texture, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         bool htile, bool vtile, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                         uint32_t colour, float alpha);
int GR_Texture_DrawTiledTPE(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                            float yscale, bool htile, bool vtile, uint32_t colour, float alpha);
int GR_Texture_DrawQuad(PlatformTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3,
                        float x4, float y4, float u0, float v0, float u1, float v1, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4);

// While on, the drawers that mark corners put the corner's id in bit 0 of red and of blue.
extern bool g_CornerIdFlag;
// Set by the camera layer: true while the current camera is not a 2D one (tiled entries
// then draw once in version-2 games). Null: no camera.
extern bool (*g_TiledCameraNot2D)();
