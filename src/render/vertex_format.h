// Custom vertex formats as the vertex batch sees them: an id (bit 0x1000000 set), a stride and
// the elements with their offsets, types and usages, plus the back end's attribute table built
// when the format is registered. The vertex-format built-ins make and fill these records.
#pragma once

#include <cstdint>

constexpr int32_t kVertexFormatIdBit = 0x1000000;

// Element usages (which shader input an element feeds).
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
};

// The registry of formats the batch looks ids up in. Add registers the format with the back end;
// Remove unregisters it. The caller owns the records.
void VertexFormat_Add(VertexFormat* format);
void VertexFormat_Remove(VertexFormat* format);
VertexFormat* VertexFormat_Find(int32_t id);
