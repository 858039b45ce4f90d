// The buffer built-ins of files, copies and fills, digests and base64, surfaces, compression,
// and the conversions from vertex buffers.
#include <cstdint>

#include "core/memory.h"
#include "data/buffer_builtins.h"
#include "data/buffer_surface_link.h"
#include "data/buffer_table.h"
#include "script/value.h"
#include "vm/arg_getters.h"
#include "vm/error_report.h"
#include "vm/vm_error.h"

namespace {

// Stores a new buffer at a new index -> that index, or -1 (the buffer is deleted).
int32_t Adopt(IBuffer* buffer)
{
    const int32_t index = Buffer_AllocIndex();
    if (index < 0)
        delete buffer;
    else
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

void F_BufferLoad(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    const char* name = GetArgString(args, 0);
    IBuffer* buffer = new Buffer_Standard();
    if (!buffer->Load(name, 0, -1, 0)) {
        delete buffer;
        RuntimeError("Cannot load buffer file %s", OrEmpty(name));
        return;
    }
    SetReal(*result, Adopt(buffer));
}

void F_BufferLoadExt(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Load(GetArgString(args, 1), 0, -1, GetArgInt32(args, 2));
}

void F_BufferLoadPartial(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Load(GetArgString(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4));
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
    if (!buffer->DecodeBase64(text, 0, -1)) {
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

// No vertex buffer exists until vertex buffers are built: the conversions report the missing
// one without ending the game.
void F_BufferCreateFromVertexBuffer(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, -1);
    ReportScriptError("buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.", false);
}

void F_BufferCreateFromVertexBufferExt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, -1);
    ReportScriptError("buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.", false);
}

void F_BufferCopyFromVertexBuffer(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*)
{
    ReportScriptError("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index", false);
}
