// Typed entries of the operand stack. The stack is a byte stack growing downward whose entries
// are 4, 8 or 16 bytes wide (the data types of the bytecode), so an entry's address is only
// 4-byte aligned: entries are read and written through these helpers. A 16-byte value on the
// stack never owns an array holder, so moving entries bitwise never leaves a stale owner.
#pragma once

#include <cstdint>
#include <cstring>

#include "script/value.h"
#include "vm/run/exec_context.h"

// One unaligned load or store of a scalar entry.
template <class T> inline T Stack_Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> inline void Stack_Store(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

inline int32_t Stack_ReadInt(const uint8_t* p) { return Stack_Load<int32_t>(p); }
inline void Stack_WriteInt(uint8_t* p, int32_t v) { Stack_Store(p, v); }
inline uint32_t Stack_ReadUInt(const uint8_t* p) { return Stack_Load<uint32_t>(p); }
inline void Stack_WriteUInt(uint8_t* p, uint32_t v) { Stack_Store(p, v); }
inline double Stack_ReadDouble(const uint8_t* p) { return Stack_Load<double>(p); }
inline void Stack_WriteDouble(uint8_t* p, double v) { Stack_Store(p, v); }
inline int64_t Stack_ReadInt64(const uint8_t* p) { return Stack_Load<int64_t>(p); }
inline void Stack_WriteInt64(uint8_t* p, int64_t v) { Stack_Store(p, v); }
inline float Stack_ReadFloat(const uint8_t* p) { return Stack_Load<float>(p); }

// 16-byte value entries move as two 8-byte words (payload; flags and kind), written and read
// the same way, so that a value pushed by one instruction forwards straight into the next.

// A 16-byte value entry, read bitwise: the caller takes over what it holds.
inline void Stack_LoadValue(ScriptValue& out, const uint8_t* p)
{
    uint64_t lo, hi;
    std::memcpy(&lo, p, 8);
    std::memcpy(&hi, p + 8, 8);
    out.i64 = int64_t(lo);
    out.flags = uint32_t(hi);
    out.kind = uint32_t(hi >> 32);
}

inline void Stack_PutWords(uint8_t* p, uint64_t lo, uint32_t flags, uint32_t kind)
{
    const uint64_t hi = uint64_t(flags) | uint64_t(kind) << 32;
    std::memcpy(p, &lo, 8);
    std::memcpy(p + 8, &hi, 8);
}

// Moves v into a 16-byte entry; v's references now belong to the entry.
inline void Stack_StoreValue(uint8_t* p, const ScriptValue& v)
{
    Stack_PutWords(p, uint64_t(v.i64), v.flags, v.kind);
    if ((v.kind & VALUE_KIND_MASK) == VALUE_ARRAY && v.arr && v.arr->owner == &v)
        v.arr->owner = nullptr;
}

// Writes a copy (copy rule, without taking array ownership) of src into a 16-byte entry.
inline void Stack_StoreCopy(uint8_t* p, const ScriptValue& src)
{
    const uint32_t kind = src.kind & VALUE_KIND_MASK;
    if (kind == VALUE_STRING) {
        if (src.str)
            src.str->refCount++;
    } else if (kind == VALUE_ARRAY) {
        if (src.arr)
            src.arr->refCount++;
    }
    Stack_PutWords(p, uint64_t(src.i64), src.flags & ~VALUE_FLAG_OWNED, src.kind);
}

// Releases a 16-byte entry (release rule).
inline void Stack_ReleaseValue(uint8_t* p)
{
    ScriptValue v;
    Stack_LoadValue(v, p);
    ReleaseValue(v);
}

// The result of a run that ended at sp: the value on top of its stack, when at least one was
// pushed above its frame, moved into *result; with no result asked for, released.
inline void Stack_TakeResult(const VMExecContext* ctx, uint8_t* sp, ScriptValue* result)
{
    if (!sp || sp > ctx->frame - 16)
        return;
    if (!result) {
        Stack_ReleaseValue(sp);
        return;
    }
    ReleaseValue(*result);
    Stack_LoadValue(*result, sp);
}

// Bytes of a stack entry of each data type (0 for the types that occupy nothing).
constexpr int32_t kStackEntrySize[16] = {8, 4, 4, 8, 4, 16, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// Margin kept below the stack pointer: every instruction starts with at least this much room
// (the run loop grows the stack otherwise); an instruction that can push more asks for room
// with VM_EnsureStack first.
constexpr int32_t kStackMargin = 1024;
// Bytes of readable slack above the top of every stack buffer, so that a malformed code's
// pops past the top stay inside the block until the run loop stops it.
constexpr int32_t kStackSlack = 16384;

// Doubles the stack buffer (moving its contents, the frame and the argument pointers); returns
// the moved stack pointer, or null when it has reached its largest size. Memory refused to it
// ends the run with the out-of-memory report.
uint8_t* VM_GrowStack(VMExecContext* ctx, uint8_t* sp);
// Returns a stack pointer below which at least bytes + kStackMargin bytes are free (growing
// the stack as often as needed), or null when no memory was left.
uint8_t* VM_EnsureStack(VMExecContext* ctx, uint8_t* sp, int64_t bytes);

// Makes count 16-byte values starting at sp addressable as a ScriptValue array: when sp is not
// 8-byte aligned, the values move 4 bytes down. Returns their (aligned) address.
inline uint8_t* VM_AlignValues(uint8_t* sp, int32_t count)
{
    if ((reinterpret_cast<uintptr_t>(sp) & 7) == 0)
        return sp;
    std::memmove(sp - 4, sp, size_t(count) * 16);
    return sp - 4;
}

inline ScriptValue* Stack_Values(uint8_t* alignedSp)
{
    return reinterpret_cast<ScriptValue*>(alignedSp);
}
