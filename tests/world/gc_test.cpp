// The collector of script objects in an object-globals game: cycles are freed; objects held by
// globals, other objects, arrays, bound functions, holders outside the object graph, the
// running room's instances (deactivated ones too) and a parked persistent room's instances
// survive; "dispose" runs once, and what it makes reachable stays; long chains; the
// write-target stack; the release at shut-down.
#include "world/vm/vm_support.h"

#include <new>
#include <set>
#include <vector>

#include "core/memory/memory.h"
#include "gamebuild/description.h"
#include "script/script_ref.h"
#include "world/run/collector.h"
#include "vm/run/gc.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/room_table.h"

namespace {

// The globals the tests hold objects in, and two rooms: rm_kept is persistent.
const char* const kGame = R"(
flags 0x8000
code names
  push.v global.keep
  push.v global.other
  popz.v
  popz.v
end
object obj_holder
end
room rm_kept
  persistent 1
  instance obj_holder 10 10
end
room rm_next
end
)";

// An object stays alive while its table entry still holds it.
struct Tracked {
    QNObjectBase* object;
    int32_t entry;
};
bool Alive(const Tracked& t)
{
    return t.entry >= 0 && t.entry < g_ObjectTable.capacity && g_ObjectTable.items[t.entry] == t.object;
}

class Collector : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        Collector_Install();
        LoadGame(gb::parse_description(kGame));
        ASSERT_TRUE(g_VariableNames.objectGlobals);
    }

    void TearDown() override
    {
        Clear("keep");
        Clear("other");
        g_ObjectDisposeCall = nullptr;
        s_disposed.clear();
        RunningRooms_FreeAll();
        g_CurrentRoom = nullptr;
        GC_Collect();
        VmTest::TearDown();
    }

    Tracked NewObject()
    {
        QNObjectBase* o = QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false);
        return {o, o->tableIndex};
    }

    static ScriptValue ObjectValue(QNObjectBase* o)
    {
        ScriptValue v;
        v.obj = o;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        return v;
    }
    void Hold(const char* global, QNObjectBase* o, int32_t index = ARRAY_INDEX_NONE)
    {
        const ScriptValue v = ObjectValue(o);
        AssignValue(GlobalVar(global), &v, index);
    }
    void Clear(const char* global)
    {
        if (g_VariableNames.globalObject == nullptr)
            return;
        if (ScriptValue* cell = GlobalVar(global))
            ReleaseValue(*cell);
    }

    static std::vector<QNObjectBase*> s_disposed;
};
std::vector<QNObjectBase*> Collector::s_disposed;

TEST_F(Collector, CyclesAreFreedAndHeldObjectsStay)
{
    EXPECT_EQ(g_GameLoopHooks.collectGarbage, GC_Collect);
    const Tracked a = NewObject(), b = NewObject(), kept = NewObject(), inner = NewObject();
    a.object->AddObject("next", b.object, 7);
    b.object->AddObject("next", a.object, 7);
    kept.object->AddObject("next", inner.object, 7);
    inner.object->prototype = kept.object;   // a cycle through the prototype as well
    Hold("keep", kept.object);
    GC_Collect();
    EXPECT_FALSE(Alive(a));
    EXPECT_FALSE(Alive(b));
    EXPECT_TRUE(Alive(kept));
    EXPECT_TRUE(Alive(inner));
    // Let go of the global and both go at the next collection.
    Clear("keep");
    GC_Collect();
    EXPECT_FALSE(Alive(kept));
    EXPECT_FALSE(Alive(inner));
}

TEST_F(Collector, ArraysAndBoundFunctionsKeepWhatTheyHold)
{
    const Tracked inArray = NewObject(), bound = NewObject();
    Hold("keep", inArray.object, 2 * ARRAY_ROW_STRIDE + 5);   // keep[2][5]
    // Two arrays that hold each other: the walk must end.
    const Tracked ringed = NewObject();
    Hold("other", ringed.object, 0);
    ScriptValue* keep = GlobalVar("keep");
    ScriptValue* other = GlobalVar("other");
    AssignValue(keep, other, 1);
    AssignValue(other, keep, 1);
    ASSERT_EQ(ValueKind(*ArrayElementAt(other, 1)), uint32_t(VALUE_ARRAY));
    // A function made by bind: its bound "this" lives as long as the function does.
    ScriptValue fn;
    CScriptRef* f = InitValueScriptRef(&fn);
    f->boundThis = ObjectValue(bound.object);
    AssignValue(keep, &fn, 7);
    GC_Collect();
    EXPECT_TRUE(Alive(inArray));
    EXPECT_TRUE(Alive(ringed));
    EXPECT_TRUE(Alive(bound));
    // Break the ring so that the arrays can be released.
    ScriptValue none;
    SetReal(none, 0);
    AssignValue(other, &none, 1);
}

// A holder outside the object graph, as a data structure is: it marks through a root marker.
std::vector<ScriptValue> s_held;
void MarkHeld(GCMarker* m)
{
    for (const ScriptValue& v : s_held)
        GC_MarkValue(m, &v);
}

TEST_F(Collector, RootMarkersKeepTheirValues)
{
    const Tracked held = NewObject(), dropped = NewObject();
    s_held = {ObjectValue(held.object)};
    GC_AddRootMarker(MarkHeld);
    GC_Collect();
    EXPECT_TRUE(Alive(held));
    EXPECT_FALSE(Alive(dropped));
    // Once the holder lets go (a destroyed map), the object goes at the next collection.
    GC_RemoveRootMarker(MarkHeld);
    GC_Collect();
    EXPECT_FALSE(Alive(held));
    s_held.clear();
}

// Objects named here have a "dispose" function; the one in s_resurrect stores s_stored into
// the global "other" when disposed.
std::set<QNObjectBase*> s_disposable;
QNObjectBase* s_resurrect = nullptr;
QNObjectBase* s_stored = nullptr;
ScriptValue* s_otherCell = nullptr;

TEST_F(Collector, DisposeRunsOnceAndWhatItKeepsSurvives)
{
    const Tracked once = NewObject(), back = NewObject(), target = NewObject(), plain = NewObject();
    s_disposable = {once.object, back.object};
    s_resurrect = back.object;
    s_stored = target.object;
    s_otherCell = GlobalVar("other");
    g_ObjectDisposeCall = [](QNObjectBase* o) {
        if (!s_disposable.count(o))
            return false;
        s_disposed.push_back(o);
        if (o == s_resurrect) {
            // The finaliser keeps "this" and an object nothing else reaches.
            ScriptValue self = ObjectValue(o), stored = ObjectValue(s_stored);
            AssignValue(s_otherCell, &self, 0);
            AssignValue(s_otherCell, &stored, 1);
        }
        return true;
    };
    GC_Collect();
    EXPECT_EQ(s_disposed, (std::vector<QNObjectBase*>{once.object, back.object}));
    EXPECT_FALSE(Alive(once));
    EXPECT_FALSE(Alive(plain));
    EXPECT_TRUE(Alive(back));
    EXPECT_TRUE(Alive(target));
    // Unreachable again: freed without a second call.
    Clear("other");
    GC_Collect();
    EXPECT_FALSE(Alive(back));
    EXPECT_FALSE(Alive(target));
    EXPECT_EQ(s_disposed.size(), 2u);
}

TEST_F(Collector, LongChainsNeedNoDeepNativeStack)
{
    const int32_t live = g_ObjectTable.count;
    constexpr int kLength = 200000;
    Tracked head = NewObject();
    QNObjectBase* tail = head.object;
    for (int i = 1; i < kLength; ++i) {
        QNObjectBase* next = NewObject().object;
        tail->AddObject("next", next, 7);
        tail = next;
    }
    Hold("keep", head.object);
    GC_Collect();
    EXPECT_EQ(g_ObjectTable.count, live + kLength);
    Clear("keep");
    GC_Collect();
    EXPECT_EQ(g_ObjectTable.count, live);
}

// A collection is what gives memory back: when its marking cannot have more room (refused
// here for everything but the smallest blocks), it still runs and frees what nothing reaches.
TEST_F(Collector, ACollectionWhoseMarkingCannotGrowStillFreesTheUnreachable)
{
    constexpr int kHeld = 3000;   // far more than the marking's first room
    std::vector<Tracked> held, dropped;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(NewObject());
        Hold("keep", held.back().object, i);   // keep[i]: one array, every object on the work list
    }
    for (int i = 0; i < 100; ++i)
        dropped.push_back(NewObject());
    // Two arrays that hold each other: the walk still ends.
    ScriptValue* other = GlobalVar("other");
    for (int i = 0; i < 200; ++i)
        Hold("other", held[size_t(i)].object, i * ARRAY_ROW_STRIDE);
    ScriptValue* keep = GlobalVar("keep");
    AssignValue(keep, other, kHeld);
    AssignValue(other, keep, 200 * ARRAY_ROW_STRIDE);
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    MemoryManager::RefuseAbove(64);
    bool refused = false;
    try {
        GC_Collect();
    } catch (const std::bad_alloc&) {
        refused = true;   // off the main run a refusal throws; on it the run would end
    }
    MemoryManager::RefuseAbove(0);
    EXPECT_FALSE(refused);
    int kept = 0, freed = 0;
    for (const Tracked& t : held)
        kept += Alive(t);
    for (const Tracked& t : dropped)
        freed += !Alive(t);
    EXPECT_EQ(kept, kHeld);
    EXPECT_EQ(freed, 100);
    // Break the ring so that the arrays can be released.
    ScriptValue none;
    SetReal(none, 0);
    AssignValue(other, &none, 200 * ARRAY_ROW_STRIDE);
}

TEST_F(Collector, InstancesOfTheRunningAndParkedRoomsKeepWhatTheyHold)
{
    RunningRooms_Reset(Room_Number());
    Run_RoomStart(0, false);
    ASSERT_NE(g_CurrentRoom, nullptr);
    CInstance* instance = g_CurrentRoom->activeHead;
    ASSERT_NE(instance, nullptr);
    const Tracked held = NewObject(), loose = NewObject();
    const ScriptValue v = ObjectValue(held.object);
    AssignValue(instance->FindOrAddValue("held"), &v, ARRAY_INDEX_NONE);

    instance->SetDeactivated(true);
    g_CurrentRoom->UpdateActivation();
    ASSERT_EQ(g_CurrentRoom->activeHead, nullptr);
    GC_Collect();
    EXPECT_TRUE(Alive(held));
    EXPECT_FALSE(Alive(loose));
    EXPECT_GE(instance->tableIndex, 0);

    // The persistent room is parked with its instance when the next room starts.
    instance->SetDeactivated(false);
    g_CurrentRoom->UpdateActivation();
    SwitchRoom(1);
    ASSERT_NE(g_CurrentRoom, RunningRooms_Get(0));
    ASSERT_EQ(RunningRooms_Get(0)->activeHead, instance);
    GC_Collect();
    EXPECT_TRUE(Alive(held));

    // Game end: no room is left, and what only the instances held goes.
    Run_RoomEnd(true);
    RunningRooms_FreeAll();
    g_CurrentRoom = nullptr;
    GC_Collect();
    EXPECT_FALSE(Alive(held));
}

TEST_F(Collector, WriteTargetStack)
{
    const Tracked a = NewObject(), b = NewObject();
    EXPECT_EQ(GetWriteTarget(), nullptr);
    PushWriteTarget(a.object);
    PushWriteTarget(b.object);
    EXPECT_EQ(GetWriteTarget(), b.object);
    PopWriteTarget();
    EXPECT_EQ(GetWriteTarget(), a.object);
    PopWriteTarget();
    PopWriteTarget();   // never below empty
    EXPECT_EQ(GetWriteTarget(), nullptr);
    g_VariableNames.objectGlobals = false;
    PushWriteTarget(a.object);
    EXPECT_EQ(GetWriteTarget(), nullptr);
    GC_Collect();   // nothing without the object-globals flag
    EXPECT_TRUE(Alive(b));
    g_VariableNames.objectGlobals = true;
}

TEST_F(Collector, ShutDownFreesEveryObjectButInstancesWithoutDispose)
{
    const Tracked a = NewObject(), held = NewObject();
    Hold("keep", held.object);
    auto* instance = new CInstance(0, 0, 0, 0, false);
    g_ObjectDisposeCall = [](QNObjectBase* o) {
        s_disposed.push_back(o);
        return true;
    };
    GC_FreeAllObjects();
    EXPECT_TRUE(s_disposed.empty());
    EXPECT_FALSE(Alive(a));
    EXPECT_FALSE(Alive(held));
    EXPECT_EQ(g_VariableNames.globalObject, nullptr);
    EXPECT_EQ(g_ObjectTable.count, 1);
    EXPECT_EQ(g_ObjectTable.items[instance->tableIndex], instance);
    delete instance;
    EXPECT_EQ(g_ObjectTable.count, 0);
}

}  // namespace
