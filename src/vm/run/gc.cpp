// The collector: marking from the roots with an explicit work list, the sweep of the object
// table (with "dispose" functions run before anything is reclaimed), the shut-down release,
// and the write-target stack.
#include "vm/run/gc.h"

#include <algorithm>

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/script_ref.h"
#include "script/value.h"
#include "script/variable_names.h"

namespace {

// The collector's own storage: a first part inside the collector (no request at all), then
// blocks from the memory manager kept from one collection to the next, so that a collection in
// steady state asks for nothing. When it must grow and memory is short, the collection goes on
// without the room (below) rather than failing: a collection is what gives memory back.
template <typename T, size_t N>
struct MarkStack {
    T first[N] = {};
    T* items = first;
    size_t count = 0;
    size_t capacity = N;

    MarkStack() = default;
    MarkStack(const MarkStack&) = delete;
    MarkStack& operator=(const MarkStack&) = delete;

    // Room for n items, the first count kept; false (the storage as it was) when it cannot be
    // had.
    bool Reserve(size_t n)
    {
        if (n <= capacity)
            return true;
        const size_t grown = std::max(n, capacity * 2);
        auto* block = static_cast<T*>(MEMORY_ALLOC(sizeof(T) * grown));
        if (block == nullptr)
            return false;
        std::copy(items, items + count, block);
        if (items != first)
            MemoryManager::Free(items);
        items = block;
        capacity = grown;
        return true;
    }

    bool Push(T item)
    {
        if (count == capacity && !Reserve(count + 1))
            return false;
        items[count++] = item;
        return true;
    }
};

// The arrays a collection has walked: an array may hold itself (or a ring of arrays may), and
// arrays carry no mark of their own. Open addressing over pointers, kept at most half full
// while it can grow and, when it cannot, filled up to one free slot.
class ArraySet {
public:
    enum Answer { kAdded, kSeen, kFull };

    void Clear()
    {
        if (count_ != 0)
            std::fill(slots_.items, slots_.items + slots_.capacity, nullptr);
        count_ = 0;
    }

    Answer Insert(const RefCountedArray* a)
    {
        if ((count_ + 1) * 2 > slots_.capacity && !Grow() && count_ + 1 >= slots_.capacity)
            return kFull;
        const size_t mask = slots_.capacity - 1;
        for (size_t i = Hash(a) & mask;; i = (i + 1) & mask) {
            if (slots_.items[i] == a)
                return kSeen;
            if (slots_.items[i] == nullptr) {
                slots_.items[i] = a;
                ++count_;
                return kAdded;
            }
        }
    }

private:
    static size_t Hash(const RefCountedArray* a)
    {
        const auto bits = reinterpret_cast<uintptr_t>(a);
        return size_t((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }

    // Twice the slots, the arrays entered again; false when they cannot be had.
    bool Grow()
    {
        const size_t oldSize = slots_.capacity;
        const size_t kept = slots_.count = count_;
        // The arrays held move to the front, where Reserve keeps them.
        size_t at = 0;
        for (size_t i = 0; i < oldSize && at < kept; ++i)
            if (slots_.items[i] != nullptr)
                std::swap(slots_.items[at++], slots_.items[i]);
        if (!slots_.Reserve(oldSize * 2)) {
            RehashFront(kept);
            return false;
        }
        std::fill(slots_.items + kept, slots_.items + slots_.capacity, nullptr);
        RehashFront(kept);
        return true;
    }

    // Enters again the arrays at the front of the slots (the rest are empty).
    void RehashFront(size_t kept)
    {
        count_ = 0;
        for (size_t i = 0; i < kept; ++i) {
            const RefCountedArray* a = slots_.items[i];
            slots_.items[i] = nullptr;
            const size_t mask = slots_.capacity - 1;
            size_t at = Hash(a) & mask;
            while (slots_.items[at] != nullptr)
                at = (at + 1) & mask;
            slots_.items[at] = a;
            ++count_;
        }
    }

    MarkStack<const RefCountedArray*, 64> slots_;   // capacity: the number of slots, a power of two
    size_t count_ = 0;
};

}  // namespace

struct GCMarker {
    // One bit per object-table entry, least significant first; without them (refused) the sweep
    // looks at every entry's mark.
    MarkStack<uint32_t, 32> bits;
    bool useBits = false;
    int32_t bitCount = 0;           // the table's capacity when the marking began
    MarkStack<QNObjectBase*, 256> objects;      // marked, not yet walked
    MarkStack<RefCountedArray*, 64> arrays;     // reached, not yet walked
    ArraySet seenArrays;
    // A table object was marked without room on the work list: the marked table objects are
    // walked again until none is left out.
    bool objectsLeftOut = false;
    // Something reached could not be recorded for a walk (an object outside the table, an
    // array): this marking cannot tell what is unreachable, so nothing is swept.
    bool incomplete = false;
};

void (*g_GCForgetRuntimeObjects)() = nullptr;

namespace {

constexpr int kMaxRootMarkers = 16;
GCRootMarker s_rootMarkers[kMaxRootMarkers];
int s_rootMarkerCount = 0;
bool s_collecting = false;
GCMarker s_marker;

void SetBit(GCMarker* m, int32_t index)
{
    if (m->useBits && index >= 0 && index < m->bitCount)
        m->bits.items[size_t(index) >> 5] |= 1u << (index & 31);
}

void WalkObject(GCMarker* m, QNObjectBase* o)
{
    if (o->objectKind == OBJECT_FUNCTION) {
        auto* function = static_cast<CScriptRef*>(o);
        GC_MarkValue(m, &function->scope);
        GC_MarkValue(m, &function->boundThis);
    }
    GC_MarkObject(m, o->prototype);
    // A closure reaches the Locals of its enclosing calls only through this link.
    GC_MarkObject(m, o->scopeNext);
    if (const PropertyMap* map = o->propertyMap())
        for (int i = 0; i < map->Capacity(); ++i)
            if (map->EntryAt(i).hash != 0 && map->EntryAt(i).value)
                GC_MarkValue(m, map->EntryAt(i).value);
    if (o->slots)
        for (uint32_t i = 0; i < o->slotCount; ++i)
            GC_MarkValue(m, &o->slots[i]);
}

void WalkArray(GCMarker* m, const RefCountedArray* a)
{
    for (int32_t r = 0; r < a->rowCount; ++r) {
        const ArrayRow& row = a->rows[r];
        for (int32_t i = 0; i < row.length; ++i)
            GC_MarkValue(m, &row.items[i]);
    }
}

void Drain(GCMarker* m)
{
    for (;;) {
        if (m->objects.count != 0) {
            WalkObject(m, m->objects.items[--m->objects.count]);
        } else if (m->arrays.count != 0) {
            WalkArray(m, m->arrays.items[--m->arrays.count]);
        } else {
            return;
        }
    }
}

// A new epoch, a cleared bitmap over the table as it is now, and everything the roots reach
// marked.
void MarkFromRoots(GCMarker* m)
{
    ++GC_Epoch;
    m->bitCount = g_ObjectTable.capacity > 0 ? g_ObjectTable.capacity : 0;
    const size_t words = (size_t(m->bitCount) + 31) / 32;
    m->useBits = m->bits.Reserve(words);
    if (m->useBits && words != 0) {
        std::fill(m->bits.items, m->bits.items + words, 0u);
        // No entry beyond the table counts as unmarked.
        if ((m->bitCount & 31) != 0)
            m->bits.items[words - 1] |= ~0u << (m->bitCount & 31);
    }
    m->bits.count = m->useBits ? words : 0;
    m->objects.count = 0;
    m->arrays.count = 0;
    m->seenArrays.Clear();
    m->objectsLeftOut = false;
    m->incomplete = false;
    // Every table object is put on the work list at most once: room for them all, taken now
    // when it can be had, leaves the marking nothing to ask for.
    m->objects.Reserve(size_t(m->bitCount));
    GC_MarkObject(m, g_VariableNames.globalObject);
    for (int i = 0; i < s_rootMarkerCount; ++i)
        s_rootMarkers[i](m);
    Drain(m);
    // Each pass marks at least one object more while any was left out, so the passes end.
    while (m->objectsLeftOut && !m->incomplete) {
        m->objectsLeftOut = false;
        for (int32_t i = 0; i < m->bitCount && i < g_ObjectTable.capacity; ++i) {
            QNObjectBase* o = g_ObjectTable.items[i];
            if (o != nullptr && o->markEpoch == GC_Epoch) {
                WalkObject(m, o);
                Drain(m);
            }
        }
    }
}

// Calls visit for every object of the table, up to the capacity the marking saw, that was not
// marked. The table is read through its current storage each time (code run by a "dispose"
// function may grow it); objects made since the marking began carry the current epoch and
// count as marked; instances belong to their rooms and are the collector's to free only once
// their room has let them go.
template <typename Visit>
void ForEachUnmarked(GCMarker* m, Visit visit)
{
    const size_t words = (size_t(m->bitCount) + 31) / 32;
    for (size_t w = 0; w < words; ++w) {
        const uint32_t word = m->useBits ? m->bits.items[w] : 0u;
        if (word == ~0u)
            continue;
        for (int b = 0; b < 32; ++b) {
            if (word & (1u << b))
                continue;
            const int32_t i = int32_t(w * 32 + size_t(b));
            if (i >= m->bitCount || i >= g_ObjectTable.capacity)
                return;
            QNObjectBase* o = g_ObjectTable.items[i];
            if (o == nullptr || o->markEpoch >= GC_Epoch || (o->objectKind == OBJECT_INSTANCE && !o->IsGone()))
                continue;
            visit(o);
        }
    }
}

}  // namespace

void GC_MarkObject(GCMarker* m, QNObjectBase* o)
{
    if (o == nullptr || o->markEpoch >= GC_Epoch)
        return;
    o->markEpoch = GC_Epoch;
    SetBit(m, o->tableIndex);
    if (m->objects.Push(o))
        return;
    // Without room: a table object is found again by its mark; any other could not be.
    if (o->tableIndex >= 0 && o->tableIndex < m->bitCount)
        m->objectsLeftOut = true;
    else
        m->incomplete = true;
}

void GC_MarkValue(GCMarker* m, const ScriptValue* v)
{
    switch (ValueKind(*v)) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        GC_MarkObject(m, v->obj);
        break;
    case VALUE_ARRAY:
        if (v->arr == nullptr)
            break;
        switch (m->seenArrays.Insert(v->arr)) {
        case ArraySet::kAdded:
            if (!m->arrays.Push(v->arr))
                m->incomplete = true;
            break;
        case ArraySet::kSeen:
            break;
        case ArraySet::kFull:
            m->incomplete = true;
            break;
        }
        break;
    default:
        break;
    }
}

void GC_AddRootMarker(GCRootMarker marker)
{
    for (int i = 0; i < s_rootMarkerCount; ++i)
        if (s_rootMarkers[i] == marker)
            return;
    if (marker != nullptr && s_rootMarkerCount < kMaxRootMarkers)
        s_rootMarkers[s_rootMarkerCount++] = marker;
}

void GC_RemoveRootMarker(GCRootMarker marker)
{
    int kept = 0;
    for (int i = 0; i < s_rootMarkerCount; ++i)
        if (s_rootMarkers[i] != marker)
            s_rootMarkers[kept++] = s_rootMarkers[i];
    s_rootMarkerCount = kept;
}

void GC_Collect()
{
    if (!g_VariableNames.objectGlobals || s_collecting)
        return;
    s_collecting = true;
    GCMarker* m = &s_marker;
    MarkFromRoots(m);
    if (m->incomplete) {
        // Nothing is known unreachable: nothing is disposed of or freed this time.
        s_collecting = false;
        return;
    }
    // "dispose" functions run before anything is reclaimed: what they store into reachable
    // places must outlive the sweep, so after any of them ran the marking is made again.
    bool disposed = false;
    if (g_ObjectDisposing && g_ObjectDisposeCall) {
        ForEachUnmarked(m, [&](QNObjectBase* o) {
            if (QNObjectBase::RunDispose(o))
                disposed = true;
        });
    }
    if (disposed)
        MarkFromRoots(m);
    if (m->incomplete) {
        s_collecting = false;
        return;
    }
    // An object made by a "dispose" function and unreachable already waits for the next
    // collection to have its own "dispose" called.
    ForEachUnmarked(m, [](QNObjectBase* o) {
        if (!QNObjectBase::WantsDispose(o))
            QNObjectBase::Free(o);
    });
    s_collecting = false;
}

void GC_FreeAllObjects()
{
    if (!g_VariableNames.objectGlobals)
        return;
    g_ObjectDisposing = false;
    for (bool freed = true; g_ObjectTable.count > 0 && freed;) {
        freed = false;
        for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
            QNObjectBase* o = g_ObjectTable.items[i];
            if (o != nullptr && (o->objectKind != OBJECT_INSTANCE || o->IsGone())) {
                QNObjectBase::Free(o);
                freed = true;
            }
        }
    }
    g_VariableNames.globalObject = nullptr;
    if (g_GCForgetRuntimeObjects)
        g_GCForgetRuntimeObjects();
    g_ObjectDisposing = true;
}

// ---- the write-target stack ----

namespace {

struct WriteTargets {
    QNObjectBase** items;
    int32_t count;
    int32_t capacity;
};
WriteTargets WriteTargetStack = {nullptr, 0, 0};

}  // namespace

void PushWriteTarget(QNObjectBase* object)
{
    if (!g_VariableNames.objectGlobals)
        return;
    WriteTargets& s = WriteTargetStack;
    if (s.count == s.capacity) {
        const int32_t capacity = s.capacity == 0 ? 1 : s.capacity * 2;
        // A push that was not made would leave the pops out of step: every write after it
        // would go to the wrong object.
        s.items = static_cast<QNObjectBase**>(
            MEMORY_REALLOC_OR_END(s.items, sizeof(QNObjectBase*) * size_t(capacity)));
        s.capacity = capacity;
    }
    s.items[s.count++] = object;
}

void PopWriteTarget()
{
    if (WriteTargetStack.count > 0)
        --WriteTargetStack.count;
}

QNObjectBase* GetWriteTarget()
{
    return WriteTargetStack.count > 0 ? WriteTargetStack.items[WriteTargetStack.count - 1] : nullptr;
}

void GC_InstallWriteTargets()
{
    g_PushWriteTarget = PushWriteTarget;
    g_PopWriteTarget = PopWriteTarget;
}
