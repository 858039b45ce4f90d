// The buffer built-ins of files, copies and fills, digests and base64, surfaces, compression,
// and the conversions from vertex buffers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory/memory.h"
#include "data/buffer_builtins.h"
#include "data/buffer_surface_link.h"
#include "data/buffer_table.h"
#include "data/buffer_vertex_link.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/debug/vm_error.h"

namespace {

// Stores a new buffer at a new index -> that index, or -1 (the buffer is deleted) with
// "<built-in> :: out of memory" when the table cannot grow or the buffer's memory was refused.
int32_t Adopt(IBuffer* buffer)
{
    const int32_t index = buffer->refused ? -1 : Buffer_AllocIndex();
    if (index < 0) {
        if (!buffer->refused)
            Function_ReportRefusal();
        delete buffer;
        return -1;
    }
    Buffer_StoreAt(index, buffer);
    return index;
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

// The surface of a surface built-in: false (after the message) when it does not exist.
bool SurfaceArg(ScriptValue* args, int i)
{
    const int32_t surface = GetArgInt32(args, i);
    if (BufferSurface_Exists(surface))
        return true;
    RuntimeError("surface does not exist %d", surface);
    return false;
}

// A new fixed buffer owning a compression result -> its index, or -1.
void AdoptBlock(ScriptValue* result, uint8_t* block, int32_t length)
{
    if (!block || length <= 0) {
        MemoryManager::Free(block);
        return;
    }
    SetReal(*result, Adopt(new Buffer_Standard(block, length, eBuffer_Fixed, 1, true)));
}

} // namespace

void F_BufferSave(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Save(GetArgString(args, 1), 0, -1);
}

void F_BufferSaveExt(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Save(GetArgString(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3));
}

namespace {

// Loads the file into the buffer: Load's answer. A file that is there whose bytes could not be
// held, or that the buffer could not take, ends the run (false): the loads' failure answers (-1,
// a buffer left as it was) are a missing file's, and a game reads them as "no save yet" and
// writes a new game over the player's.
bool LoadOrEnd(IBuffer* buffer, const char* name, int32_t srcOffset, int32_t count, int32_t dstOffset)
{
    bool loaded = false;
    if (Buffer_RefusedDuring(buffer, [&] { loaded = buffer->Load(name, srcOffset, count, dstOffset); })) {
        Function_EndRefusal();
        return false;
    }
    return loaded;
}

} // namespace

void F_BufferLoad(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    const char* name = GetArgString(args, 0);
    IBuffer* buffer = new Buffer_Standard();
    if (!LoadOrEnd(buffer, name, 0, -1, 0)) {
        const bool ended = buffer->refused;
        delete buffer;
        if (!ended)
            RuntimeError("Cannot load buffer file %s", OrEmpty(name));
        return;
    }
    const int32_t index = Buffer_AllocIndex();
    if (index < 0) {
        delete buffer;
        Function_EndRefusal();
        return;
    }
    Buffer_StoreAt(index, buffer);
    SetReal(*result, index);
}

void F_BufferLoadExt(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        LoadOrEnd(buffer, GetArgString(args, 1), 0, -1, GetArgInt32(args, 2));
}

void F_BufferLoadPartial(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        LoadOrEnd(buffer, GetArgString(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4));
}

void F_BufferCopy(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* source = BufferArg(args, 0, "Illegal Source Buffer Index %d");
    if (!source)
        return;
    IBuffer* dest = BufferArg(args, 3, "Illegal Destination Buffer Index %d");
    if (!dest)
        return;
    if (source == dest) {
        RuntimeError("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(GetArgInt32(args, 1), GetArgInt32(args, 2), dest, GetArgInt32(args, 4));
}

void F_BufferFill(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Fill(GetArgInt32(args, 1), GetArgInt32(args, 4), GetArgInt32(args, 2), args[3], -1, true);
}

void F_BufferMD5(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->MD5(result, GetArgInt32(args, 1), GetArgInt32(args, 2));
}

void F_BufferSHA1(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->SHA1(result, GetArgInt32(args, 1), GetArgInt32(args, 2));
}

void F_BufferBase64Encode(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->EncodeBase64(result, GetArgInt32(args, 1), GetArgInt32(args, 2));
}

void F_BufferBase64Decode(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    const char* text = GetArgString(args, 0);
    IBuffer* buffer = new Buffer_Standard();
    if (!buffer->DecodeBase64(text, 0, -1) && !buffer->refused) {
        delete buffer;
        RuntimeError("Cannot load buffer file %s", OrEmpty(text));
        return;
    }
    SetReal(*result, Adopt(buffer));
}

void F_BufferBase64DecodeExt(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->DecodeBase64(GetArgString(args, 1), GetArgInt32(args, 2), -1);
}

void F_BufferGetSurface(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer && SurfaceArg(args, 1))
        buffer->GetSurface(GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4));
}

void F_BufferSetSurface(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer && SurfaceArg(args, 1))
        buffer->SetSurface(GetArgInt32(args, 1), GetArgInt32(args, 3), GetArgInt32(args, 4));
}

namespace {

// The buffer of a compression built-in: an invalid index does not end the game.
IBuffer* CompressArg(ScriptValue* args)
{
    IBuffer* buffer = Buffer_Get(GetArgInt32(args, 0));
    if (!buffer)
        ReportScriptError("Error in buffer_compress(): Illegal Buffer Index", false);
    return buffer;
}

} // namespace

void F_BufferCompress(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    IBuffer* buffer = CompressArg(args);
    if (!buffer)
        return;
    int32_t length = 0;
    uint8_t* block = buffer->Compress(GetArgInt32(args, 1), GetArgInt32(args, 2), &length);
    AdoptBlock(result, block, length);
}

void F_BufferDecompress(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    IBuffer* buffer = CompressArg(args);
    if (!buffer)
        return;
    int32_t length = 0;
    uint8_t* block = buffer->Decompress(&length);
    AdoptBlock(result, block, length);
}

// The vertex buffer of a conversion: false after the message (prefixed by the built-in's name)
// when it is missing, frozen or holds no finished vertices.
bool VertexSource(const char* name, int32_t index, VertexBufferView* view)
{
    const std::string prefix = std::string(name) + ": ";
    const char* problem = nullptr;
    if (!g_BufferVertexLink.view || !g_BufferVertexLink.view(index, view))
        problem = "Specified vertex buffer doesn't exist.";
    else if (view->frozen)
        problem = "Can't create buffer from frozen vertex buffer.";
    else if (!view->finished || view->vertexCount <= 0)
        problem = "Can't create buffer from empty vertex buffer.";
    if (problem)
        ReportScriptError((prefix + problem).c_str(), false);
    return problem == nullptr;
}

// A new buffer holding n vertices from `first` on -> its index, or -1 after the message.
int32_t BufferOfVertices(const VertexBufferView& view, int64_t first, int64_t n, int32_t type, int32_t alignment)
{
    const int64_t bytes = n * view.stride;
    IBuffer* buffer = nullptr;
    int32_t index = -1;
    if (bytes <= INT32_MAX) {
        index = Buffer_Create(int32_t(bytes), type, alignment);
        buffer = Buffer_Get(index);
    }
    if (!buffer) {
        ReportScriptError("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
        return -1;
    }
    if (bytes > 0)
        std::memcpy(buffer->data, view.data + first * view.stride, size_t(bytes));
    buffer->MarkUsed(bytes);
    return index;
}

// Alignment 1 .. 1024, else false after the message.
bool AlignmentArg(const char* name, int32_t alignment)
{
    if (alignment >= 1 && alignment <= 1024)
        return true;
    ReportScriptError((std::string(name) + ": Illegal alignment size").c_str(), false);
    return false;
}

// Count and start of a vertex range: false after the message.
bool VertexRange(const char* name, const VertexBufferView& view, int32_t start, int32_t count)
{
    const std::string prefix = std::string(name) + ": ";
    const char* problem = nullptr;
    if (count < 1)
        problem = "Specified number of verts invalid.";
    else if (start < 0 || start >= view.vertexCount)
        problem = "Specified start vertex out of range.";
    if (problem)
        ReportScriptError((prefix + problem).c_str(), false);
    return problem == nullptr;
}

void F_BufferCreateFromVertexBuffer(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    const char* name = "buffer_create_from_vertex_buffer";
    VertexBufferView view{};
    if (!VertexSource(name, GetArgInt32(args, 0), &view))
        return;
    const int32_t type = GetArgInt32(args, 1);
    const int32_t alignment = GetArgInt32(args, 2);
    if (!AlignmentArg(name, alignment))
        return;
    // Without its format the contents have no vertex size: they count as empty.
    if (view.stride < 0) {
        ReportScriptError("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.", false);
        return;
    }
    SetReal(*result, BufferOfVertices(view, 0, view.vertexCount, type, alignment));
}

void F_BufferCreateFromVertexBufferExt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    const char* name = "buffer_create_from_vertex_buffer_ext";
    VertexBufferView view{};
    if (!VertexSource(name, GetArgInt32(args, 0), &view))
        return;
    const int32_t type = GetArgInt32(args, 1);
    const int32_t alignment = GetArgInt32(args, 2);
    if (!AlignmentArg(name, alignment))
        return;
    const int32_t start = GetArgInt32(args, 3);
    const int32_t count = GetArgInt32(args, 4);
    if (!VertexRange(name, view, start, count))
        return;
    if (view.stride < 0) {
        ReportScriptError("buffer_create_from_vertex_buffer_ext: vertex format is invalid.", false);
        return;
    }
    const int64_t n = std::min<int64_t>(count, view.vertexCount - start);
    SetReal(*result, BufferOfVertices(view, start, n, type, alignment));
}

void F_BufferCopyFromVertexBuffer(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, 0);
    const char* name = "buffer_copy_from_vertex_buffer";
    const std::string prefix = std::string(name) + ": ";
    VertexBufferView view{};
    const char* problem = nullptr;
    if (!g_BufferVertexLink.view || !g_BufferVertexLink.view(GetArgInt32(args, 0), &view))
        problem = "Illegal Vertex Buffer Index";
    else if (view.frozen)
        problem = "Can't copy from frozen vertex buffer.";
    else if (!view.finished || view.vertexCount <= 0)
        problem = "Can't copy from empty vertex buffer.";
    if (problem) {
        ReportScriptError((prefix + problem).c_str(), false);
        return;
    }
    const int32_t start = GetArgInt32(args, 1);
    const int32_t count = GetArgInt32(args, 2);
    if (!VertexRange(name, view, start, count))
        return;
    if (view.stride < 0) {
        ReportScriptError((prefix + "vertex format is invalid.").c_str(), false);
        return;
    }
    IBuffer* dest = Buffer_Get(GetArgInt32(args, 3));
    if (!dest) {
        ReportScriptError((prefix + "Illegal Destination Buffer Index").c_str(), false);
        return;
    }
    const int64_t n = std::min<int64_t>(count, view.vertexCount - start);
    const int64_t total = view.vertexCount * view.stride;
    // Offsets and counts are 32-bit for the copy; a range past that is cut where it ends.
    if (total > INT32_MAX || (start + n) * view.stride > INT32_MAX)
        return;
    Buffer_CopyMemoryToBuffer(dest, view.data, int32_t(total), int32_t(int64_t(start) * view.stride),
                              int32_t(n * view.stride), GetArgInt32(args, 4),
                              dest->type == eBuffer_Grow || dest->size == 0, dest->type == eBuffer_Wrap, false);
}
