// Custom vertex formats: an id (bit 0x1000000 set), a stride and the elements packed back to
// back with their offsets, types, usages and bits, plus the back end's attribute table built
// when the format is registered. The registry is a map of 128 buckets keyed by id with a
// one-entry lookup cache; the vertex-format built-ins build formats one at a time and register
// each under an id never given before.
#pragma once

#include <cstdint>

constexpr int32_t kVertexFormatIdBit = 0x1000000;
constexpr int kVertexFormatMaxElements = 32;

// Element usages (which shader input an element feeds); 5 to 14 feed none.
enum VertexUsage : int32_t {
    kUsagePosition = 1,
    kUsageColour = 2,
    kUsageNormal = 3,
    kUsageTexCoord = 4,
};

struct VertexFormatElement {
    int32_t offset;   // bytes from the start of the vertex
    int32_t type;     // 1..4 float1..float4, 5 colour, 6 ubyte4
    int32_t usage;    // VertexUsage, or another value that feeds nothing
    uint32_t bit;     // 1 << position in the format
};

// One back-end attribute entry per element: GL type, component count, normalised, usage index.
struct VertexAttribEntry {
    uint32_t glType;
    int32_t components;
    uint8_t normalised;
    int32_t usageIndex;
};

struct VertexFormat {
    int32_t id;
    int32_t stride;
    int32_t numElements;
    VertexFormatElement* elements;
    VertexAttribEntry* attribTable;   // owned by the back end; null until registered
    uint32_t elementMask;             // OR of the element bits
    uint32_t usageMask;               // OR of 1 << usage
    bool owned;                       // made by the built-ins: freed with its elements
};

// Element types: size in bytes and 4-byte components (0 for codes outside 1..6).
int VertexFormat_TypeSize(int type);
int VertexFormat_TypeComponents(int type);

// Appends an element to a format the caller owns (elements from new[]).
void VertexFormat_AddElement(VertexFormat* format, int type, int usage, uint32_t bit);

// The registry. Add registers the format with the back end under its id; Remove unregisters a
// record the caller keeps.
void VertexFormat_Add(VertexFormat* format);
void VertexFormat_Remove(VertexFormat* format);
VertexFormat* VertexFormat_Find(int32_t id);
bool VertexFormat_Exists(int32_t id);
// Deletes the registered format of that id (flushing first); an unknown id does nothing more.
void VertexFormat_Delete(uint32_t id);
// Every format released and deleted, the open format freed and the building state reset.
void VertexFormat_FreeAll();

// Building one format (the built-ins' protocol); the messages name the calling built-in.
// Begin: false when one is open. AddTo: 0 added, 1 none open, 2 full. End: the new id, or -1.
bool VertexFormat_Begin();
int VertexFormat_AddToOpen(int type, int usage);
int32_t VertexFormat_End();
bool VertexFormat_IsOpen();

// Reverses the bytes of every 4-byte component of every element of n vertices from start;
// a non-negative size bounds (or, with wrap, wraps) the walk. Stride 0 does nothing.
void VertexFormat_EndianSwap(const VertexFormat* format, uint8_t* data, int64_t count, int64_t start, int64_t size,
                             bool wrap);

void VertexFormat_RegisterFunctions();
