// Untextured 2D drawing: the draw colour and alpha, the circle precision and its unit-circle
// tables, and the shapes (points, lines, wide lines, triangles, rectangles, circles, ellipses,
// rounded rectangles, arrows, buttons, health bars), each written straight into the batch.
#pragma once

#include <cstdint>

// Declares 2D shape drawing around one shared colour and alpha, which the first group of calls
// sets, reads and packs into words. Points, lines, wide lines, triangles, rectangles, circles,
// ellipses and rounded rectangles come in pairs: a plain form without colour parameters and a
// Colour form that takes its own. The arrow and the button have no Colour form, and the health bar
// takes its colours directly. Screen clearing uses the packing helpers here too.
uint32_t GR_MakeColour(int red, int green, int blue);
void GR_SetDrawColour(uint32_t colour);
void GR_SetDrawAlpha(double alpha);
uint32_t GR_GetDrawColour();
float GR_GetDrawAlpha();
uint8_t GR_AlphaToByte(double alpha);
// GR_Draw_ClearAlpha feeds this the result of GR_AlphaToByte. Its colours are 0xAABBGGRR, so alpha
// is the top byte: 0x80 with 0x0000FF gives 0x800000FF, half-transparent red.
uint32_t GR_ColourWithAlpha(uint32_t colour, uint8_t alpha);
uint32_t GR_MergeColour(uint32_t a, uint32_t b, float amount);
void GR_SetCirclePrecision(int n);
int GR_GetCirclePrecision();
void GR_InitCircleTable();
// Opaque black and alpha 1 (game end, restart, text shut-down).
void GR_ResetDrawColour();

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
// The round shapes take two colours, centre and edge, where lines, triangles and rectangles take
// one for each end or corner.
void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min,
                       uint32_t mid, uint32_t max, int direction, bool showBack, bool showBorder);
