// Write and Read of the six structures. A read fills a fresh structure and swaps it in only
// when the whole record was read, so a damaged text leaves the structure as it was; memory
// refused while reading ends the run.
#include <cstring>
#include <utility>

#include "core/memory/memory.h"
#include "core/streams/stream.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "data/ds_text.h"
#include "data/ds_value.h"
#include "vm/calls/builtin_table.h"

namespace {

// Turns the six structures into text and back. A Write puts its version number, then the sizes,
// then the cells on a stream, and Finish makes the text of it. The matching Read decodes the text
// through Record, checks the version and the sizes, and takes the cells in the order Write put
// them, so a change of order on one side needs the same change on the other. A version one below
// the current one is still accepted. The map also reads an older form of plain text with colons
// and commas, through ReadLegacy. A Read returns 1 when the structure was replaced and 0
// otherwise.
constexpr int32_t kStackVersion = 102, kQueueVersion = 202, kListVersion = 302, kMapVersion = 402,
                  kPriorityVersion = 502, kGridVersion = 602;

// The decoded record of a text and its version; version 0 when the text is too short.
struct Record {
    uint8_t* bytes = nullptr;
    DsRecordReader reader{nullptr, 0};
    int32_t version = 0;

    explicit Record(const char* text)
    {
        size_t size = 0;
        bytes = Ds_DecodeText(text, &size);
        reader = DsRecordReader{bytes, size};
        // Taking the version here leaves the reader at the first size word. A shorter text keeps
        // version 0, which Mode refuses.
        if (size >= 4)
            version = reader.Int32();
    }
    ~Record() { MEMORY_FREE(bytes); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // The reading mode of this record's values, or -1 when the version is not one of ours.
    int32_t Mode(int32_t current, bool legacy) const
    {
        if (version != current && version != current - 1)
            return -1;
        if (legacy)
            return DS_READ_LEGACY;
        return version == current ? DS_READ_CURRENT : DS_READ_PREVIOUS;
    }
    // The least room one value takes in the record, handed to CanHold so that a damaged count is
    // turned down before cells are allocated for it.
    int64_t MinBytes(int32_t mode) const { return mode == DS_READ_LEGACY ? 16 : 4; }
};

// Stops at the first value that cannot be read and leaves the earlier cells filled, so the caller
// must dispose of them. With count 0 the cells pointer is never touched and may be null.
bool ReadCells(ScriptValue* cells, int64_t count, Record& record, int32_t mode)
{
    for (int64_t i = 0; i < count; ++i)
        if (!Ds_ReadValue(cells[i], record.reader, mode))
            return false;
    return true;
}

char* Finish(CStream& s) { return Ds_RecordText(&s); }

}  // namespace

// ---- stack ----

char* CDS_Stack::Write() const
{
    CStream s;
    s.WriteInteger(kStackVersion);
    s.WriteInteger(count);
    for (int32_t i = 0; i < count; ++i)
        Ds_WriteValue(&s, items[i]);
    return Finish(s);
}

int CDS_Stack::Read(const char* text, bool legacy)
{
    Record record(text);
    const int32_t mode = record.Mode(kStackVersion, legacy);
    if (mode < 0)
        return 0;
    const int32_t n = record.reader.Int32();
    if (record.reader.failed || !record.reader.CanHold(n, record.MinBytes(mode)))
        return 0;
    CDS_Stack fresh;
    // An empty stack keeps items null: the allocator also gives null for a count of 0, which must
    // not pass for a refusal here.
    if (n > 0 && (fresh.items = Ds_AllocCellsOrEnd(n)) == nullptr)
        return 0;
    fresh.count = fresh.capacity = n;
    if (!ReadCells(fresh.items, n, record, mode))
        return 0;
    // The exchange leaves the old cells in fresh, which takes them along when it goes out of
    // scope.
    std::swap(count, fresh.count);
    std::swap(capacity, fresh.capacity);
    std::swap(items, fresh.items);
    return 1;
}

// ---- queue ----

char* CDS_Queue::Write() const
{
    CStream s;
    s.WriteInteger(kQueueVersion);
    s.WriteInteger(tail);
    s.WriteInteger(head);
    s.WriteInteger(capacity);
    // The slots are written up to the capacity, not just those between head and tail, so that both
    // indexes still point at the same slots after a read.
    for (int32_t i = 0; i < capacity; ++i)
        Ds_WriteValue(&s, slots[i]);
    return Finish(s);
}

int CDS_Queue::Read(const char* text, bool legacy)
{
    Record record(text);
    const int32_t mode = record.Mode(kQueueVersion, legacy);
    if (mode < 0)
        return 0;
    DsRecordReader& r = record.reader;
    // Declarators are evaluated left to right, so the three words are taken in the order Write put
    // them: tail, head, capacity.
    const int32_t t = r.Int32(), h = r.Int32(), c = r.Int32();
    // The indexes must satisfy 0 <= head <= tail <= capacity. Tail 5, head 2, capacity 8 passes
    // and is followed by 8 values; tail 9 with capacity 8 is refused.
    if (r.failed || h < 0 || h > t || t > c || !r.CanHold(c, record.MinBytes(mode)))
        return 0;
    CDS_Queue fresh;
    if (c > 0 && (fresh.slots = Ds_AllocCellsOrEnd(c)) == nullptr)
        return 0;
    fresh.capacity = c;
    if (!ReadCells(fresh.slots, c, record, mode))
        return 0;
    fresh.tail = t;
    fresh.head = h;
    std::swap(tail, fresh.tail);
    std::swap(head, fresh.head);
    std::swap(capacity, fresh.capacity);
    std::swap(slots, fresh.slots);
    return 1;
}

// ---- list ----

char* CDS_List::Write() const
{
    CStream s;
    s.WriteInteger(kListVersion);
    s.WriteInteger(count);
    for (int32_t i = 0; i < count; ++i)
        Ds_WriteValue(&s, items[i]);
    return Finish(s);
}

int CDS_List::Read(const char* text, bool legacy)
{
    Record record(text);
    const int32_t mode = record.Mode(kListVersion, legacy);
    if (mode < 0)
        return 0;
    const int32_t n = record.reader.Int32();
    if (record.reader.failed || !record.reader.CanHold(n, record.MinBytes(mode)))
        return 0;
    // Unlike the other reads, this one fills a bare block of cells instead of a second list, so
    // the failure path below has to release the cells itself.
    ScriptValue* cells = n > 0 ? Ds_AllocCellsOrEnd(n) : nullptr;
    if (n > 0 && cells == nullptr)
        return 0;
    if (!ReadCells(cells, n, record, mode)) {
        // The loop covers the cells that were never reached too; new cells read as the real 0, so
        // releasing them does no harm.
        for (int32_t i = 0; i < n; ++i)
            Ds_Release(cells[i]);
        MEMORY_FREE(cells);
        return 0;
    }
    // Read values never carry marks; the old items' nested structures go with the clear.
    Clear();
    // Clear has dealt with the old items, so only their block is left to free before the pointer
    // is replaced.
    MEMORY_FREE(items);
    items = cells;
    count = capacity = n;
    return 1;
}

// ---- priority queue ----

char* CDS_Priority::Write() const
{
    CStream s;
    s.WriteInteger(kPriorityVersion);
    s.WriteInteger(count);
    // The priorities go out as one run and the values as a second one, both in the same index
    // order, so entry i of one belongs to entry i of the other.
    for (int32_t i = 0; i < count; ++i)
        Ds_WriteValue(&s, priorities[i]);
    for (int32_t i = 0; i < count; ++i)
        Ds_WriteValue(&s, values[i]);
    return Finish(s);
}

int CDS_Priority::Read(const char* text, bool legacy)
{
    Record record(text);
    const int32_t mode = record.Mode(kPriorityVersion, legacy);
    if (mode < 0)
        return 0;
    const int32_t n = record.reader.Int32();
    // There are two cells for an entry, so a count of 3 needs room for 6 values. The product is
    // taken in 64 bits because doubling a large count would overflow 32.
    if (record.reader.failed || n < 0 || !record.reader.CanHold(int64_t(n) * 2, record.MinBytes(mode)))
        return 0;
    CDS_Priority fresh;
    if (n > 0) {
        fresh.values = Ds_AllocCellsOrEnd(n);
        // The second block is asked for only when the first was had. If either is missing, both
        // are freed and the pointers set to null, so fresh keeps no pointer to freed memory.
        fresh.priorities = fresh.values != nullptr ? Ds_AllocCellsOrEnd(n) : nullptr;
        if (fresh.values == nullptr || fresh.priorities == nullptr) {
            MEMORY_FREE(fresh.values);
            MEMORY_FREE(fresh.priorities);
            fresh.values = fresh.priorities = nullptr;
            return 0;
        }
    }
    fresh.valueCapacity = fresh.priorityCapacity = n;
    fresh.count = n;
    if (!ReadCells(fresh.priorities, n, record, mode) || !ReadCells(fresh.values, n, record, mode))
        return 0;
    std::swap(count, fresh.count);
    std::swap(valueCapacity, fresh.valueCapacity);
    std::swap(priorityCapacity, fresh.priorityCapacity);
    std::swap(values, fresh.values);
    std::swap(priorities, fresh.priorities);
    return 1;
}

// ---- grid ----

char* CDS_Grid::Write() const
{
    CStream s;
    s.WriteInteger(kGridVersion);
    s.WriteInteger(width);
    s.WriteInteger(height);
    // The text runs down the columns while the cells are stored by rows. With width 3 and height 2
    // the stored cells go out as 0, 3, 1, 4, 2, 5.
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
            Ds_WriteValue(&s, cells[int64_t(x) + int64_t(y) * width]);
    return Finish(s);
}

int CDS_Grid::Read(const char* text, bool legacy)
{
    Record record(text);
    const int32_t mode = record.Mode(kGridVersion, legacy);
    if (mode < 0)
        return 0;
    DsRecordReader& r = record.reader;
    const int32_t w = r.Int32(), h = r.Int32();
    if (r.failed || !SizeIsValid(w, h) || !r.CanHold(int64_t(w) * h, record.MinBytes(mode)))
        return 0;
    CDS_Grid fresh;
    // Both sides can be large, so the cell count is a 64-bit product.
    const int64_t n = int64_t(w) * h;
    if (n > 0 && (fresh.cells = Ds_AllocCellsOrEnd(n)) == nullptr)
        return 0;
    fresh.width = w;
    fresh.height = h;
    // The same column order as in Write; a plain run over the cells would scramble a grid with
    // more than one row and column.
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y)
            if (!Ds_ReadValue(*fresh.Cell(x, y), r, mode))
                return 0;
    std::swap(cells, fresh.cells);
    std::swap(width, fresh.width);
    std::swap(height, fresh.height);
    return 1;
}

// ---- map ----

char* CDS_Map::Write() const
{
    CStream s;
    s.WriteInteger(kMapVersion);
    s.WriteInteger(m_count);
    // The pairs follow the order of ForEach, key before value.
    ForEach([&s](const CDS_MapEntry& e) {
        Ds_WriteValue(&s, e.key);
        Ds_WriteValue(&s, e.value);
    });
    return Finish(s);
}

namespace {

// One part of a legacy entry: the characters up to ',', ':' or the end.
struct LegacyPart {
    const char* text;
    size_t length;
};

bool UpperHexDigit(char c, int* value)
{
    if (c >= '0' && c <= '9')
        *value = c - '0';
    else if (c >= 'A' && c <= 'F')
        *value = c - 'A' + 10;
    else
        return false;
    return true;
}

// Two digits make one character, so an odd length is refused: "4142" gives "AB". Lowercase hex
// digits are refused as well.
bool LegacyString(const LegacyPart& part, ScriptValue& out)
{
    if (part.length % 2 != 0)
        return false;
    char* text = static_cast<char*>(MEMORY_ALLOC(part.length / 2 + 1));
    if (text == nullptr) {
        Function_EndRefusal();
        return false;
    }
    for (size_t i = 0; i < part.length; i += 2) {
        int hi, lo;
        if (!UpperHexDigit(part.text[i], &hi) || !UpperHexDigit(part.text[i + 1], &lo)) {
            MEMORY_FREE(text);
            return false;
        }
        text[i / 2] = char(hi << 4 | lo);
    }
    InitValueString(&out, text);
    MEMORY_FREE(text);
    return true;
}

// The digits are the leading ones of a double's 64 bits, with trailing zeros left off.
bool LegacyReal(const LegacyPart& part, ScriptValue& out)
{
    if (part.length > 16)
        return false;
    uint64_t bits = 0;
    for (size_t i = 0; i < part.length; ++i) {
        int digit;
        if (!UpperHexDigit(part.text[i], &digit))
            return false;
        bits = bits << 4 | uint64_t(digit);
    }
    // Moves the digits to the top: "3FF" is shifted by 52 bits to 0x3FF0000000000000, which is
    // 1.0. An empty part stays 0.0 without a shift, since shifting a 64-bit value by 64 is
    // undefined.
    if (part.length > 0)
        bits <<= 4 * (16 - part.length);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    SetReal(out, d);
    return true;
}

bool LegacyValue(const LegacyPart& part, bool isString, ScriptValue& out)
{
    return isString ? LegacyString(part, out) : LegacyReal(part, out);
}

// Parses the whole legacy text into the map; false at the first malformed entry.
bool ReadLegacy(const char* text, CDS_Map& map)
{
    const char* p = text;
    while (*p != '\0') {
        LegacyPart parts[3];
        for (int i = 0; i < 3; ++i) {
            const char* start = p;
            while (*p != '\0' && *p != ',' && *p != ':')
                ++p;
            parts[i] = {start, size_t(p - start)};
            const char end = *p;
            if (i < 2) {
                if (end != ':')
                    return false;
                ++p;
            } else {
                if (end == ':')
                    return false;
                if (end == ',')
                    ++p;
            }
        }
        if (parts[0].length != 1 || parts[0].text[0] < '0' || parts[0].text[0] > '3')
            return false;
        // Bit 0 says the key is a string, bit 1 the value. "2:3FF:4142" is the real 1.0 with the
        // string "AB".
        const int digit = parts[0].text[0] - '0';
        ScriptValue key, value;
        SetUndefined(key);
        SetUndefined(value);
        const bool ok = LegacyValue(parts[1], digit & 1, key) && LegacyValue(parts[2], digit & 2, value);
        if (ok && !map.AppendDuplicate(key, value))
            Function_EndRefusal();
        ReleaseValue(key);
        ReleaseValue(value);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

int CDS_Map::Read(const char* text)
{
    // At least two characters are needed for the test of text[1] that tells the two forms apart.
    if (text == nullptr || std::strlen(text) < 2)
        return 0;
    CDS_Map fresh(m_bucketCount);
    if (text[1] == ':') {
        if (!ReadLegacy(text, fresh))
            return 0;
    } else {
        Record record(text);
        if (record.version != kMapVersion && record.version != kMapVersion - 1)
            return 0;
        DsRecordReader& r = record.reader;
        const int32_t n = r.Int32();
        if (r.failed || !r.CanHold(int64_t(n) * 2, 4))
            return 0;
        ScriptValue key, value;
        // Both cells are reused for every pair and released after the loop, so they must hold a
        // valid value even when no pair is read.
        SetUndefined(key);
        SetUndefined(value);
        bool ok = true;
        for (int32_t i = 0; i < n && ok; ++i) {
            ok = Ds_ReadValue(key, r, DS_READ_CURRENT) && Ds_ReadValue(value, r, DS_READ_CURRENT);
            // A repeated key keeps its first value; a pair refused for want of memory ends the run.
            if (ok && !fresh.Add(key, value) && !fresh.Exists(key))
                Function_EndRefusal();
        }
        ReleaseValue(key);
        ReleaseValue(value);
        if (!ok)
            return 0;
    }
    // The lock is taken only after the parsing, so it covers just the clearing and the exchange.
    DsMutexHold hold;
    Clear();
    SwapContents(fresh);
    return 1;
}
