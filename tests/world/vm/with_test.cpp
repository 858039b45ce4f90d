// With-blocks: the instances each selector names, the order they are visited in, and self and
// other during and after the block, including leaving it early and calling scripts inside it.
#include "world/vm/script_support.h"

#include "core/memory/memory.h"
#include "objects/js_runtime.h"
#include "vm/run/interpreter.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "vm/links/world_link.h"

namespace {

// A room of test instances, in list order, as the world link shows them.
struct RoomInstance {
    QNObjectBase* object;
    int32_t objectIndex;
    int32_t id;
    bool active;
};
std::vector<RoomInstance> s_room;

void ForEachInRoom(void (*visit)(QNObjectBase*, void*), void* data)
{
    for (const RoomInstance& r : s_room)
        visit(r.object, data);
}

int32_t ForEachOfObject(int32_t objectIndex, void (*visit)(QNObjectBase*, void*), void* data)
{
    int32_t n = 0;
    for (const RoomInstance& r : s_room)
        if (r.objectIndex == objectIndex) {
            visit(r.object, data);
            ++n;
        }
    return n;
}

QNObjectBase* FindById(int32_t id)
{
    for (const RoomInstance& r : s_room)
        if (r.id == id)
            return r.object;
    return nullptr;
}

bool IsActive(QNObjectBase* o)
{
    for (const RoomInstance& r : s_room)
        if (r.object == o)
            return r.active;
    return false;
}

const char* ObjectName(int32_t index)
{
    return index >= 0 && index < 3 ? "obj" : nullptr;
}

class WithTest : public ScriptTest {
protected:
    void InstallWorld() override
    {
        ScriptTest::InstallWorld();
        g_VMWorld.forEachInRoom = ForEachInRoom;
        g_VMWorld.forEachOfObject = ForEachOfObject;
        g_VMWorld.findById = FindById;
        g_VMWorld.isActive = IsActive;
        g_VMWorld.objectName = ObjectName;
    }
    void TearDown() override
    {
        for (RoomInstance& r : s_room)
            QNObjectBase::Free(r.object);
        s_room.clear();
        ScriptTest::TearDown();
    }

    // An instance with the tag value, id 200000 + its position in the room.
    QNObjectBase* Add(int32_t objectIndex, double tag, bool active = true)
    {
        QNObjectBase* o = QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false);
        SetReal(*Var(o, "tag"), tag);
        s_room.push_back({o, objectIndex, 200000 + int32_t(s_room.size()), active});
        return o;
    }
    ScriptValue* Var(QNObjectBase* o, const char* name) { return Variable_Cell(o, Variable_FindInstanceSlot(name)); }
    double Real(QNObjectBase* o, const char* name)
    {
        ScriptValue* v = Var(o, name);
        return ValueKind(*v) == VALUE_REAL ? v->real : -1;
    }
};

// The block numbers every instance it visits (order) and notes other's tag (seen); afterwards
// the code returns its own tag and other's.
std::string Block(const std::string& selector)
{
    return selector +
           "pushenv end\n"
           "body:\ncall.i test_count 0\npop.v.v self.order\npush.v other.tag\npop.v.v self.seen\n"
           "end:\npopenv body\n"
           "push.v other.tag\npop.v.v global.other_after\npush.v self.tag\nret.v\n";
}

TEST_F(WithTest, ObjectsVisitTwoInOrderAndThreeOrMoreBackwards)
{
    ASSERT_TRUE(LoadScripts({}, {Block("push.i 1\n"), Block("push.i 2\n")}));
    QNObjectBase* a = Add(1, 1);
    QNObjectBase* d = Add(2, 4);
    QNObjectBase* b = Add(1, 2);
    QNObjectBase* e = Add(2, 5);
    QNObjectBase* c = Add(1, 3);
    QNObjectBase* self = Add(0, 10);
    QNObjectBase* other = Add(0, 20);

    EXPECT_EQ(RunEvent(0, self, other).real, 10.0);
    EXPECT_EQ(GlobalVar("other_after")->real, 20.0);
    EXPECT_EQ(Real(c, "order"), 1.0);
    EXPECT_EQ(Real(b, "order"), 2.0);
    EXPECT_EQ(Real(a, "order"), 3.0);
    for (QNObjectBase* o : {a, b, c})
        EXPECT_EQ(Real(o, "seen"), 10.0);

    EXPECT_EQ(RunEvent(1, self, other).real, 10.0);
    EXPECT_EQ(Real(d, "order"), 4.0);
    EXPECT_EQ(Real(e, "order"), 5.0);
    EXPECT_EQ(Real(self, "order"), -1.0);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// Which instances each selector visits (their tags in visiting order), and self and other
// after the block.
TEST_F(WithTest, SelectorsNameTheirInstances)
{
    struct Case {
        const char* selector;
        std::vector<double> visited;
    };
    const Case cases[] = {
        {"push.i -1\n", {10}},        // self
        {"push.i -6\n", {10}},
        {"push.i -2\n", {20}},        // other
        {"push.i -4\n", {}},          // noone
        {"push.i -9\n", {}},
        {"push.i 200001\n", {2}},     // an instance id
        {"push.i 200002\n", {}},      // a deactivated instance
        {"push.i 200100\n", {}},      // no such instance
        {"push.i 2\n", {}},           // an object without active instances
        {"push.i 7\n", {}},           // no such object
        {"push.i -3\n", {20, 10, 2, 1}},   // all active instances, the last collected first
    };
    std::vector<std::string> events;
    for (const Case& c : cases)
        events.push_back(Block(c.selector));
    ASSERT_TRUE(LoadScripts({}, events));
    std::vector<QNObjectBase*> all = {Add(1, 1), Add(1, 2), Add(1, 2.5)};
    all.push_back(Add(2, 3, false));
    s_room[2].active = false;
    QNObjectBase* self = Add(0, 10);
    QNObjectBase* other = Add(0, 20);
    all.push_back(self);
    all.push_back(other);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].selector);
        g_TestCount = 0;
        for (QNObjectBase* o : all)
            SetUnset(*Var(o, "order"));
        EXPECT_EQ(RunEvent(int(i), self, other).real, 10.0);
        EXPECT_EQ(GlobalVar("other_after")->real, 20.0);
        std::vector<double> visited(cases[i].visited.size());
        for (QNObjectBase* o : all) {
            const double order = Real(o, "order");
            if (order >= 1 && order <= double(visited.size()))
                visited[size_t(order) - 1] = Real(o, "tag");
            else
                EXPECT_EQ(order, -1.0) << "tag " << Real(o, "tag");
        }
        EXPECT_EQ(visited, cases[i].visited);
    }
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// Leaving a block through its break form ends it at once and restores self and other; a
// script called inside a block sees the visited instance as self.
TEST_F(WithTest, BreakAndScriptCallsInsideABlock)
{
    const TestScript mark = {"mark", ".args k\npush.v arg.k\npush.v self.tag\nadd.v.v\npop.v.v self.marked\n"};
    ASSERT_TRUE(LoadScripts({mark},
                            {
                                "push.i 1\npushenv end\n"
                                "body:\ncall.i test_count 0\npop.v.v self.order\npopenv break\nb after\n"
                                "end:\npopenv body\n"
                                "after:\npush.v other.tag\npop.v.v global.other_after\npush.v self.tag\nret.v\n",
                                "push.i 1\npushenv end\n"
                                "body:\npush.d 100\nconv.d.v\ncall.i #mark 1\npopz.v\n"
                                "end:\npopenv body\npush.v self.tag\nret.v\n",
                            }));
    QNObjectBase* a = Add(1, 1);
    QNObjectBase* b = Add(1, 2);
    QNObjectBase* c = Add(1, 3);
    QNObjectBase* self = Add(0, 10);
    QNObjectBase* other = Add(0, 20);

    EXPECT_EQ(RunEvent(0, self, other).real, 10.0);
    EXPECT_EQ(GlobalVar("other_after")->real, 20.0);
    EXPECT_EQ(Real(c, "order"), 1.0);
    EXPECT_EQ(Real(b, "order"), -1.0);

    EXPECT_EQ(RunEvent(1, self, other).real, 10.0);
    EXPECT_EQ(Real(a, "marked"), 101.0);
    EXPECT_EQ(Real(b, "marked"), 102.0);
    EXPECT_EQ(Real(c, "marked"), 103.0);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// exit inside a block, over its record (and an int32 above a value), is taken: in a script the
// frame goes and the call gives the real 0 with self and other the caller's; ending the run at
// depth 0 the result is the real 0, not the record's words read as a value.
TEST_F(WithTest, ExitOverARecord)
{
    const TestScript leave = {"leave", "push.i 1\npushenv end\nbody:\nexit.i\nend:\npopenv body\n"
                                       "push.d 5\nconv.d.v\nret.v\n"};
    ASSERT_TRUE(LoadScripts({leave},
                            {
                                "call.i #leave 0\npop.v.v global.got\npush.v other.tag\npop.v.v global.other_after\n"
                                "push.v self.tag\nret.v\n",
                                "push.i 1\npushenv end\nbody:\nexit.i\nend:\npopenv body\npush.d 5\nconv.d.v\nret.v\n",
                                "push.d 9\nconv.d.v\npush.i 3\nexit.i\n",
                            }));
    Add(1, 1);
    Add(1, 2);
    QNObjectBase* self = Add(0, 10);
    QNObjectBase* other = Add(0, 20);

    EXPECT_EQ(RunEvent(0, self, other).real, 10.0);
    EXPECT_EQ(GlobalVar("got")->real, 0.0);
    EXPECT_EQ(GlobalVar("other_after")->real, 20.0);
    for (int event : {1, 2}) {
        const ScriptValue r = RunEvent(event, self, other);
        EXPECT_EQ(ValueKind(r), VALUE_REAL) << event;
        EXPECT_EQ(r.real, 0.0) << event;
    }
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// The object form runs the block once for an object value; local, global and a value that is
// no object are errors that end the code.
TEST_F(WithTest, ObjectValuesAndRefusedSelectors)
{
    ASSERT_TRUE(LoadScripts({}, {
                                    "push.v global.target\npushenv object end\n"
                                    "body:\npush.v other.tag\npop.v.v self.seen\n"
                                    "end:\npopenv body\npush.v self.tag\nret.v\n",
                                    "push.d 1\nconv.d.v\npushenv object end\nbody:\nend:\npopenv body\n",
                                    "push.i -7\npushenv end\nbody:\nend:\npopenv body\n",
                                    "push.i -5\npushenv end\nbody:\nend:\npopenv body\n",
                                }));
    QNObjectBase* self = Add(0, 10);
    QNObjectBase* target = QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false);
    ScriptValue* var = GlobalVar("target");
    var->kind = VALUE_OBJECT;
    var->obj = target;
    EXPECT_EQ(RunEvent(0, self).real, 10.0);
    EXPECT_EQ(Real(target, "seen"), 10.0);
    for (int i = 1; i <= 3; ++i) {
        ScriptValue r = RunEvent(i, self);
        ReleaseValue(r);
    }
    const std::vector<std::string> expected = {"FOo", "Cannot use local in with statement",
                                               "Cannot use global in with statement"};
    EXPECT_EQ(Errors(), expected);
    QNObjectBase::Free(target);
}

// A block over three instances keeps them in an array, which goes when the block ends however it
// ends: by an exit in a script or at depth 0, or by a throw that takes down the frame holding it
// (caught a frame further up). Many of each leave the memory manager's live blocks as they were.
TEST_F(WithTest, ExitsAndThrowsOutOfABlockOfThreeFreeItsInstances)
{
    JS_RegisterFunctions();
    const std::string block = "push.i 1\npushenv end\nbody:\n";
    const TestScript leave = {"leave", block + "exit.i\nend:\npopenv body\npush.d 5\nconv.d.v\nret.v\n"};
    const TestScript thrower = {"thrower", block + "push.s \"boom\"\nconv.s.v\ncall.i \"@@throw@@\" 1\npopz.v\n"
                                                   "end:\npopenv body\npush.d 5\nconv.d.v\nret.v\n"};
    ASSERT_TRUE(LoadScripts({leave, thrower},
                            {
                                "call.i #leave 0\npopz.v\npush.d 1\nconv.d.v\nret.v\n",
                                block + "exit.i\nend:\npopenv body\npush.d 5\nconv.d.v\nret.v\n",
                                "push.i -1\nconv.i.v\npush.i &catch\nconv.i.v\ncall.i \"@@try_hook@@\" 2\npopz.v\n"
                                "call.i #thrower 0\npopz.v\ncall.i \"@@try_unhook@@\" 0\npopz.v\nb done\n"
                                "catch:\npopz.v\ncall.i \"@@try_unhook@@\" 0\npopz.v\n"
                                "call.i \"@@finish_catch@@\" 0\npopz.v\ndone:\npush.v self.tag\nret.v\n",
                            }));
    Add(1, 1);
    Add(1, 2);
    Add(1, 3);
    QNObjectBase* self = Add(0, 10);
    for (int event : {0, 1, 2}) {
        ScriptValue warm = RunEvent(event, self);
        ReleaseValue(warm);
        const int64_t blocks = MemoryManager::GetBlockCount();
        for (int i = 0; i < 200; ++i) {
            ScriptValue r = RunEvent(event, self);
            ReleaseValue(r);
        }
        EXPECT_EQ(MemoryManager::GetBlockCount(), blocks) << "event " << event;
    }
    EXPECT_EQ(RunEvent(2, self).real, 10.0);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

} // namespace
