// The collector: marking from the roots with an explicit work list, the sweep of the object
// table (with "dispose" functions run before anything is reclaimed), the shut-down release,
// and the write-target stack.
#include "vm/run/gc.h"

#include <algorithm>
#include <vector>

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/script_ref.h"
#include "script/value.h"
#include "script/variable_names.h"

namespace {

// The arrays a collection has walked: an array may hold itself (or a ring of arrays may), and
// arrays carry no mark of their own. Open addressing over pointers; the storage is kept for
// the next collection.
class ArraySet {
public:
    void Clear()
    {
        if (count_ != 0)
            std::fill(slots_.begin(), slots_.end(), nullptr);
        count_ = 0;
    }

    // True when the array was not in the set yet.
    bool Insert(const RefCountedArray* a)
    {
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(a) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == a)
                return false;
            if (slots_[i] == nullptr) {
                slots_[i] = a;
                ++count_;
                return true;
            }
        }
    }

private:
    static size_t Hash(const RefCountedArray* a)
    {
        const auto bits = reinterpret_cast<uintptr_t>(a);
        return size_t((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }

    void Grow()
    {
        std::vector<const RefCountedArray*> old(slots_.size() < 64 ? 64 : slots_.size() * 2, nullptr);
        old.swap(slots_);
        count_ = 0;
        for (const RefCountedArray* a : old)
            if (a != nullptr)
                Insert(a);
    }

    std::vector<const RefCountedArray*> slots_;
    size_t count_ = 0;
};

}  // namespace

struct GCMarker {
    std::vector<uint32_t> bits;     // one bit per object-table entry, least significant first
    int32_t bitCount = 0;           // the table's capacity when the marking began
    std::vector<QNObjectBase*> objects;         // marked, not yet walked
    std::vector<RefCountedArray*> arrays;       // reached, not yet walked
    ArraySet seenArrays;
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
    if (index >= 0 && index < m->bitCount)
        m->bits[size_t(index) >> 5] |= 1u << (index & 31);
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
        if (!m->objects.empty()) {
            QNObjectBase* o = m->objects.back();
            m->objects.pop_back();
            WalkObject(m, o);
        } else if (!m->arrays.empty()) {
            RefCountedArray* a = m->arrays.back();
            m->arrays.pop_back();
            WalkArray(m, a);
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
    m->bits.assign(words, 0u);
    // No entry beyond the table counts as unmarked.
    if ((m->bitCount & 31) != 0)
        m->bits[words - 1] |= ~0u << (m->bitCount & 31);
    m->objects.clear();
    m->arrays.clear();
    m->seenArrays.Clear();
    GC_MarkObject(m, g_VariableNames.globalObject);
    for (int i = 0; i < s_rootMarkerCount; ++i)
        s_rootMarkers[i](m);
    Drain(m);
}

// Calls visit for every object of the table, up to the capacity the marking saw, that was not
// marked. The table is read through its current storage each time (code run by a "dispose"
// function may grow it); objects made since the marking began carry the current epoch and
// count as marked; instances belong to their rooms and are the collector's to free only once
// their room has let them go.
template <typename Visit>
void ForEachUnmarked(GCMarker* m, Visit visit)
{
    const size_t words = m->bits.size();
    for (size_t w = 0; w < words; ++w) {
        const uint32_t word = m->bits[w];
        if (word == ~0u)
            continue;
        for (int b = 0; b < 32; ++b) {
            if (word & (1u << b))
                continue;
            const int32_t i = int32_t(w * 32 + size_t(b));
            if (i >= g_ObjectTable.capacity)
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
    m->objects.push_back(o);
}

void GC_MarkValue(GCMarker* m, const ScriptValue* v)
{
    switch (ValueKind(*v)) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        GC_MarkObject(m, v->obj);
        break;
    case VALUE_ARRAY:
        if (v->arr != nullptr && m->seenArrays.Insert(v->arr))
            m->arrays.push_back(v->arr);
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
