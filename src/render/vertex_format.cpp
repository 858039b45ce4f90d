// The registry of custom vertex formats the batch looks ids up in.
#include "render/vertex_format.h"

#include "render/vertex_batch.h"

#include <cstddef>
#include <vector>

namespace {
// Holds registered formats in a plain list that is searched from the front by id; Add registers a
// format before listing it, and Remove undoes both without freeing the record.
std::vector<VertexFormat*> s_formats;
}

void VertexFormat_Add(VertexFormat* format)
{
    Graphics_RegisterVertexFormat(format);
    s_formats.push_back(format);
}

void VertexFormat_Remove(VertexFormat* format)
{
    for (std::size_t i = 0; i < s_formats.size(); i++) {
        if (s_formats[i] != format) continue;
        // Flushing first submits batched vertices while their format is still registered.
        Graphics_Flush();
        s_formats.erase(s_formats.begin() + long(i));
        Graphics_UnregisterVertexFormat(format);
        return;
    }
}

VertexFormat* VertexFormat_Find(int32_t id)
{
    for (VertexFormat* f : s_formats)
        if (f->id == id) return f;
    return nullptr;
}
