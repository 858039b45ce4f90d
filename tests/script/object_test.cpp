// Script objects: property cells, own properties, the object table, the free
// pool, "dispose" finalisers and function objects.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/script_ref.h"
#include "script/variable_names.h"

namespace {

// Checks how script objects store their properties and how their memory is handed out, recycled
// and finalised. A name leads to a slot number, and the slot to a cell found through the object's
// property map or, in a dense object, to an entry of its slots array. Freed plain objects go to a
// pool and come back from later allocations, so the tests watch both addresses and leftover state.
// The object table and the pools are global, so Make records what it allocates, and TearDown frees
// those still in the table before it empties the pool.
class ScriptObject : public testing::Test {
protected:
    void SetUp() override {
        Variable_InitNameTables(4, 16);
        g_VariableNames = {};
    }
    void TearDown() override {
        // Free sets tableIndex to -1, which marks the objects a test has freed itself. A recycled
        // object can stand in the list twice; its first pass clears the index, and the second
        // skips it.
        for (QNObjectBase* o : made)
            if (o->tableIndex >= 0) QNObjectBase::Free(o);
        QNObjectBase::FreePool();
        g_ObjectDisposeCall = nullptr;
        Variable_FreeNameTables();
    }
    // The kind is what the object's cells start with, whether they are made on demand or laid out
    // at once for a dense object.
    QNObjectBase* Make(uint32_t count = 10, uint32_t kind = VALUE_UNSET, bool dense = false) {
        QNObjectBase* o = QNObjectBase::Alloc(count, kind, dense);
        made.push_back(o);
        return o;
    }
    std::vector<QNObjectBase*> made;
};

TEST_F(ScriptObject, PropertyMapIsMadeOnFirstUseAndDoubles) {
    QNObjectBase* o = Make(10);
    EXPECT_EQ(o->propertyMap(), nullptr);
    // Asking for a slot is enough to create its cell and, the first time, the map. A second call
    // must return the same cell.
    ScriptValue* first = o->GetSlot(0);
    ASSERT_NE(o->propertyMap(), nullptr);
    EXPECT_EQ(o->propertyMap()->Capacity(), 8);
    EXPECT_EQ(o->GetSlot(0), first);
    EXPECT_EQ(first->kind, VALUE_UNSET);
    EXPECT_EQ(first->i64, 0);
    std::vector<int> capacityAfter;
    for (int slot = 1; slot < 11; ++slot) {
        o->GetSlot(slot * 7);
        capacityAfter.push_back(o->propertyMap()->Capacity());
    }
    // Cells 2..11: the sixth cell doubles to 16, the eleventh to 32.
    EXPECT_EQ(capacityAfter, (std::vector<int>{8, 8, 8, 8, 16, 16, 16, 16, 16, 32}));
    // FindSlotCell has to agree with GetSlot after both doublings. Unlike GetSlot it creates
    // nothing, so the unused slot 3 gives null.
    for (int slot = 1; slot < 11; ++slot) EXPECT_EQ(o->FindSlotCell(slot * 7), o->GetSlot(slot * 7));
    EXPECT_EQ(o->FindSlotCell(3), nullptr);

    QNObjectBase* args = Make(0, VALUE_UNDEFINED);
    EXPECT_EQ(args->GetSlot(2)->kind, VALUE_UNDEFINED);
}

TEST_F(ScriptObject, PropertyOrderFollowsTheTableThroughGrowth) {
    // Names lists, save records and for-in read the table in entry order: for these inserts
    // (two sharing a home, the sixth doubling the table) it must stay as it is.
    QNObjectBase* o = Make(40);
    for (int32_t slot : {9, 2, 17, 5, 30, 1, 12}) o->GetSlot(slot);
    std::vector<int32_t> order;
    // A hash of 0 marks an empty entry. The order found is neither that of insertion nor
    // ascending: 17 stands before 1.
    for (int i = 0; i < o->propertyMap()->Capacity(); ++i)
        if (o->propertyMap()->EntryAt(i).hash != 0) order.push_back(o->propertyMap()->EntryAt(i).key);
    EXPECT_EQ(order, (std::vector<int32_t>{17, 1, 2, 5, 9, 12, 30}));
}

TEST_F(ScriptObject, FirstCellsLieInTheObjectAndNeverReachThePool) {
    QNObjectBase* o = Make(40);
    const int32_t inUse = ObjectCellPool.m_inUse;
    std::vector<ScriptValue*> cells;
    for (int32_t slot = 0; slot < 12; ++slot) cells.push_back(o->GetSlot(slot));   // the table doubles twice
    for (int i = 0; i < 12; ++i) {
        // Cells are handed out in order of creation, the first OBJECT_OWN_CELLS from the object
        // itself and the later ones from the pool. Growing the table must leave the cells where
        // they are, because callers hold pointers to them.
        const bool own = i < OBJECT_OWN_CELLS;
        EXPECT_EQ(o->IsOwnCell(cells[size_t(i)]), own) << i;
        if (own) EXPECT_EQ(cells[size_t(i)], &o->ownCells[i]) << i;
        EXPECT_EQ(o->FindSlotCell(i), cells[size_t(i)]) << i;   // no cell moved
        EXPECT_EQ(o->OwnCellOf(i), own ? cells[size_t(i)] : nullptr) << i;
    }
    EXPECT_EQ(ObjectCellPool.m_inUse, inUse + 12 - OBJECT_OWN_CELLS);

    // Copies into an object that holds cells of both kinds take its own cells again first.
    QNObjectBase* from = Make(40);
    from->GetSlot(7)->kind = VALUE_REAL;
    // Copying empties the destination first: its pooled cells go back, and slot 7 takes the own
    // cell that slot 0 held. OwnCellOf must forget the old slots, or it would return a cell that
    // now serves another property.
    QNObjectBase::CopyProperties(o, from);
    EXPECT_EQ(o->FindSlotCell(7), &o->ownCells[0]);
    EXPECT_EQ(o->OwnCellOf(7), &o->ownCells[0]);
    EXPECT_EQ(o->FindSlotCell(0), nullptr);
    EXPECT_EQ(o->OwnCellOf(0), nullptr);
    EXPECT_EQ(o->OwnCellOf(1), nullptr);
    EXPECT_EQ(ObjectCellPool.m_inUse, inUse);
    QNObjectBase::Free(o);
    QNObjectBase::Free(from);
    EXPECT_EQ(ObjectCellPool.m_inUse, inUse);
}

TEST_F(ScriptObject, DeletedPropertyKeepsItsCellForReuse) {
    QNObjectBase* o = Make();
    o->AddReal("hp", 3, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
    ASSERT_TRUE(o->HasOwnValue("hp"));
    ScriptValue* cell = o->FindValue("hp");
    EXPECT_EQ(cell->real, 3);
    EXPECT_EQ(cell->flags, 7u);
    // The release comes first, while the kind still tells what the value holds.
    ReleaseValue(*cell);
    SetUnset(*cell);   // what deleting a configurable property does
    EXPECT_FALSE(o->HasOwnValue("hp"));
    o->AddReal("hp", 4, 0);
    // The name gets back the cell it had, so a pointer to that cell stays good across a delete and
    // a new write.
    EXPECT_EQ(o->FindValue("hp"), cell);
    EXPECT_TRUE(o->HasOwnValue("hp"));
    EXPECT_FALSE(o->HasOwnValue("never"));
    EXPECT_EQ(o->FindValue("never"), nullptr);
}

TEST_F(ScriptObject, AddOperationsStoreKindPayloadAndAttributes) {
    QNObjectBase* o = Make();
    QNObjectBase* other = Make();
    int pointee = 0;
    o->AddObject("o", other, 1);
    // Booleans and ints are stored as doubles: true is 1.0, and "i" has kind VALUE_REAL with -3.0.
    // AddInt64 has a kind of its own and keeps 1 << 40 in i64.
    o->AddBool("b", true, 2);
    o->AddInt("i", -3, 4);
    o->AddInt64("l", int64_t(1) << 40, 0);
    o->AddString("s", "text", 7);
    o->AddPointer("p", &pointee, 0);
    o->AddNull("n", 0);
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    } cases[] = {{"o", VALUE_OBJECT, 1}, {"b", VALUE_BOOL, 2}, {"i", VALUE_REAL, 4}, {"l", VALUE_INT64, 0},
                 {"s", VALUE_STRING, 7}, {"p", VALUE_PTR, 0},  {"n", VALUE_NULL, 0}};
    for (const Case& c : cases) {
        ScriptValue* cell = o->FindValue(c.name);
        ASSERT_NE(cell, nullptr) << c.name;
        EXPECT_EQ(cell->kind, c.kind) << c.name;
        EXPECT_EQ(cell->flags, c.flags) << c.name;
    }
    EXPECT_EQ(o->FindValue("o")->obj, other);
    EXPECT_EQ(o->FindValue("b")->real, 1.0);
    EXPECT_EQ(o->FindValue("i")->real, -3.0);
    EXPECT_EQ(o->FindValue("l")->i64, int64_t(1) << 40);
    EXPECT_STREQ(o->FindValue("s")->str->text, "text");

    // AddValue shares a string; a string re-added from its own text survives.
    o->AddValue("copy", o->FindValue("s"), 5);
    EXPECT_EQ(o->FindValue("copy")->str, o->FindValue("s")->str);
    EXPECT_EQ(o->FindValue("s")->str->refCount, 2);
    o->AddString("s", o->FindValue("s")->str->text, 7);
    EXPECT_STREQ(o->FindValue("s")->str->text, "text");

    // On an object that is no longer extensible, AddReal changes nothing: "i" keeps -3 instead of
    // 99, and "fresh" gets no value.
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    o->AddReal("i", 99, 0);
    o->AddReal("fresh", 1, 0);
    EXPECT_EQ(o->FindValue("i")->real, -3.0);
    EXPECT_FALSE(o->HasOwnValue("fresh"));
}

TEST_F(ScriptObject, DenseSlotsTakeTheDefaultKind) {
    QNObjectBase* o = Make(3, VALUE_UNDEFINED, true);
    ASSERT_NE(o->slots, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o->slots[i].kind, VALUE_UNDEFINED);
    // A dense object answers from its array for a slot within it, so finding "a" makes no property
    // map.
    Variable_FindOrAddSlot(o, "a");   // slot 0: the dense slot answers
    EXPECT_EQ(o->FindValue("a"), &o->slots[0]);
    EXPECT_EQ(o->propertyMap(), nullptr);
}

TEST_F(ScriptObject, CopyPropertiesCopiesEveryCellWithItsAttributes) {
    QNObjectBase* from = Make();
    QNObjectBase* to = Make();
    from->AddString("name", "bound", 3);
    from->AddReal("length", 2, 0);
    to->AddString("stale", "dropped", 7);
    QNObjectBase::CopyProperties(to, from);
    // A count of 2 shows that "stale" was dropped and not merged. The string is shared, but each
    // object has its own cells for it.
    EXPECT_EQ(to->propertyMap()->Count(), 2);
    EXPECT_EQ(to->FindValue("name")->str, from->FindValue("name")->str);
    EXPECT_EQ(to->FindValue("name")->str->refCount, 2);
    EXPECT_EQ(to->FindValue("name")->flags, 3u);
    EXPECT_NE(to->FindValue("length"), from->FindValue("length"));
    EXPECT_FALSE(to->HasOwnValue("stale"));
}

TEST_F(ScriptObject, TableGrowsByHalfAndReusesFreedEntries) {
    // The table outlives a test, so its first capacities can be checked only when nothing has
    // created it yet. Otherwise only the ratio is checked, for example 128 * 3 / 2 = 192.
    bool fresh = g_ObjectTable.items == nullptr;
    std::vector<int32_t> capacities;
    while (capacities.size() < 4) {
        Make(0);
        if (capacities.empty() || capacities.back() != g_ObjectTable.capacity)
            capacities.push_back(g_ObjectTable.capacity);
    }
    for (size_t i = 1; i < capacities.size(); ++i) EXPECT_EQ(capacities[i], capacities[i - 1] * 3 / 2);
    if (fresh) {
        EXPECT_EQ(capacities, (std::vector<int32_t>{128, 192, 288, 432}));
    }

    int32_t live = g_ObjectTable.count;
    QNObjectBase* victim = made[5];
    // The index is saved because Free overwrites it with -1. The next allocation gets back the
    // same memory and the same table entry, so the count returns to its former value.
    int32_t index = victim->tableIndex;
    QNObjectBase::Free(victim);
    EXPECT_EQ(g_ObjectTable.count, live - 1);
    EXPECT_EQ(g_ObjectTable.items[index], nullptr);
    EXPECT_EQ(victim->tableIndex, -1);
    QNObjectBase* next = Make(0);
    EXPECT_EQ(next, victim);   // from the free pool
    EXPECT_EQ(next->tableIndex, index);
    EXPECT_EQ(g_ObjectTable.count, live);
}

int g_nativeFrees;
// Counting the calls lets the test show that the native data is freed once although the object is
// freed twice.
void CountNativeFree(QNObjectBase* o) {
    ++g_nativeFrees;
    o->nativeData[0] = nullptr;
}
void NoGet(QNObjectBase*, ScriptValue*, const char*) {}

TEST_F(ScriptObject, PooledObjectIsResetBeforeReuse) {
    QNObjectBase* o = Make(2);
    static int compiled;
    o->nativeData[0] = &compiled;
    o->nativeFree = CountNativeFree;
    o->getOwnProperty = NoGet;
    o->flags = 0;
    o->className = "RegExp";
    o->prototype = Make();
    o->AddString("source", "a+", 0);
    g_nativeFrees = 0;
    QNObjectBase::Free(o);
    EXPECT_EQ(g_nativeFrees, 1);
    EXPECT_EQ(g_ObjectFreePool, o);

    // This allocation asks for a dense object of another size, so the old state has to go and the
    // new arguments must take effect: slotCount is 4, not 2.
    QNObjectBase* again = Make(4, VALUE_UNDEFINED, true);
    ASSERT_EQ(again, o);
    EXPECT_TRUE(again->IsExtensible());
    EXPECT_EQ(again->nativeData[0], nullptr);
    EXPECT_EQ(again->nativeFree, nullptr);
    EXPECT_EQ(again->getOwnProperty, nullptr);
    EXPECT_EQ(again->className, nullptr);
    EXPECT_EQ(again->prototype, nullptr);
    EXPECT_EQ(again->propertyMap(), nullptr);
    EXPECT_EQ(again->slotCount, 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(again->slots[i].kind, VALUE_UNDEFINED);
    QNObjectBase::Free(again);
    // Reuse cleared nativeFree, so this second Free has no callback to run.
    EXPECT_EQ(g_nativeFrees, 1);   // never twice
}

TEST_F(ScriptObject, ReusedObjectHoldsNoneOfItsOldProperties) {
    QNObjectBase* o = Make(8);
    o->GetSlot(3)->kind = VALUE_REAL;
    // Slot 3 and these ten make 11 cells, enough to bring the table to 32 entries. After reuse it
    // must start again at 8.
    for (int32_t slot = 10; slot < 20; ++slot) o->GetSlot(slot)->kind = VALUE_REAL;   // grown table
    QNObjectBase::Free(o);
    QNObjectBase* again = Make(8, VALUE_UNDEFINED);
    ASSERT_EQ(again, o);
    EXPECT_EQ(again->propertyMap(), nullptr);
    EXPECT_EQ(again->FindSlotCell(3), nullptr);
    EXPECT_EQ(again->OwnCellOf(3), nullptr);
    EXPECT_EQ(again->OwnCellOf(-1), nullptr);
    EXPECT_EQ(again->GetSlot(3)->kind, VALUE_UNDEFINED);
    EXPECT_EQ(again->propertyMap()->Capacity(), 8);
    EXPECT_EQ(again->propertyMap()->Count(), 1);
}

std::vector<QNObjectBase*> g_disposed;
QNObjectBase* g_resurrected;
// The result tells Free whether a finaliser ran. True makes Free keep the object and return false;
// false lets it reclaim the object at once. The class name is the switch between the two cases.
bool RecordDispose(QNObjectBase* o) {
    if (o->className != nullptr) return false;   // no "dispose" along this chain
    g_disposed.push_back(o);
    g_resurrected = o;   // the finaliser stores "this" somewhere reachable
    return true;
}

TEST_F(ScriptObject, DisposeRunsOnceAndCannotLeaveAnAliasToRecycledMemory) {
    g_ObjectDisposeCall = RecordDispose;
    g_disposed.clear();
    QNObjectBase* o = Make();
    o->AddString("kept", "alive", 7);
    EXPECT_FALSE(QNObjectBase::Free(o));   // finaliser ran; the object stays
    EXPECT_EQ(g_disposed, std::vector<QNObjectBase*>{o});
    // A finaliser may have stored the object somewhere, so it must keep its table entry and its
    // properties and stay out of the pool.
    EXPECT_GE(o->tableIndex, 0);
    EXPECT_NE(g_ObjectFreePool, o);
    EXPECT_STREQ(g_resurrected->FindValue("kept")->str->text, "alive");

    // Unreachable again at a later collection: reclaimed without a second call.
    EXPECT_TRUE(QNObjectBase::Free(o));
    EXPECT_EQ(g_disposed.size(), 1u);
    EXPECT_EQ(g_ObjectFreePool, o);

    // A chain without "dispose" is reclaimed at once; dense objects and
    // function objects are never asked.
    QNObjectBase* plain = Make();
    plain->className = "Object";
    EXPECT_TRUE(QNObjectBase::Free(plain));
    EXPECT_TRUE(QNObjectBase::Free(Make(2, VALUE_UNSET, true)));
    ScriptValue fn;
    EXPECT_TRUE(QNObjectBase::Free(InitValueScriptRef(&fn)));
    // With this flag off, even an object that RecordDispose would accept is reclaimed at once. The
    // flag is global, so it is set back for the tests that follow.
    g_ObjectDisposing = false;
    EXPECT_TRUE(QNObjectBase::Free(Make()));
    g_ObjectDisposing = true;
    EXPECT_EQ(g_disposed.size(), 1u);
}

TEST_F(ScriptObject, FunctionObjectsStartUnboundAndAreDeletedOnFree) {
    ScriptValue fn;
    // The call fills fn and also returns the function object. It is not recorded in made, so the
    // test has to free it itself.
    CScriptRef* f = InitValueScriptRef(&fn);
    EXPECT_EQ(fn.kind, VALUE_OBJECT);
    EXPECT_EQ(f->objectKind, OBJECT_FUNCTION);
    EXPECT_TRUE(f->IsFunction());
    EXPECT_EQ(f->scope.kind, VALUE_UNSET);
    EXPECT_EQ(f->boundThis.kind, VALUE_UNSET);
    EXPECT_EQ(f->native, nullptr);
    EXPECT_EQ(f->construct, nullptr);
    // Function objects share the object table with plain ones, but Free does not put them in the
    // free pool.
    ASSERT_GE(f->tableIndex, 0);
    EXPECT_EQ(g_ObjectTable.items[f->tableIndex], f);
    int32_t live = g_ObjectTable.count;
    QNObjectBase::Free(f);
    EXPECT_EQ(g_ObjectTable.count, live - 1);
    EXPECT_NE(g_ObjectFreePool, static_cast<QNObjectBase*>(f));
}

#if !RUNNER_SYSTEM_ALLOC
TEST_F(ScriptObject, CellPoolRefusesCellsFromOutsideItsChunks) {
    Make()->GetSlot(1);   // the pool has a chunk
    int32_t inUse = ObjectCellPool.m_inUse, free = ObjectCellPool.m_freeCount;
    alignas(16) ScriptValue outside{};
    // A cell that the pool did not hand out is refused with false, and neither counter may change.
    EXPECT_FALSE(ObjectCellPool.FreeCell(&outside));
    EXPECT_EQ(ObjectCellPool.m_inUse, inUse);
    EXPECT_EQ(ObjectCellPool.m_freeCount, free);
}
#endif

TEST_F(ScriptObject, FreeingObjectsReleasesWhatTheirCellsHold) {
    RefCountedString* shared = NewRefCountedString("shared");
    ScriptValue s;
    SetValueStringFromHolder(&s, shared);
    for (int i = 0; i < 3; ++i) {
        QNObjectBase* o = Make();
        o->AddValue("v", &s, 7);
        CopyValue(Make(2, VALUE_UNSET, true)->slots[1], s);
    }
    // One reference comes from creation, one from s and two from each round, a property cell and a
    // dense slot: 1 + 1 + 3 * 2 = 8. Freeing the six objects gives back 6 and leaves 2.
    EXPECT_EQ(shared->refCount, 8);
    for (QNObjectBase* o : made) QNObjectBase::Free(o);
    EXPECT_EQ(shared->refCount, 2);
    ReleaseValue(s);
    EXPECT_EQ(shared->refCount, 1);
    ReleaseString(shared);
}

} // namespace
