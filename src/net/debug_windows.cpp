// The debugger's windows onto data structures and arrays (commands 13 and 12) and its edits of
// one data-structure element (command 17). Structures are looked up by index in their tables,
// arrays by reference among the arrays live objects hold; missing ones get the "none" answers.
#include "net/debug_windows.h"

#include <unordered_set>

#include "core/system/console.h"
#include "data/buffer.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "net/debug_values.h"
#include "net/debug_wire.h"
#include "script/object_base.h"
#include "script/value.h"
#include "vm/run/exec_context.h"
#include "vm/run/interpreter.h"

namespace {

// Turns debugger requests into bounded replies, where each answered record is a header of sizes
// and counts followed by the values in its window. Debug_SendDataStructures hands each record to
// WriteMap, WriteGrid or WriteSequence. Debug_SetDSValue finds map entries and sequence elements
// through the same helpers as those writers, so the position shown is the position edited.
// Debug_SendArrays matches a 64-bit reference against arrays found by walking live values. A
// request that goes bad midway returns false with part of the reply possibly already written.
constexpr int32_t kWindow = 50;
// A whole grid is sent only up to this many cells: 20 x 20 goes out complete, 21 x 20 (420) sends
// no columns.
constexpr int32_t kGridCells = 400;
constexpr int32_t kArrayRows = 10;
// Bounds the recursion of ArraySearch; a value held directly by an object or local has depth 0.
constexpr int32_t kArrayDepth = 8;
// Takes the place of the size, or of a grid's width, and ends that structure's record.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// These numbers arrive in the request and are echoed in the reply, so renumbering them changes the
// protocol.
enum Kind : int32_t { kList = 0, kMap = 1, kStack = 2, kQueue = 3, kPriority = 4, kGrid = 5 };

// At most 50 from a start at or above 0; from a negative start all of them when there are at
// most 50, else none. A start past the end gives a negative count (written as it is).
int32_t WindowCount(int32_t size, int32_t& start)
{
    // The caller's start is rewritten to 0 as well, because the writers index from it afterwards.
    // Size 50 then gives 50, size 51 gives 0.
    if (start < 0) {
        start = 0;
        return size <= kWindow ? size : 0;
    }
    // With size 120, start 100 gives 20, start 20 gives 50 and start 130 gives -10, for which the
    // writers' loops do not run.
    const int64_t left = int64_t(size) - start;
    return left < kWindow ? int32_t(left < INT32_MIN ? INT32_MIN : left) : kWindow;
}

// The map entry at a position of the iteration order, or null (under "DsMutex").
CDS_MapEntry* MapEntryAt(CDS_Map* map, int32_t position)
{
    // Walks from the first entry, so the cost grows with the position. A negative position would
    // yield the first entry, which is why Debug_SetDSValue rejects it beforehand.
    CDS_MapEntry* e = map->FindFirst();
    for (int32_t i = 0; e && i < position; ++i)
        e = map->FindNext(e->key);
    return e;
}

// The element a sequence window shows at a position, or null outside 0..size-1.
ScriptValue* SequenceAt(int32_t kind, int32_t index, int32_t position)
{
    // The pointer leads into the structure's own storage, so Debug_SetDSValue can write through
    // it.
    if (position < 0)
        return nullptr;
    switch (kind) {
    case kList: {
        CDS_List* l = g_DsLists.Get(index);
        return l && position < l->Size() ? &l->items[position] : nullptr;
    }
    case kStack: {
        CDS_Stack* s = g_DsStacks.Get(index);
        // The top of the stack is shown first: with 5 items, position 0 is items[4] and position 4
        // is items[0].
        return s && position < s->Size() ? &s->items[s->Size() - 1 - position] : nullptr;
    }
    case kQueue: {
        CDS_Queue* q = g_DsQueues.Get(index);
        // Positions count from the head slot, not from the start of the slot array.
        return q && position < q->Size() ? &q->slots[q->head + position] : nullptr;
    }
    case kPriority: {
        CDS_Priority* p = g_DsPriorities.Get(index);
        return p && position < p->Size() ? &p->values[position] : nullptr;
    }
    // Maps, grids and unknown kinds end here, so an edit with an unknown kind stores nothing.
    default: return nullptr;
    }
}

// The size of a sequence, or -1 when it does not exist.
int32_t SequenceSize(int32_t kind, int32_t index)
{
    // Returning -1 keeps a missing structure apart from an empty one, which has size 0.
    switch (kind) {
    case kList: { CDS_List* l = g_DsLists.Get(index); return l ? l->Size() : -1; }
    case kStack: { CDS_Stack* s = g_DsStacks.Get(index); return s ? s->Size() : -1; }
    case kQueue: { CDS_Queue* q = g_DsQueues.Get(index); return q ? q->Size() : -1; }
    case kPriority: { CDS_Priority* p = g_DsPriorities.Get(index); return p ? p->Size() : -1; }
    default: return -1;
    }
}

void WriteSequence(IBuffer* reply, int32_t kind, int32_t index, int32_t start)
{
    const int32_t size = SequenceSize(kind, index);
    if (size < 0) {
        DebugReply_U32(reply, kNone);
        return;
    }
    const int32_t count = WindowCount(size, start);
    DebugReply_U32(reply, uint32_t(size));
    DebugReply_U32(reply, uint32_t(count));
    CDS_Priority* p = kind == kPriority ? g_DsPriorities.Get(index) : nullptr;
    for (int32_t k = 0; k < count; ++k) {
        const ScriptValue* v = SequenceAt(kind, index, start + k);
        if (!v)
            break;
        Debug_WriteValue(reply, *v);
        // A priority queue sends pairs, the value and then its priority as a double. A priority
        // that is not a real goes out as 0.0, so the pair keeps its shape.
        if (p) {
            const ScriptValue& priority = p->priorities[start + k];
            DebugReply_F64(reply, ValueKind(priority) == VALUE_REAL ? priority.real : 0.0);
        }
    }
}

void WriteMap(IBuffer* reply, int32_t index, int32_t start)
{
    // Held from the lookup to the last entry written, since the walk follows entries of the map
    // itself.
    DsMutexHold hold;
    CDS_Map* map = g_DsMaps.Get(index);
    if (!map) {
        DebugReply_U32(reply, kNone);
        return;
    }
    const int32_t size = map->Size();
    const int32_t count = WindowCount(size, start);
    DebugReply_U32(reply, uint32_t(size));
    DebugReply_U32(reply, uint32_t(count));
    // The walk to the start happens once; the loop then steps from key to key instead of counting
    // from the beginning for each entry.
    CDS_MapEntry* e = count > 0 ? MapEntryAt(map, start) : nullptr;
    for (int32_t k = 0; k < count; ++k) {
        if (!e) {
            DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
            break;
        }
        Debug_WriteValue(reply, e->key);
        Debug_WriteValue(reply, e->value);
        e = map->FindNext(e->key);
    }
}

void WriteGrid(IBuffer* reply, int32_t index, int32_t start)
{
    CDS_Grid* g = g_DsGrids.Get(index);
    if (!g) {
        DebugReply_U32(reply, kNone);
        return;
    }
    DebugReply_U32(reply, uint32_t(g->width));
    DebugReply_U32(reply, uint32_t(g->height));
    int32_t columns;
    // For a grid, start is a column: a value in range sends that one column at full height, and a
    // negative one asks for the whole grid.
    if (start >= 0) {
        columns = start < g->width ? 1 : 0;
    } else {
        start = 0;
        // The product is taken in 64 bits so that large dimensions cannot overflow and pass the
        // limit.
        columns = int64_t(g->width) * g->height <= kGridCells ? g->width : 0;
    }
    DebugReply_U32(reply, uint32_t(columns));
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t y = 0; y < g->height; ++y)
            Debug_WriteValue(reply, *g->Cell(start + c, y));
}

// Arrays reachable from the values of live objects and of the running code's locals.
struct ArraySearch {
    uint64_t wanted = 0;
    RefCountedArray* found = nullptr;
    // Arrays already visited, so that shared arrays are walked once and an array containing itself
    // does not recurse.
    std::unordered_set<const RefCountedArray*> seen;

    void Value(const ScriptValue& v, int depth)
    {
        if (found || ValueKind(v) != VALUE_ARRAY || !v.arr || depth > kArrayDepth)
            return;
        RefCountedArray* a = v.arr;
        if (!seen.insert(a).second)
            return;
        // The reference is only compared with addresses of arrays reached from live values and is
        // never itself dereferenced, so an unknown one simply finds nothing.
        if (reinterpret_cast<uintptr_t>(a) == wanted) {
            found = a;
            return;
        }
        for (int32_t r = 0; r < a->rowCount && !found; ++r)
            for (int32_t i = 0; i < a->rows[r].length && !found; ++i)
                Value(a->rows[r].items[i], depth + 1);
    }
    void Object(QNObjectBase* o)
    {
        // Covers both places an object keeps values: the property map, whose entries with a zero
        // hash or no value are skipped, and the slot array.
        const PropertyMap* map = o->propertyMap();
        for (int32_t i = 0; map && i < map->Capacity() && !found; ++i) {
            const PropertyMap::Entry& e = map->EntryAt(i);
            if (e.hash != 0 && e.value)
                Value(*e.value, 0);
        }
        for (uint32_t i = 0; o->slots && i < o->slotCount && !found; ++i)
            Value(o->slots[i], 0);
    }
};

RefCountedArray* FindArray(uint64_t reference)
{
    if (reference == 0)
        return nullptr;
    ArraySearch s;
    s.wanted = reference;
    for (int32_t i = 0; i < g_ObjectTable.capacity && !s.found; ++i)
        if (g_ObjectTable.items[i])
            s.Object(g_ObjectTable.items[i]);
    // After the objects come the locals of the current context and of its callers, following
    // previous outwards.
    for (VMExecContext* c = g_CurrentContext; c && !s.found; c = c->previous)
        for (int32_t i = 0; VM_LocalSlots(c) && i < VM_LocalCount(c) && !s.found; ++i)
            s.Value(VM_LocalSlots(c)[i], 0);
    return s.found;
}

}  // namespace

bool Debug_SendDataStructures(IBuffer* reply, DebugRequest& r)
{
    // A record is three 32-bit fields, 12 bytes: kind, index and start.
    const int32_t n = r.Count(12);
    if (r.bad)
        return false;
    DebugReply_U32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t kind = r.S32();
        const int32_t index = r.S32();
        const int32_t start = r.S32();
        if (r.bad)
            return false;
        DebugReply_U32(reply, uint32_t(kind));
        DebugReply_U32(reply, uint32_t(index));
        // Echoes the start the window will really use, since a negative one is treated as 0.
        DebugReply_U32(reply, uint32_t(start < 0 ? 0 : start));
        if (kind == kMap)
            WriteMap(reply, index, start);
        else if (kind == kGrid)
            WriteGrid(reply, index, start);
        else
            WriteSequence(reply, kind, index, start);
    }
    return true;
}

bool Debug_SetDSValue(IBuffer* reply, DebugRequest& r)
{
    const int32_t kind = r.S32();
    const int32_t index = r.S32();
    const int32_t first = r.S32();
    // Only grids use the second coordinate, but it is always read so that the fields after it stay
    // aligned.
    const int32_t second = r.S32();
    const uint32_t type = r.U32();
    ScriptValue value;
    if (type == 1) {
        const std::string text = r.String();
        InitValueString(&value, text.c_str());
    } else {
        SetReal(value, r.F64());
    }
    // The value is released here too, because a string may already have been created before a read
    // failed.
    if (r.bad) {
        ReleaseValue(value);
        return false;
    }
    bool stored = false;
    if (kind == kMap) {
        DsMutexHold hold;
        CDS_Map* map = g_DsMaps.Get(index);
        CDS_MapEntry* e = map && first >= 0 ? MapEntryAt(map, first) : nullptr;
        if (e) {
            Ds_CopyInto(e->value, value);
            stored = true;
        }
    } else if (kind == kGrid) {
        CDS_Grid* g = g_DsGrids.Get(index);
        if (g && g->Inside(first, second)) {
            g->Set(first, second, value);
            stored = true;
        }
    } else if (ScriptValue* cell = SequenceAt(kind, index, first)) {
        Ds_CopyInto(*cell, value);
        stored = true;
    }
    // Released on this path whether or not a target was found. A missing target is still a
    // well-formed request: it answers 0 and returns true.
    ReleaseValue(value);
    DebugReply_U32(reply, stored ? 1 : 0);
    return true;
}

bool Debug_SendArrays(IBuffer* reply, DebugRequest& r)
{
    // A record is an 8-byte reference and a 4-byte first row.
    const int32_t n = r.Count(12);
    if (r.bad)
        return false;
    DebugReply_U32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t reference = r.U64();
        int32_t first = r.S32();
        if (r.bad)
            return false;
        DebugReply_U64(reply, reference);
        const RefCountedArray* a = FindArray(reference);
        // A missing array counts as 0 rows, which makes sent 0 below, so the null pointer is not
        // touched.
        const int32_t rows = a ? a->rowCount : 0;
        int32_t sent;
        if (first < 0) {
            first = 0;
            sent = rows <= kArrayRows ? rows : 0;
        } else {
            const int64_t left = int64_t(rows) - first;
            // Unlike WindowCount, this clamps at 0: of 25 rows, first 20 sends 5, first 5 sends 10
            // and first 30 sends none.
            sent = int32_t(left < 0 ? 0 : left > kArrayRows ? kArrayRows : left);
        }
        DebugReply_U32(reply, uint32_t(rows));
        DebugReply_U32(reply, uint32_t(first));
        DebugReply_U32(reply, uint32_t(sent));
        for (int32_t k = 0; k < sent; ++k) {
            const ArrayRow& row = a->rows[first + k];
            // Rows may differ in length, so each carries its own; the window limits rows, not the
            // items within one.
            DebugReply_U32(reply, uint32_t(row.length));
            for (int32_t c = 0; c < row.length; ++c)
                Debug_WriteValue(reply, row.items[c]);
        }
    }
    return true;
}
