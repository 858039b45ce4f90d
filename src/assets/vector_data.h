// Vector sprites' records: the item table (shapes cut into triangles, bitmaps) and the
// timeline of frames that place items with a transform, a colour transform, a depth and a
// clipping role. Read once from untrusted shape data (the game file or a ".qns" file), where
// every count, index and length is checked, and drawn without further checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/maths/matrix.h"

struct PlatformTexture;
class CSprite;

constexpr int32_t kVectorShape = 1;
constexpr int32_t kVectorBitmap = 2;

constexpr int32_t kFillSolid = 1, kFillGradient = 2, kFillBitmap = 3;

struct VectorGradientStop {
    int32_t ratio;     // 0..255
    uint32_t colour;   // 0xAABBGGRR
};

// One fill of a style group; kind 0 is a fill of a kind the reader does not know (draws nothing).
struct VectorFill {
    int32_t kind = 0;
    uint32_t colour = 0;                  // solid
    int32_t gradientKind = 0;             // 0 linear, 1 radial
    int32_t entryIndex = -1;              // gradient: frame entry (format 8 on), -1 none
    CMatrix matrix{};                     // gradient or bitmap fill
    std::vector<VectorGradientStop> stops;
    int32_t texture = -1;                 // gradient texture slot, -1 none
    PlatformTexture* platform = nullptr;
    int32_t bitmapFillKind = 0;           // 1 and 3 clamp, 0 and 2 repeat
    int32_t bitmapId = 0;
    int32_t itemPosition = -1;            // the first earlier item with the bitmap id
};

struct VectorPoint {
    float x, y;
};

// One triangulated piece of a shape with its optional outline and fringes.
struct VectorPart {
    std::vector<VectorPoint> fillVertices;
    std::vector<uint16_t> pairs;          // kept, unused
    std::vector<uint16_t> fillTriangles;  // 3 per triangle
    std::vector<VectorPoint> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillFringe;     // 2 per edge
    std::vector<VectorPoint> fillOffsets; // one per fill vertex, or none
    std::vector<uint16_t> lineFringe;
    std::vector<VectorPoint> lineOffsets;
    int32_t firstWord = 0;
    int32_t fillIndex = -1;
    int32_t lineIndex = -1;
};

struct VectorStyleGroup {
    std::vector<VectorPart> parts;
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;
};

struct VectorItem {
    int32_t kind = 0;
    int32_t id = 0;
    // shape
    float bounds[4] = {};
    std::vector<VectorStyleGroup> groups;
    // bitmap
    int32_t texture = -1;
    PlatformTexture* platform = nullptr;
    int32_t entryIndex = -1;
    int32_t width = 0, height = 0;
};

struct VectorSubshape {
    int32_t drawFlag = 0;
    int32_t itemPosition = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;
    int32_t multiply[4] = {};
    int32_t add[4] = {};
    int32_t fringeAdd[4] = {};
    float bounds[4] = {};
    CMatrix matrix{};
};

struct VectorFrame {
    std::vector<VectorSubshape> subshapes;
    float bounds[4] = {};   // x min, x max, y min, y max (pixels)
};

struct VectorTimeline {
    std::vector<VectorFrame> frames;
    int32_t firstWord = 0;
    float bounds[4] = {};   // x min, x max, y min, y max (pixels)
};

// A sprite's vector data: the item table and the timeline.
struct VectorData {
    std::vector<VectorItem> items;
    VectorTimeline timeline;
    int32_t version = 4;
    // Stored collision masks: their size and each one's runs.
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> maskRuns;
};

// A stored 9-float matrix (a, c, tx, b, d, ty, three unused) in the row-vector layout.
CMatrix Vector_StoredMatrix(const float nine[9]);

// Colour of a gradient at a ratio (clamped to 0..255); 0 without stops.
uint32_t VectorGradient_ColourAt(const VectorFill& fill, int32_t ratio);

// Frees the textures the data made (bitmap items, gradient fills).
void Vector_FreeTextures(VectorData* data);

// A ".qns" file's or game file's shape data, at most `length` bytes: the records, with their
// textures made; null with `why` set when the data are damaged. `entries` is the number of
// frame entries the sprite holds for them (0: none, references then find nothing).
VectorData* Vector_Read(const uint8_t* bytes, size_t length, int32_t entries, char* why, size_t whySize);

// Expands run-length masks into count masks of width x height bytes of 0 or 1 (a run byte b
// writes (b & 0x7F) + 1 bytes of b >> 7, cut at the mask's end).
void Vector_UnpackMask(const uint8_t* runs, uint32_t length, uint8_t* mask, size_t size);
