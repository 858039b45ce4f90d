// The primitive list a script fills vertex by vertex between draw_primitive_begin and
// draw_primitive_end: up to 1001 vertices of one kind, plain or textured, handed to the vertex
// batch as whole primitives.
#pragma once

#include <cstdint>

constexpr int kPrimitiveListCapacity = 1001;

// texture: -1 for none, a texture slot, or a texture value naming a page entry; anything else
// reports "Illegal texture supplied." and leaves the list untextured.
void GR_Draw_PrimitiveBegin(int kind, int64_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Appends the whole primitives of the list to the batch; the list stays until the next begin.
void GR_Draw_PrimitiveEnd();
// Vertices collected since the last begin.
int GR_Draw_PrimitiveCount();
// The number of vertices that make whole primitives of the kind out of count vertices.
int GR_PrimitiveWholeVertices(int kind, int count);
