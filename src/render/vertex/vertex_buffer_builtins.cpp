// The vertex-buffer built-ins around the builder: creation, deletion, begin and end, the
// counts, and vertex buffers made from binary buffers. Every message ends the game.
#include "render/vertex/vertex_buffer.h"

#include "data/buffer_table.h"
#include "render/vertex/vertex_format.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/debug/vm_error.h"

#include <cstring>
#include <string>

namespace {

// Script-facing functions that make, delete, fill and measure vertex buffers. A script either
// brackets its writer calls with vertex_begin and vertex_end, which move a format from building to
// finished, or copies a binary buffer in one step and gets a buffer that is already finished. The
// functions share no state of their own: they work on the record found by its index. Results are
// preset to a default before the checks in those that return a value, so an early return leaves
// that default in place.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)

// Callers still return after this call and do not count on it to stop them.
void Fatal(const char* message) { ReportScriptError(message, true); }
void Fatal(const std::string& prefix, const char* message) { Fatal((prefix + message).c_str()); }

// A new vertex buffer for a built-in -> its index, or -1 after "<name>: could not create ...".
int32_t Create(const char* name, int64_t bytes)
{
    // Sizes above INT32_MAX are refused here, before the table is asked, and end in the same
    // message as a failed allocation. Later casts of a byte count to int32_t rely on this limit.
    const int32_t index = bytes > INT32_MAX ? -1 : VertexBuffer_Create(bytes);
    if (index < 0) Fatal(std::string(name), ": could not create vertex buffer");
    return index;
}

BUILTIN(F_CreateBuffer)
{
    (void)args;
    SetReal(*result, -1);
    if (argc != 0) return Fatal("vertex_create_buffer: Illegal argument count");
    SetReal(*result, Create("vertex_create_buffer", 32768));
}

BUILTIN(F_CreateBufferExt)
{
    (void)argc;
    SetReal(*result, -1);
    const uint32_t size = GetArgUInt32(args, 0);
    // Requests below 256 bytes are raised to 256. The unsigned size is widened to 64 bits, so
    // 3000000000 stays positive and is refused by Create instead of turning negative.
    SetReal(*result, Create("vertex_create_buffer_ext", size < 256u ? 256 : int64_t(size)));
}

BUILTIN(F_DeleteBuffer)
{
    SetReal(*result, -1);
    if (argc != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
    const uint32_t index = GetArgUInt32(args, 0);
    // The range test comes before the cast, because a larger value could turn negative as an
    // int32_t. The result stays -1 after a successful deletion too.
    if (index > uint32_t(INT32_MAX) || !VertexBuffer_Delete(int32_t(index)))
        Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

BUILTIN(F_Begin)
{
    (void)argc;
    (void)result;
    VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    if (!r || r->frozen) return RuntimeError("Illegal vertex buffer specified");
    const VertexFormat* f = VertexFormat_Find(GetArgInt32(args, 1));
    if (!f) return RuntimeError("Illegal vertex format specified");
    // Starts again from the first byte but keeps the allocated data, so a buffer rebuilt often
    // does not need to grow again.
    r->writeOffset = 0;
    r->vertexCount = 0;
    r->elementCounter = 0;
    r->writtenMask = 0;
    r->buildingFormat = f->id;
    r->elementsPerVertex = f->numElements;
    // The stride is copied into the record because the unchecked writers use it without looking
    // the format up.
    r->buildingStride = f->stride;
}

BUILTIN(F_End)
{
    (void)argc;
    (void)result;
    VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    if (!r || r->frozen) return RuntimeError("Illegal vertex buffer specified.");
    // A mask other than 0 means that a checked writer has begun a vertex and not completed it. The
    // mask returns to 0 with the last element.
    if (r->writtenMask != 0) return RuntimeError("Must finish writing vertex before end.");
    r->finishedFormat = r->buildingFormat;
    r->buildingFormat = -1;
}

BUILTIN(F_GetNumber)
{
    SetReal(*result, 0);
    if (argc != 1) return Fatal("vertex_get_number: Illegal argument count");
    const VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    if (!r) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    // Counts complete vertices, including those written since vertex_begin while the buffer is
    // still being built.
    SetReal(*result, double(r->vertexCount));
}

BUILTIN(F_GetBufferSize)
{
    (void)argc;
    SetReal(*result, -1);
    const VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    if (!r) return RuntimeError("Vertex Buffer index is out of range");
    // This is the allocated size, not the bytes written: a new default buffer reports 32768.
    // Freezing does not change it.
    SetReal(*result, double(r->capacity));
}

// The checks both conversions from binary buffers share -> the buffer and format, or nulls.
bool SourceArgs(const char* name, int argc, int want, ScriptValue* args, IBuffer** buffer, const VertexFormat** f)
{
    const std::string prefix = std::string(name) + ": ";
    // The count is tested before any argument is read, since a short call has no value at the
    // later positions.
    if (argc != want) {
        Fatal(prefix, "Illegal argument count");
        return false;
    }
    *buffer = Buffer_Get(GetArgInt32(args, 0));
    if (!*buffer) {
        Fatal(prefix, "specified buffer doesn't exists");
        return false;
    }
    *f = VertexFormat_Find(GetArgInt32(args, 1));
    if (!*f) {
        Fatal(prefix, "specified vertex format doesn't exist");
        return false;
    }
    return true;
}

// Puts the record in the state that vertex_begin, the writers and vertex_end would leave: a
// finished format, nothing being built and no partial vertex.
void Finish(VertexBuffer* r, const VertexFormat* f, int64_t bytes, int64_t vertices)
{
    r->writeOffset = bytes;
    r->vertexCount = vertices;
    r->finishedFormat = f->id;
    r->buildingFormat = -1;
    r->writtenMask = 0;
    r->elementCounter = 0;
    r->elementsPerVertex = f->numElements;
    r->buildingStride = f->stride;
}

BUILTIN(F_CreateFromBuffer)
{
    SetReal(*result, -1);
    IBuffer* buffer = nullptr;
    const VertexFormat* f = nullptr;
    if (!SourceArgs("vertex_create_buffer_from_buffer", argc, 2, args, &buffer, &f)) return;
    // A source without data counts as empty, which still yields a buffer of the minimum 256 bytes
    // with no vertices.
    const int64_t used = buffer->data ? buffer->used : 0;
    const int32_t index = Create("vertex_create_buffer_from_buffer", used < 256 ? 256 : used);
    if (index < 0) return;
    VertexBuffer* r = VertexBuffer_Get(index);
    if (used > 0) std::memcpy(r->data, buffer->data, size_t(used));
    // A format without bytes holds no vertices.
    Finish(r, f, used, f->stride > 0 ? used / f->stride : 0);
    SetReal(*result, index);
}

BUILTIN(F_CreateFromBufferExt)
{
    SetReal(*result, -1);
    IBuffer* buffer = nullptr;
    const VertexFormat* f = nullptr;
    if (!SourceArgs("vertex_create_buffer_from_buffer_ext", argc, 4, args, &buffer, &f)) return;
    const int32_t offset = GetArgInt32(args, 2);
    const int32_t count = GetArgInt32(args, 3);
    // Multiplied in 64 bits so that a large count cannot overflow before Create compares it with
    // the limit. A stride of 24 and a count of 100 ask for 2400 bytes.
    const int64_t bytes = int64_t(f->stride) * count;
    // A negative count is passed on as INT64_MAX, which Create refuses with its usual message.
    const int32_t index = Create("vertex_create_buffer_from_buffer_ext", count < 0 ? INT64_MAX : bytes);
    if (index < 0) return;
    VertexBuffer* r = VertexBuffer_Get(index);
    // The casts to int32_t lose nothing, because Create has already turned down larger sizes.
    if (bytes > 0 && buffer->data)
        Buffer_CopyMemoryToMemory(r->data, int32_t(bytes), buffer->data, buffer->size, offset, int32_t(bytes), 0,
                                  false, buffer->type == eBuffer_Wrap);
    Finish(r, f, bytes, count);
    SetReal(*result, index);
}

}  // namespace

void Function_BufferVertex_Init()
{
    // Binary buffers read vertex buffers through this link, so it is installed along with the
    // functions.
    VertexBuffer_InstallBufferLink();
    Function_Add("vertex_create_buffer", F_CreateBuffer, 0, 0);
    Function_Add("vertex_create_buffer_ext", F_CreateBufferExt, 1, 0);
    Function_Add("vertex_delete_buffer", F_DeleteBuffer, 1, 0);
    // The number after the function is its argument count. vertex_begin and others that ignore
    // argc read their arguments untested, so the number has to agree with what they read.
    Function_Add("vertex_begin", F_Begin, 2, 0);
    Function_Add("vertex_end", F_End, 1, 0);
    VertexBuilder_RegisterWriters();
    Function_Add("vertex_get_number", F_GetNumber, 1, 0);
    Function_Add("vertex_get_buffer_size", F_GetBufferSize, 1, 0);
    Function_Add("vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2, 0);
    Function_Add("vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4, 0);
}
