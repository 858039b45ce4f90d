// The buffer built-ins of the "Buffers.." group and the checks they share.
#pragma once

#include <cstdint>

#include "vm/calls/builtin_table.h"

class IBuffer;

// Registers the buffer built-ins (the first registrar of the "Buffers.." step).
void Function_Buffers_Init();

// The buffer named by argument i, or null after "Illegal Buffer Index %d" (with the format's
// own text when one is given).
IBuffer* BufferArg(ScriptValue* args, int i, const char* message = "Illegal Buffer Index %d");

// Built-ins of files, digests, base64, copies, surfaces, compression and the vertex-buffer
// conversions (buffer_builtins_ops.cpp).
void F_BufferSave(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferSaveExt(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferLoad(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferLoadExt(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferLoadPartial(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferCopy(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferFill(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferMD5(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferSHA1(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferBase64Encode(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferBase64Decode(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferBase64DecodeExt(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferGetSurface(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferSetSurface(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferCompress(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferDecompress(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferCreateFromVertexBuffer(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferCreateFromVertexBufferExt(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
void F_BufferCopyFromVertexBuffer(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
