// Clearing the current target for draw_clear, and reading pixels of the current frame buffer
// back in window coordinates (top-left origin).
#pragma once

#include <cstdint>

void GR_Draw_Clear(uint32_t colour);                  // 0xAABBGGRR
void GR_Draw_ClearAlpha(uint32_t colour, double alpha);
// A w x h block of 0xAABBGGRR pixels, rows top-down (delete[] by the caller); null for an
// empty rectangle or without a device, and null with errno ENOMEM when its memory is refused
// (said with the built-in's "out of memory" line).
uint32_t* Graphics_GrabScreenRect(int x, int y, int width, int height);
uint32_t GR_GetPixel(int x, int y);                   // 0 when nothing could be read
// A 32-bit bitmap of a rectangle of the current target, cut to the view area (a negative x or y
// becomes 0 and keeps the size); null when nothing is left, without pixels when there is no
// device to read. Null with errno ENOMEM when memory is refused (said).
class IBitmap;
IBitmap* GR_ScreenToBitmap(int x, int y, int width, int height);
