// The buffer built-ins of creation, typed access, position and queries, and the registrar of
// the whole family.
#include "data/buffer_builtins.h"

#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/debug/vm_error.h"

// Script calls arrive here with raw argument values; each function converts them, looks the buffer
// up in the buffer table and leaves the real work to the IBuffer. BufferArg reports a bad index as
// a runtime error, while QueryArg stays silent, so that asking about a buffer that does not exist
// is not an error. Buffers are looked up afresh on each call and no pointer is kept between calls,
// because a delete may come in between. Function_Buffers_Init must run before scripts can reach
// any of this by name. A custom message must hold one %d, which receives the index.
IBuffer* BufferArg(ScriptValue* args, int i, const char* message)
{
    const int32_t index = GetArgInt32(args, i);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer)
        RuntimeError(message, index);
    return buffer;
}

namespace {

// The buffer of a query built-in: only plain numbers, strings and bools name one, and nothing
// is reported.
IBuffer* QueryArg(const ScriptValue& v)
{
    // The kind is tested before converting, so an undefined value simply names no buffer instead
    // of raising a conversion error.
    switch (ValueKind(v)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        int32_t index = -1;
        // A value that cannot be converted, such as text that is no number, gives null just like
        // an unused index.
        return ValueToInt32(v, &index) ? Buffer_Get(index) : nullptr;
    }
    default: return nullptr;
    }
}

void F_BufferCreate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The failure answer is stored first, so each early return below leaves -1 for the script.
    SetReal(*result, -1);
    const int32_t size = GetArgInt32(args, 0);
    const int32_t type = GetArgInt32(args, 1);
    const int32_t alignment = GetArgInt32(args, 2);
    if (size < 1) {
        RuntimeError("buffer_create: Illegal size %d", size);
        return;
    }
    // One unsigned comparison checks both ends of 1 to 1024: alignment 0 gives 4294967295 and is
    // refused, 1 gives 0 and 1024 gives 1023, both accepted, and 1025 gives 1024 and is refused.
    // Values that are not powers of two, such as 3, pass.
    if (uint32_t(alignment - 1) >= 1024u) {
        RuntimeError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    SetReal(*result, Buffer_Create(size, type, alignment));
}

// Deleting an index that holds no buffer is silently ignored, unlike most other uses of a bad
// index.
void F_BufferDelete(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer)
        return;
    // While in_use is above zero something else still relies on the buffer, so it stays in the
    // table and the script gets an error.
    if (buffer->in_use >= 1) {
        RuntimeError("Cannot delete buffer, it's in use by %d others", buffer->in_use);
        return;
    }
    Buffer_Free(index);
}

void F_BufferWrite(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    // The value is passed on unconverted, since how it is stored depends on the type in argument
    // 1.
    SetReal(*result, buffer ? buffer->Write(GetArgInt32(args, 1), args[2]) : -1);
}

void F_BufferRead(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer)
        return;
    // A negative answer means that nothing was read; otherwise Read has already put the value in
    // result.
    if (buffer->Read(GetArgInt32(args, 1), *result) >= 0)
        return;
    // Read marks an out-of-range read by leaving kBufferOutside in result. That must be tested
    // before result is overwritten with 0; other failures give 0 without a message.
    const bool outside = ValueKind(*result) == VALUE_REAL && result->real == kBufferOutside;
    SetReal(*result, 0);
    if (outside)
        RuntimeError("Attempting to read from outside the buffer, returning 0");
}

void F_BufferPeek(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer)
        return;
    // Set before the call because Peek's answer is not checked: if it stores nothing, the script
    // sees undefined.
    SetUndefined(*result);
    buffer->Peek(GetArgInt32(args, 1), GetArgInt32(args, 2), *result);
}

void F_BufferPoke(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Poke(GetArgInt32(args, 1), GetArgInt32(args, 2), args[3]);
}

void F_BufferSeek(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    SetReal(*result, buffer ? buffer->Seek(GetArgInt32(args, 1), GetArgInt32(args, 2)) : -1);
}

void F_BufferTell(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    SetReal(*result, buffer ? buffer->position : -1);
}

void F_BufferGetSize(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    SetReal(*result, buffer ? buffer->size : -1);
}

void F_BufferResize(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Resize(GetArgInt32(args, 1));
}

void F_BufferGetType(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Uses the silent lookup, so a bad index gives -1 without an error.
    IBuffer* buffer = QueryArg(args[0]);
    SetReal(*result, buffer ? buffer->type : -1);
}

void F_BufferGetAlignment(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = QueryArg(args[0]);
    SetReal(*result, buffer ? buffer->alignment : -1);
}

void F_BufferExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, QueryArg(args[0]) ? 1 : 0);
    // SetReal marks the value as a real, so the kind is changed afterwards; the other order would
    // lose the bool.
    result->kind = VALUE_BOOL;
}

void F_BufferSizeOf(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The argument is a data type, not a buffer index, so no lookup takes place.
    SetReal(*result, Buffer_SizeOf(GetArgInt32(args, 0)));
}

void F_BufferGetAddress(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer)
        return;
    // Hands out the buffer's own memory, not a copy. in_use is not raised, so the pointer does not
    // hold back a later buffer_delete and must not be used after one.
    result->ptr = buffer->data;
    result->flags = 0;
    result->kind = VALUE_PTR;
}

// One row of the registration table: the script name, its handler and the number of arguments.
struct Entry {
    const char* name;
    BuiltinFn fn;
    // Must cover the highest argument the handler reads, as most handlers index args without
    // looking at the count they are given. F_BufferPoke reads args[3], so its row says 4.
    int32_t argCount;
};

// The family in its registration order.
const Entry kBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_get_type", F_BufferGetType, 1},
    {"buffer_get_alignment", F_BufferGetAlignment, 1},
    {"buffer_exists", F_BufferExists, 1},
    {"buffer_sizeof", F_BufferSizeOf, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
};

} // namespace

// A new built-in becomes callable by adding its row to the table; this loop needs no change.
void Function_Buffers_Init()
{
    for (const Entry& e : kBuiltins)
        Function_Add(e.name, e.fn, e.argCount, 0);
}
