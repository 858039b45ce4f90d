// Writing and reading values in the save format.
#include "vm/values/value_save.h"

#include <climits>

#include "core/containers/work_stack.h"
#include "core/memory/memory.h"
#include "script/array_walk.h"
#include "script/object_base.h"
#include "script/script_memory.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/links/world_link.h"

namespace {

void WriteAs(IValueBuffer* b, int type, const ScriptValue& v)
{
    b->Write(type, &v);
}

void WriteF64(IValueBuffer* b, double d)
{
    ScriptValue v;
    SetReal(v, d);
    WriteAs(b, kBufferF64, v);
}

void WriteU64(IValueBuffer* b, int64_t n)
{
    ScriptValue v;
    v.i64 = n;
    v.flags = 0;
    v.kind = VALUE_INT64;
    WriteAs(b, kBufferU64, v);
}

// Reads one item of a buffer type as the getter of its native type takes it.
template <typename T>
T ReadAs(IValueBuffer* b, int type, T (*get)(ScriptValue*, int))
{
    ScriptValue v;
    SetUndefined(v);
    b->Read(type, &v);
    T n = get(&v, 0);
    ReleaseValue(v);
    return n;
}

int64_t ReadU64(IValueBuffer* b) { return ReadAs(b, kBufferU64, GetArgInt64); }
double ReadF64(IValueBuffer* b) { return ReadAs(b, kBufferF64, GetArgReal); }

} // namespace

void WriteS32(IValueBuffer* buffer, int32_t n)
{
    ScriptValue v;
    SetReal(v, n);
    WriteAs(buffer, kBufferS32, v);
}

int32_t ReadS32(IValueBuffer* buffer)
{
    return ReadAs(buffer, kBufferS32, GetArgInt32);
}

bool ReadS32AsBool(IValueBuffer* buffer)
{
    return ReadAs(buffer, kBufferS32, GetArgBool);
}

void WriteU32(IValueBuffer* buffer, uint32_t n)
{
    ScriptValue v;
    SetReal(v, double(n));
    WriteAs(buffer, kBufferU32, v);
}

uint32_t ReadU32(IValueBuffer* buffer)
{
    return ReadAs(buffer, kBufferU32, GetArgUInt32);
}

void WriteF32(IValueBuffer* buffer, float f)
{
    ScriptValue v;
    SetReal(v, f);
    WriteAs(buffer, kBufferF32, v);
}

float ReadF32(IValueBuffer* buffer)
{
    return ReadAs(buffer, kBufferF32, GetArgFloat);
}

void IValueBuffer::WriteTextItem(const char* text)
{
    ScriptValue v;
    SetUndefined(v);
    SetValueString(&v, text);
    Write(kBufferString, &v);
    ReleaseValue(v);
}

void WriteText(IValueBuffer* buffer, const char* text)
{
    buffer->WriteTextItem(text ? text : "");
}

char* ReadText(IValueBuffer* buffer)
{
    ScriptValue v;
    SetUndefined(v);
    buffer->Read(kBufferString, &v);
    const char* text = ValueKind(v) == VALUE_STRING ? GetArgString(&v, 0) : "";
    char* copy = DuplicateString(text ? text : "");
    ReleaseValue(v);
    return copy;
}

namespace {

// Held in an array's visit stamp while the writer is inside it: met again, it holds itself.
constexpr int64_t kOnSavePath = INT64_MIN;

const char* s_refusal = nullptr;
SavedInstanceValues* s_instances = nullptr;

// The arrays being written or read, innermost on top (writing: each walk's stamp is the one its
// array had before).
using ArraySteps = WorkStack<ArrayWalk>;

void Refuse(const char* why)
{
    if (s_refusal == nullptr)
        s_refusal = why;
}

// Writes a value, an array only up to its row count: the walk writes its rows. An array the
// walk is inside, past the depth bound or beyond the walk's memory is written as undefined.
bool WriteOne(const ScriptValue* value, IValueBuffer* buffer, ArraySteps& path)
{
    const uint32_t kind = ValueKind(*value);
    if (kind == VALUE_ARRAY && value->arr) {
        RefCountedArray* a = value->arr;
        const char* refusal = nullptr;
        if (a->visitStamp == kOnSavePath)
            refusal = kSaveRefusedCycle;
        else if (path.Size() >= size_t(kSavedDepthLimit))
            refusal = kSaveRefusedDepth;
        else if (!path.Push(ArrayWalk_Begin(a, a->visitStamp)))
            refusal = kSaveRefusedMemory;
        if (refusal != nullptr) {
            Refuse(refusal);
            WriteS32(buffer, VALUE_UNDEFINED);
            return false;
        }
        a->visitStamp = kOnSavePath;
        WriteS32(buffer, int32_t(value->kind));
        WriteS32(buffer, a->rowCount);
        return true;
    }
    if (kind == VALUE_OBJECT && value->obj && value->obj->objectKind == OBJECT_INSTANCE && g_VMWorld.instanceIdOf) {
        WriteS32(buffer, int32_t(value->kind | kSavedInstanceMark));
        WriteS32(buffer, g_VMWorld.instanceIdOf(value->obj));
        return true;
    }
    WriteS32(buffer, int32_t(value->kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: WriteF64(buffer, value->real); break;
    case VALUE_STRING: buffer->Write(kBufferString, value); break;
    case VALUE_ARRAY: WriteS32(buffer, 0); break;
    case VALUE_PTR: WriteU64(buffer, int64_t(reinterpret_cast<intptr_t>(value->ptr))); break;
    case VALUE_INT32: WriteS32(buffer, value->i32); break;
    case VALUE_INT64: WriteU64(buffer, value->i64); break;
    default: break;
    }
    return true;
}

// Reads a value whose kind word is read already, an array only up to its rows block: the walk
// reads its rows. An array past the depth bound (which a checked save never holds) reads as
// empty; one the walk has no memory left for ends the run with the report.
void ReadOne(ScriptValue* value, uint32_t kindWord, IValueBuffer* buffer, ArraySteps& path)
{
    ReleaseValue(*value);
    value->kind = kindWord;
    value->flags = 0;
    value->i64 = 0;
    switch (kindWord & VALUE_KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: value->real = ReadF64(buffer); break;
    case VALUE_STRING: {
        ScriptValue text;
        SetUndefined(text);
        buffer->Read(kBufferString, &text);
        if (ValueKind(text) == VALUE_STRING) {
            value->str = text.str;
        } else {
            ReleaseValue(text);
            value->str = nullptr;
        }
        break;
    }
    case VALUE_ARRAY: {
        int32_t rows = ReadS32(buffer);
        if (rows < 0 || rows > kSavedCountLimit)
            rows = 0;
        RefCountedArray* a = CreateArray(value);
        value->arr = a;
        if (rows == 0 || path.Size() >= size_t(kSavedDepthLimit))
            break;
        // A walk record or a block refused here would leave the rest of the save read out of step.
        if (!path.Push(ArrayWalk_Begin(a, 0)))
            MemoryManager::OnRefused();
        a->rows = static_cast<ArrayRow*>(ScriptAlloc(sizeof(ArrayRow) * size_t(rows), __LINE__));
        if (!a->rows)
            MemoryManager::OnRefused();
        a->rowCount = rows;
        break;
    }
    case VALUE_PTR: value->ptr = reinterpret_cast<void*>(intptr_t(ReadU64(buffer))); break;
    case VALUE_INT32: value->i32 = ReadS32(buffer); break;
    case VALUE_INT64: value->i64 = ReadU64(buffer); break;
    case VALUE_OBJECT:
        if (kindWord & kSavedInstanceMark) {
            value->kind = kindWord & ~kSavedInstanceMark;
            const int32_t id = ReadS32(buffer);
            if (s_instances)
                s_instances->Push({value, id});
        }
        break;
    default: break;
    }
}

// Reads the rest of a value whose kind word is read, arrays nested at any depth without native
// stack.
void ReadAfterKind(ScriptValue* value, uint32_t kindWord, IValueBuffer* buffer)
{
    ArraySteps path;
    ReadOne(value, kindWord, buffer, path);
    while (!path.Empty()) {
        ArrayWalk& top = path.Top();
        ScriptValue* item = nullptr;
        switch (ArrayWalk_Next(top, &item)) {
        case kArrayRowBegins: {
            // The row is made before its items are read into it.
            int32_t length = ReadS32(buffer);
            if (length < 0 || length > kSavedCountLimit)
                length = 0;
            ArrayRow& row = top.array->rows[top.row];
            if (length > 0) {
                row.items = static_cast<ScriptValue*>(ScriptAlloc(sizeof(ScriptValue) * size_t(length), __LINE__));
                if (!row.items)
                    MemoryManager::OnRefused();
                row.length = length;
                for (int32_t i = 0; i < row.length; ++i)
                    SetUndefined(row.items[i]);
            }
            break;
        }
        case kArrayItem: ReadOne(item, uint32_t(ReadS32(buffer)), buffer, path); break;   // may move the top
        case kArrayRowEnds: break;
        case kArrayEnds: path.Pop(); break;
        }
    }
}

} // namespace

const char* ValueSave_Refusal()
{
    return s_refusal;
}

void ValueSave_ClearRefusal()
{
    s_refusal = nullptr;
}

bool WriteValueToBuffer(const ScriptValue* value, IValueBuffer* buffer)
{
    // Data nested any deep takes no native stack.
    ArraySteps path;
    bool whole = WriteOne(value, buffer, path);
    while (!path.Empty()) {
        ArrayWalk& top = path.Top();
        ScriptValue* item = nullptr;
        switch (ArrayWalk_Next(top, &item)) {
        case kArrayRowBegins: WriteS32(buffer, top.array->rows[top.row].length); break;
        case kArrayItem: whole &= WriteOne(item, buffer, path); break;   // may move the top
        case kArrayRowEnds: break;
        case kArrayEnds:
            top.array->visitStamp = top.stamp;
            path.Pop();
            break;
        }
    }
    return whole;
}

void ValueSave_CollectInstances(SavedInstanceValues* list)
{
    s_instances = list;
}

void SkipValueInBuffer(IValueBuffer* buffer)
{
    SavedInstanceValues* list = s_instances;
    s_instances = nullptr;
    ScriptValue dropped;
    SetUndefined(dropped);
    ReadValueFromBuffer(&dropped, buffer);
    ReleaseValue(dropped);
    s_instances = list;
}

void ReadValueFromBuffer(ScriptValue* value, IValueBuffer* buffer)
{
    ReadAfterKind(value, uint32_t(ReadS32(buffer)), buffer);
}

void ReadValueOrRuntimeObject(ScriptValue* value, IValueBuffer* buffer, const ScriptValue* runtime)
{
    const uint32_t kindWord = uint32_t(ReadS32(buffer));
    // Such a kind word has nothing after it: the save has no value to put there.
    if (runtime != nullptr && (kindWord & VALUE_KIND_MASK) == VALUE_OBJECT && !(kindWord & kSavedInstanceMark)) {
        AssignCopy(*value, *runtime);
        return;
    }
    ReadAfterKind(value, kindWord, buffer);
}
