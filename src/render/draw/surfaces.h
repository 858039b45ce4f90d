// Surfaces: off-screen images a game draws into and draws from, each a render-target texture
// slot with an id. The table (ids from 0, never reused), creating, resizing and freeing, the
// target stack that switches drawing into a surface and back, drawing a surface, and reading
// one back into a bitmap.
#pragma once

#include <cstdint>

class IBitmap;

struct CSurface {
    int32_t id;
    int32_t texture;        // texture slot, -1 while it has none
    int32_t width, height;  // as asked for
};

constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEADu);

CSurface* GR_Surface_Get(int id);
// id -1 makes a new surface; another id re-creates the texture of that surface. -1 on failure
// (also for a side <= 0).
int GR_Surface_Create(int width, int height, int id);
int GR_Surface_CreateSpecial(int width, int height, int id, int kind);
bool GR_Surface_Exists(int id);
int GR_Surface_GetWidth(int id);
int GR_Surface_GetHeight(int id);
int GR_Surface_GetTexture(int id);
bool GR_Surface_Resize(int id, int width, int height);
void GR_Surface_Free(int id, bool force);
void GR_Surface_FreeAll();
int GR_Surface_Count();

bool GR_Surface_SetTarget(int slot, int id);
bool GR_Surface_ResetTarget();
// The target stack's depth in words (14 per entry).
int GR_Surface_StackWords();
// The surface bound as colour target `slot` (0-3), -1 for none.
int GR_Surface_CurrentTarget(int slot);

void GR_Surface_Draw(int id, float x, float y);
void GR_Surface_DrawExt(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha);
void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                          float left, float top, float right, float bottom, uint32_t colour, float alpha);

// A new w x h 32-bit bitmap of the rectangle (outside the texture 0), owned by the caller;
// null without a device, a surface or a positive size.
IBitmap* GR_Surface_ToBitmap(int id, int x, int y, int width, int height);
// A new[] block of w x h pixels of the surface, rows top-down, clipped to its texture (the
// outside 0); null when there is no such surface or nothing to read.
uint32_t* GR_Surface_GrabPixels(int id, int x, int y, int width, int height);

// The application surface: its id (kNoApplicationSurface when none) and size, kept for the room
// drawing that makes it.
int32_t GR_Surface_ApplicationId();
void GR_Surface_SetApplicationId(int32_t id);
// Makes a new surface the application surface (stored in the window's channel order); its id,
// or -1 (then there is none).
int GR_Surface_CreateApplication(int width, int height);
void GR_Surface_GetApplicationSize(int* width, int* height);
void GR_Surface_SetApplicationSize(int width, int height);
// A resize of the application surface the next room drawing carries out; Take answers it once.
void GR_Surface_RequestApplicationResize(int width, int height);
bool GR_Surface_TakeApplicationResize(int* width, int* height);

// Installs the surface hooks of the buffers.
void Surfaces_InstallBufferLink();
