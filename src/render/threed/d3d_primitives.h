// 3D drawing in model vertices: the primitive a script builds vertex by vertex between begin and
// end, cut into parts that continue seamlessly when it outgrows its list, and the six textured
// shapes (block, cylinder, cone, ellipsoid, wall, floor). Everything goes to the vertex batch,
// or, while a model records its geometry, to the model's recorder instead.
#pragma once

#include <cstdint>

struct ModelVertex;

constexpr int kD3DListCapacity = 1000;

// Where submissions go while a model records: (target, primitive kind, count, vertices).
using D3DRecordFn = void (*)(void* target, int kind, int count, const ModelVertex* vertices);
// A null function sends submissions to the vertex batch again.
void GR_D3D_SetRecorder(D3DRecordFn record, void* target);

// texture: -1 for none, a texture slot in use, or a texture value naming a page entry (whose
// rectangle the u and v are then mapped into); anything else draws untextured.
void GR_D3D_PrimitiveBegin(int kind, int64_t texture);
void GR_D3D_Vertex(float x, float y, float z);
void GR_D3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_D3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_D3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      uint32_t colour, float alpha);
// Submits the whole primitives of the list; the list stays until the next begin.
void GR_D3D_PrimitiveEnd();
// Submits a full list and restarts it with what its kind needs to go on.
void GR_D3D_PrimitiveSubmitPart();

void GR_D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat);
void GR_D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                         float vrepeat, bool closed, int steps);
void GR_D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                     float vrepeat, bool closed, int steps);
void GR_D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                          float vrepeat, int steps);
void GR_D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                     float vrepeat);
void GR_D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat);

// Shape building blocks (d3d_shapes.cpp uses them): a piece is begun with its own limit, takes
// vertices in the draw colour and is submitted whole.
void D3D_BeginPiece(int kind, int64_t texture, int limit);
void D3D_PieceVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void D3D_SubmitList();
