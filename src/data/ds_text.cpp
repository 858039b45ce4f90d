// Value records and the hex text of a record.
#include "data/ds_text.h"

#include <cstring>

#include "core/system/console.h"
#include "core/digests/hex.h"
#include "core/memory/memory.h"
#include "core/streams/stream.h"
#include "data/ds_value.h"
#include "script/script_memory.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"

namespace {

// Arrays nest at most this deep in a record; deeper ones are written as undefined and
// refused when read.
constexpr int kMaxArrayDepth = 64;

// Arrays being written, so that an array inside itself is written as undefined.
struct WritePath {
    // The arrays now open, outermost first; entries from depth upward are unset and must not be
    // read.
    const RefCountedArray* arrays[kMaxArrayDepth];
    int depth = 0;

    // Compares addresses, not contents: equal but separate arrays are both written in full.
    bool Contains(const RefCountedArray* a) const
    {
        for (int i = 0; i < depth; ++i)
            if (arrays[i] == a)
                return true;
        return false;
    }
};

// Writes the kind, then a payload whose shape depends on it. ReadValueAt in current mode must
// consume exactly the same fields, or every later value is read from the wrong place.
void WriteValueAt(CStream* s, const ScriptValue& v, WritePath& path)
{
    const uint32_t kind = v.kind;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        s->WriteInteger(int32_t(kind));
        s->WriteReal(v.real);
        return;
    case VALUE_STRING:
        s->WriteInteger(int32_t(kind));
        s->WriteString(v.str != nullptr ? v.str->text : nullptr);
        return;
    case VALUE_ARRAY: {
        const RefCountedArray* a = v.arr;
        // With 64 arrays open the next one becomes undefined, which also keeps the push below
        // inside the path's fixed block.
        if (a != nullptr && (path.depth >= kMaxArrayDepth || path.Contains(a))) {
            s->WriteInteger(VALUE_UNDEFINED);
            return;
        }
        s->WriteInteger(int32_t(kind));
        // A null array is stored as one with no rows, so it reads back as an empty array.
        s->WriteInteger(a != nullptr ? a->rowCount : 0);
        if (a == nullptr)
            return;
        path.arrays[path.depth++] = a;
        for (int32_t r = 0; r < a->rowCount; ++r) {
            const ArrayRow& row = a->rows[r];
            s->WriteInteger(row.length);
            for (int32_t c = 0; c < row.length; ++c)
                WriteValueAt(s, row.items[c], path);
        }
        // Popped once written, so the same array may appear again beside itself and is written
        // again; only one inside itself is cut.
        --path.depth;
        return;
    }
    case VALUE_PTR:
        s->WriteInteger(int32_t(kind));
        // Widened to 64 bits, so the record has the same size whatever the pointer width.
        s->WriteInt64(int64_t(reinterpret_cast<uintptr_t>(v.ptr)));
        return;
    case VALUE_UNDEFINED: s->WriteInteger(int32_t(kind)); return;
    case VALUE_INT32:
        s->WriteInteger(int32_t(kind));
        s->WriteInteger(v.i32);
        return;
    case VALUE_INT64:
        s->WriteInteger(int32_t(kind));
        s->WriteInt64(v.i64);
        return;
    default:
        DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", int32_t(kind));
        // The kind goes out alone, and the reader takes no payload for an unknown kind either, so
        // the two stay in step.
        s->WriteInteger(int32_t(kind));
        return;
    }
}

// A string value of the next stored string; a zero-length string gives an empty text, or
// with noTextWhenEmpty a string value without text.
bool ReadString(ScriptValue& v, DsRecordReader& r, bool noTextWhenEmpty)
{
    const int32_t length = r.Int32();
    const uint8_t* bytes = nullptr;
    // Every refusal sets failed, which makes all later reads from this reader fail too.
    if (r.failed || length < 0 || !r.Bytes(size_t(length), &bytes)) {
        r.failed = true;
        return false;
    }
    if (length == 0) {
        InitValueString(&v, noTextWhenEmpty ? nullptr : "");
        return true;
    }
    // A text the read cannot have ends the run: the structure would stay short of it (or
    // empty) and be written back as the player's data.
    char* text = static_cast<char*>(MEMORY_ALLOC(size_t(length) + 1));
    if (text == nullptr) {
        Function_EndRefusal();
        // Function_EndRefusal may return, so the record is still failed here.
        return r.failed = true, false;
    }
    std::memcpy(text, bytes, size_t(length));
    InitValueString(&v, text);
    MEMORY_FREE(text);
    return true;
}

bool ReadValueAt(ScriptValue& v, DsRecordReader& r, int32_t mode, int depth);

bool ReadArray(ScriptValue& v, DsRecordReader& r, int32_t mode, int depth)
{
    // The outermost array is read at depth 0, so 64 levels pass and a 65th fails the whole record.
    if (depth >= kMaxArrayDepth)
        return r.failed = true, false;
    const int32_t rows = r.Int32();
    // Each row needs at least its 4-byte length, so 40 bytes left allow at most 10 rows. The test
    // bounds the allocation before a damaged count can size it.
    if (r.failed || rows < 0 || !r.CanHold(rows, 4))
        return r.failed = true, false;
    RefCountedArray* a = CreateArray(&v);
    v.arr = a;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    if (rows == 0)
        return true;
    // A block refused for want of memory ends the run, as a refused text does.
    a->rows = static_cast<ArrayRow*>(ScriptAlloc(sizeof(ArrayRow) * size_t(rows), __LINE__));
    if (!a->rows) {
        Function_EndRefusal();
        return r.failed = true, false;
    }
    a->rowCount = rows;
    const int64_t minBytes = mode == DS_READ_LEGACY ? 16 : 4;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t length = r.Int32();
        // An undefined item is a bare 4-byte kind, so outside legacy mode 12 bytes left allow at
        // most 3 items.
        if (r.failed || length < 0 || !r.CanHold(length, minBytes))
            return r.failed = true, false;
        ArrayRow& row = a->rows[i];
        if (length == 0)
            continue;
        row.items = static_cast<ScriptValue*>(ScriptAlloc(sizeof(ScriptValue) * size_t(length), __LINE__));
        if (!row.items) {
            Function_EndRefusal();
            return r.failed = true, false;
        }
        // ReadValueAt releases its target first, so the new cells must hold valid values before
        // any is read.
        for (int32_t c = 0; c < length; ++c)
            SetUndefined(row.items[c]);
        // Set before the items are read: if one fails, the row still covers only valid cells, read
        // or undefined.
        row.length = length;
        row.capacity = length;
        for (int32_t c = 0; c < length; ++c)
            if (!ReadValueAt(row.items[c], r, mode, depth + 1))
                return false;
    }
    return true;
}

bool ReadValueAt(ScriptValue& v, DsRecordReader& r, int32_t mode, int depth)
{
    // The target must be a valid value, not raw memory. The release leaves it undefined, and the
    // branches that return without setting a kind rely on that.
    ReleaseValue(v);
    const int32_t word = r.Int32();
    if (r.failed)
        return false;
    const uint32_t kind = uint32_t(word);
    if (mode == DS_READ_LEGACY) {
        // A legacy record holds a kind, a real and a string. The real is read only to step past
        // it, and the result is a string value whatever the kind says.
        r.Real();
        return ReadString(v, r, true);
    }
    if (mode == DS_READ_PREVIOUS) {
        switch (kind) {
        case VALUE_ARRAY: return ReadArray(v, r, mode, depth);
        case VALUE_STRING: return ReadString(v, r, true);
        case VALUE_REAL: SetReal(v, r.Real()); return !r.failed;
        case VALUE_PTR:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            // A kind stored without its payload keeps the kind where zero is a valid value.
            v.i64 = 0;
            v.flags = 0;
            v.kind = kind;
            return true;
        default: return true;   // undefined
        }
    }
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        v.real = r.Real();
        v.flags = 0;
        v.kind = kind;
        return !r.failed;
    case VALUE_STRING: return ReadString(v, r, false);
    case VALUE_ARRAY: return ReadArray(v, r, mode, depth);
    case VALUE_PTR:
        v.ptr = reinterpret_cast<void*>(uintptr_t(r.Int64()));
        v.flags = 0;
        v.kind = VALUE_PTR;
        return !r.failed;
    case VALUE_UNDEFINED: return true;
    case VALUE_INT32:
        // Clearing the wide member first leaves no old bits beside the 32-bit number.
        v.i64 = 0;
        v.i32 = r.Int32();
        v.flags = 0;
        v.kind = VALUE_INT32;
        return !r.failed;
    case VALUE_INT64:
        v.i64 = r.Int64();
        v.flags = 0;
        v.kind = VALUE_INT64;
        return !r.failed;
    default:
        DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n", word);
        // Not a failure: the value stays undefined and reading goes on right after the kind.
        return true;
    }
}

}  // namespace

// Assembles the bytes lowest first, so host byte order and alignment do not matter: 66 00 00 00
// gives 102. A failed read gives 0, also a valid number, so callers must test failed.
int32_t DsRecordReader::Int32()
{
    const uint8_t* p;
    if (!Bytes(4, &p))
        return 0;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int64_t DsRecordReader::Int64()
{
    const uint8_t* p;
    if (!Bytes(8, &p))
        return 0;
    uint64_t v = 0;
    // Starts at the last byte, which ends up highest: 01 02 followed by six zeros gives 513.
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return int64_t(v);
}

double DsRecordReader::Real()
{
    const int64_t bits = Int64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Hands out a pointer into the record itself, not a copy, so it lasts only as long as data. On
// failure out is left unset.
bool DsRecordReader::Bytes(size_t count, const uint8_t** out)
{
    // Comparing with what is left, rather than adding count to position, cannot overflow and keeps
    // position within size.
    if (failed || count > Left()) {
        failed = true;
        return false;
    }
    *out = data + position;
    position += count;
    return true;
}

bool DsRecordReader::CanHold(int64_t count, int64_t minBytes)
{
    // Dividing avoids an overflowing product; minBytes must not be 0. With 20 bytes left and 16
    // per record, 1 fits and 2 do not.
    return count >= 0 && uint64_t(count) <= Left() / uint64_t(minBytes);
}

void Ds_WriteValue(CStream* stream, const ScriptValue& value)
{
    // A fresh path for each call, so nesting is counted from this value.
    WritePath path;
    WriteValueAt(stream, value, path);
}

bool Ds_ReadValue(ScriptValue& value, DsRecordReader& reader, int32_t mode)
{
    // The old content is gone even when the read fails.
    return ReadValueAt(value, reader, mode, 0) && !reader.failed;
}

char* Ds_RecordText(CStream* stream)
{
    // A record missing a refused write would read back as other data, and an empty text would
    // be written as the player's: the run ends instead.
    char* hex = stream->GrowthRefused() ? nullptr : stream->ToHexString();
    if (hex == nullptr)
        Function_EndRefusal();
    return hex;
}

uint8_t* Ds_DecodeText(const char* text, size_t* size)
{
    *size = 0;
    if (text == nullptr)
        return nullptr;
    const size_t pairs = Hex_LeadingPairs(text);
    // Null with size 0 covers a null text, no pairs and a refused block alike; the size is set
    // only after decoding.
    if (pairs == 0)
        return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(MEMORY_ALLOC(pairs));
    if (bytes == nullptr) {
        Function_EndRefusal();
        return nullptr;
    }
    Hex_Decode(text, pairs, bytes);
    *size = pairs;
    return bytes;
}
