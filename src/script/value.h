// Script values: the 16-byte tagged value held by every variable, argument,
// result, array element and data-structure cell, with the one set of copy and
// release rules every site uses, and the string and array holders behind them.
#pragma once

#include <cstdint>

class QNObjectBase;
class CScriptRef;
struct ScriptValue;

// Kinds: the low 24 bits of the kind word. Bits 31 and 30 belong to the data
// structures (a number cell standing for a nested map or list).
enum ScriptValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0xFFFFFF,
};

constexpr uint32_t VALUE_KIND_MASK = 0xFFFFFFu;

// Flags word. Bit 3 on a pointer value: the value owns the pointee and deletes
// it when released. Bits 0..2 carry property attributes on object cells.
constexpr uint32_t VALUE_FLAG_OWNED = 0x8u;
constexpr uint32_t PROP_ENUMERABLE = 0x1u;
constexpr uint32_t PROP_CONFIGURABLE = 0x2u;
constexpr uint32_t PROP_WRITABLE = 0x4u;

// Packed array index: row * 32000 + column; this value means "no index".
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;
constexpr int32_t ARRAY_ROW_STRIDE = 32000;

// Reference-counted, immutable text shared by every value that copied it. The text is never
// written after the holder is made, so what the text built-ins learn of it on first need (its
// character count, the last character position they found) stays true for the holder's life
// and is kept here; a new holder starts with both words 0 (nothing known, position 0 at byte 0).
// The object runtime's String methods keep what they learn the same way (script/string_units.h):
// the count of the text's UTF-16 code units and whether it is ASCII in bits 32 to 59 of the walk
// word, and the units themselves, for a text that is not ASCII and is read by position, in a
// table beside the holders, so that a holder read by no String method by position pays nothing
// for them: bit 60 of the walk word says the holder has a form there, and ReleaseString frees it
// with the holder.
struct RefCountedString {
    const char* text;   // UTF-8, NUL-terminated, memory-manager block; may be null
    int32_t refCount;   // 1 at creation
    int32_t length;     // bytes, 0 for a null text
    uint64_t walk;      // what the text built-ins and the String methods counted, 0 until then
    uint64_t cursor;    // last (character index << 32 | byte offset) found
};
// Every string a game keeps has a holder: it fills one cell of the memory manager's 32-byte pool.
static_assert(sizeof(RefCountedString) == 32, "a string holder is 32 bytes");

// The walk word's bits of the UTF-16 form (bits 32 to 60): bit 60 for a form kept for the
// holder's text in the table; the text built-ins' walk keeps its own bits (61 to 63 and 0 to 31)
// beside them.
constexpr uint64_t STRING_UNITS_KEPT = uint64_t(1) << 60;
constexpr uint64_t STRING_UNITS_BITS = ((uint64_t(1) << 29) - 1) << 32;

struct ArrayRow {
    int32_t length;     // 0 and no items for a row never written
    int32_t capacity;   // items the block holds; rows made elsewhere leave 0 (= length)
    ScriptValue* items;
};

// Two-dimensional copy-on-write script array.
struct RefCountedArray {
    int32_t refCount;
    int32_t rowCount;
    ArrayRow* rows;
    ScriptValue* owner;   // the one value that may write in place, or null
    // The value-to-text conversion's visit stamp (the save writer borrows it for its own walk
    // and puts it back). 64 bits, so that the conversion's counter never wraps.
    int64_t visitStamp;
};

// Anything a pointer value may own (flag bit 3): released by its virtual
// destructor when the owning value is released.
class OwnedPointee {
public:
    virtual ~OwnedPointee() = default;
};

struct ScriptValue {
    union {
        double real;
        int32_t i32;
        int64_t i64;
        void* ptr;
        RefCountedString* str;
        RefCountedArray* arr;
        QNObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(ScriptValue) == 16, "ScriptValue must stay 16 bytes");

// ---- out-of-line operations (value.cpp, strings.cpp, arrays.cpp) ----

// Releases what v holds; does not mark v undefined (callers use ReleaseValue).
void FreeValue(ScriptValue* v);
void ReleaseString(RefCountedString* s);

// ---- inline rules ----

inline uint32_t ValueKind(const ScriptValue& v) { return v.kind & VALUE_KIND_MASK; }

// Fixes an array's owner after a value was moved bitwise from 'from' to 'to'.
inline void ReownArray(ScriptValue* to, const ScriptValue* from) {
    if (to->arr && to->arr->owner == from) to->arr->owner = to;
}

// Kinds 1..4 (string, array, ptr, vec3) hold something to release.
inline bool ValueNeedsFree(const ScriptValue& v) { return ((v.kind - 1u) & VALUE_KIND_MASK) < 4u; }

inline void SetUndefined(ScriptValue& v) {
    v.i64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
}

inline void SetUnset(ScriptValue& v) {
    v.i64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
}

inline void SetReal(ScriptValue& v, double d) {
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
}

// Release rule: free what the value holds, leave it undefined.
inline void ReleaseValue(ScriptValue& v) {
    if (ValueNeedsFree(v)) FreeValue(&v);
    SetUndefined(v);
}

// Copy rule: src into a released dest. The "owns the pointee" flag is never
// copied: two values must never both own one object.
inline void CopyValue(ScriptValue& dest, const ScriptValue& src) {
    dest.kind = src.kind;
    dest.flags = src.flags & ~VALUE_FLAG_OWNED;
    switch (src.kind & VALUE_KIND_MASK) {
    case VALUE_STRING:
        dest.str = src.str;
        if (dest.str) dest.str->refCount++;
        break;
    case VALUE_ARRAY:
        dest.arr = src.arr;
        if (dest.arr) {
            dest.arr->refCount++;
            if (!dest.arr->owner) dest.arr->owner = &dest;
        }
        break;
    default:
        // Every other kind copies its payload as it is: numbers, pointers,
        // objects, and the function object of an accessor value; kinds
        // without a payload hold 0 there.
        dest.i64 = src.i64;
        break;
    }
}

// Puts a copy taken into tmp (CopyValue) into a released dest, as if the copy
// had been made there: an array without an owner gets dest as its owner.
inline void PlaceCopy(ScriptValue& dest, const ScriptValue& tmp) {
    dest = tmp;
    if ((tmp.kind & VALUE_KIND_MASK) == VALUE_ARRAY && tmp.arr && (!tmp.arr->owner || tmp.arr->owner == &tmp))
        tmp.arr->owner = &dest;
}

// Release dest, then copy src into it. Safe when src lives inside what dest
// held (an element of dest's own array) and when dest and src are one value.
inline void AssignCopy(ScriptValue& dest, const ScriptValue& src) {
    if (&dest == &src) return;
    if (!ValueNeedsFree(dest)) {
        CopyValue(dest, src);
        return;
    }
    ScriptValue tmp;
    CopyValue(tmp, src);
    ReleaseValue(dest);
    PlaceCopy(dest, tmp);
}

// Moves a value bitwise (src is left undefined), keeping array ownership.
inline void MoveValue(ScriptValue& dest, ScriptValue& src) {
    if (&dest == &src) return;
    dest = src;
    if ((src.kind & VALUE_KIND_MASK) == VALUE_ARRAY) ReownArray(&dest, &src);
    SetUndefined(src);
}

// ---- strings (strings.cpp) ----

// Makes a value that holds nothing a string value with a copy of text; a refused copy ends the
// run (MemoryManager::OnRefused).
void InitValueString(ScriptValue* v, const char* text);
// Releases v, then makes it a string value with a copy of text (null text: a string without
// a text, which reads as empty): the standard way to return a text. A copy refused for want of
// memory ends the run (MemoryManager::OnRefused), with v as it was: no text a game reads is
// ever cut to "" by a refusal.
void SetValueString(ScriptValue* v, const char* text);
// The same for a caller that names the refusal itself (a built-in's fatal "<name> :: out of
// memory"): false, with v as it was, when the copy is refused.
bool TrySetValueString(ScriptValue* v, const char* text);
// Releases v, then shares holder h (its count + 1).
void SetValueStringFromHolder(ScriptValue* v, RefCountedString* h);
// New holder (count 1) that takes over text, a memory-manager block of length bytes before its
// NUL; null, with the text freed, when the holder is refused. Every holder is made here.
RefCountedString* NewStringHolder(char* text, int32_t length);
// New holder with a copy of text (count 1; null text: a holder without a text). A refused
// holder or copy ends the run (MemoryManager::OnRefused).
RefCountedString* NewRefCountedString(const char* text);
// The same, null when the holder or the copy is refused: for a caller whose answer to that
// cannot be taken for a text (an error report that shows its bare message instead).
RefCountedString* NewRefCountedStringOrNull(const char* text);
// Memory-manager copy of s; null gives null. A copy refused for want of memory ends the run
// (MemoryManager::OnRefused).
char* DuplicateString(const char* s);
// The same, null when the copy is refused: for a caller that says so or goes on without it.
char* DuplicateStringOrNull(const char* s);
// Length up to the first NUL, or size when there is none.
int BoundedStrLen(const char* buf, int size);

// ---- objects (value.cpp) ----

QNObjectBase* InitValueObject(ScriptValue* v);
CScriptRef* InitValueScriptRef(ScriptValue* v);
// The kind's name as typeof gives it.
const char* KindName(const ScriptValue* v);

// ---- arrays (arrays.cpp) ----

// Error record of the last failing array operation; callers clear the flags
// they test before the operation that may set them.
struct ArrayErrorRecord {
    uint8_t indexError;
    int32_t row;
    int32_t column;
    int32_t rowCount;
    int32_t rowLength;   // -1 when the row does not exist
};
extern ArrayErrorRecord g_ArrayError;
extern uint8_t g_InstanceNotFound;

// Runtime errors of the game's code raised here ("trying to index a variable
// which is not an array", "ARRAY argument is unset", an array's growth refused for
// want of memory) go to this handler, which the error-report module installs; the
// operation then goes on as described.
using ValueErrorHandler = void (*)(const char* message);
extern ValueErrorHandler g_ValueErrorHandler;

RefCountedArray* CreateArray(ScriptValue* owner);
// Drops the reference of 'releasing' to a; frees the array at the last one.
void ReleaseArrayHolder(RefCountedArray* a, ScriptValue* releasing);
RefCountedArray* CopyArrayOnWrite(RefCountedArray* a, ScriptValue* newOwner);
bool ArrayGetValue(ScriptValue* dest, ScriptValue* src, int32_t index);
void ArraySetValue(ScriptValue* target, const ScriptValue* src, int32_t index);
void AssignValue(ScriptValue* target, const ScriptValue* src, int32_t index);
ScriptValue* ArrayElementAt(ScriptValue* v, int32_t index);
ScriptValue* ArrayElementForWrite(ScriptValue* v, int32_t index);
// Takes a row's items up to column into use (column at or past its length), growing its block
// by doubling when it has no room; the items taken read as real 0. The row's items may move.
// False when memory for the growth is refused: the row is left as it was.
bool ArrayRowExtend(ArrayRow& r, int32_t column);

// Splits a packed index: truncating division, remainder keeps the dividend's sign.
inline int32_t ArrayIndexRow(int32_t index) { return index / ARRAY_ROW_STRIDE; }
inline int32_t ArrayIndexColumn(int32_t index) { return index % ARRAY_ROW_STRIDE; }

// The element of v at (row, column) that a value holding nothing to release may be written
// into in place, as AssignValue would write it: an element of a row that holds nothing to
// release itself, or the next element at a row's end while the row's block has room (taken
// into use here). Null whenever the general store has more to do: v holds no array, shares one
// it does not own, the row or the block must grow, or the row or column is negative.
// Within one row of an array that may be written in place: the element at column that a value
// holding nothing to release may be written into (one that holds nothing to release itself, or
// the next at the row's end while its block has room, taken into use here); null otherwise.
inline ScriptValue* ArrayRowPlainSlot(ArrayRow& r, int32_t column) {
    // The unsigned comparison turns away negative columns too (lengths are never negative).
    if (uint32_t(column) < uint32_t(r.length)) return ValueNeedsFree(r.items[column]) ? nullptr : &r.items[column];
    if (column != r.length || column >= r.capacity) return nullptr;
    r.length = column + 1;
    return &r.items[column];
}

inline ScriptValue* ArrayElementForPlainWriteAt(ScriptValue* v, int32_t row, int32_t column) {
    if ((v->kind & VALUE_KIND_MASK) != VALUE_ARRAY || !v->arr) return nullptr;
    RefCountedArray* a = v->arr;
    if (a->owner != v && a->refCount != 1) return nullptr;
    // Unsigned comparisons turn away negative rows too (counts are never negative).
    if (uint32_t(row) >= uint32_t(a->rowCount)) return nullptr;
    ScriptValue* slot = ArrayRowPlainSlot(a->rows[row], column);
    if (slot && !a->owner) a->owner = v;
    return slot;
}
