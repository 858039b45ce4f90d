// What a throw, an exit or a return leaves behind: every way out of a frame, a try block or a run
// releases what it drops from the stack (strings, with-blocks' instance arrays, try records), so
// that many turns of each shape leave the memory manager's live blocks as they were.
#include "world/objects/js_support.h"

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/variable_names.h"
#include "vm/links/world_link.h"
#include "vm/run/gc.h"

namespace {

// The room the with-blocks see: object 0 has two instances (a single block with one pending),
// object 1 five (a block over an array); each instance is the global object.
int32_t ForEachOfObject(int32_t objectIndex, void (*visit)(QNObjectBase*, void*), void* data)
{
    const int32_t n = objectIndex == 0 ? 2 : objectIndex == 1 ? 5 : 0;
    for (int32_t i = 0; i < n; ++i)
        visit(g_VariableNames.globalObject, data);
    return n;
}

const char* ObjectName(int32_t index) { return index == 0 ? "two" : index == 1 ? "many" : nullptr; }

// A string made at run time (a holder of its own), and a throw.
const std::string kJoined = "push.s \"left\"\nconv.s.v\npush.s \"right\"\nconv.s.v\nadd.v.v\n";
const std::string kThrow = "push.s \"x\"\nconv.s.v\ncall.i \"@@throw@@\" 1\npopz.v\n";

// with (two) with (many) BODY
std::string TwoThenMany(const std::string& body)
{
    return "push.i 0\npushenv e1\nb1:\npush.i 1\npushenv e2\nb2:\n" + body + "e2:\npopenv b2\ne1:\npopenv b1\n";
}

// try { BODY } catch (e) { }; then returns 1.
std::string TryCatch(const std::string& body)
{
    return "push.i -1\nconv.i.v\npush.i &catch\nconv.i.v\ncall.i \"@@try_hook@@\" 2\npopz.v\n" + body +
           "call.i \"@@try_unhook@@\" 0\npopz.v\nb done\n"
           "catch:\npopz.v\ncall.i \"@@try_unhook@@\" 0\npopz.v\ncall.i \"@@finish_catch@@\" 0\npopz.v\n"
           "done:\npush.d 1\nconv.d.v\nret.v\n";
}

std::string Returns(double d)
{
    return "push.d " + std::to_string(d) + "\nconv.d.v\nret.v\n";
}

// The scripts scr_0 ... (function index 100000 + n).
const std::vector<std::string> kScripts = {
    // 0: throws "boom"
    "push.s \"boom\"\nconv.s.v\ncall.i \"@@throw@@\" 1\npopz.v\n" + Returns(0),
    // 1: a string, then a call that throws, in a frame the unwind takes down
    kJoined + "call.i #100000 0\nadd.v.v\nret.v\n",
    // 2: switch (left + right) { default: exit }
    kJoined + "b default\ndefault:\nexit.i\n",
    // 3: switch (left + right) { default: return 1 }
    kJoined + "b default\ndefault:\n" + Returns(1),
    // 4: with (two) with (many) throw, in a frame the unwind takes down
    TwoThenMany(kThrow) + Returns(0),
    // 5: a valueOf: with (many) throw
    "push.i 1\npushenv we\nwb:\n" + kThrow + "we:\npopenv wb\n" + Returns(0),
    // 6: a constructor: with (many) throw
    "push.i 1\npushenv we\nwb:\n" + kThrow + "we:\npopenv wb\n" + Returns(0),
    // 7: a valueOf: try { return 1 } at depth 0 of its run
    TryCatch(Returns(1)),
};

// o = {valueOf: scr_0}, withOwn = {valueOf: scr_5}, C = scr_6, returning = {valueOf: scr_7}.
std::string MakeObjects()
{
    auto object = [](int script, const char* name) {
        return "push.i " + std::to_string(100000 + script) + "\nconv.i.v\ncall.i \"@@script_ref@@\" 1\n"
               "push.s \"valueOf\"\nconv.s.v\ncall.i \"@@NewObject@@\" 2\npop.v.v global." + name + "\n";
    };
    return object(0, "o") + object(5, "withOwn") + object(7, "returning") +
           "push.i 100006\nconv.i.v\ncall.i \"@@script_ref@@\" 1\npop.v.v global.C\n" + Returns(1);
}

class JsLeftoversTest : public JsTest {
protected:
    // The room's link, put in after the game is loaded (loading installs the world's own).
    void UseRoom()
    {
        saved_ = g_VMWorld;
        g_VMWorld.forEachOfObject = ForEachOfObject;
        g_VMWorld.gatherOfObject = nullptr;
        g_VMWorld.objectName = ObjectName;
        g_VMWorld.isActive = nullptr;
    }
    void TearDown() override
    {
        g_VMWorld = saved_;
        JsTest::TearDown();
    }
    VMWorldLink saved_ = g_VMWorld;
};

TEST_F(JsLeftoversTest, ManyTurnsOfEachWayOutLeaveTheLiveBlocksAsTheyWere)
{
    struct Row {
        const char* shape;
        std::string code;
        const char* result;
    };
    const Row rows[] = {
        {"a string cut in the catching frame", TryCatch(kJoined + "call.i #100000 0\nadd.v.v\npopz.v\n"), "number:1"},
        {"a string cut in a frame the unwind takes down", TryCatch("call.i #100001 0\npopz.v\n"), "number:1"},
        {"exit and return over a string switch value",
         "call.i #100002 0\npopz.v\ncall.i #100003 0\npopz.v\n" + kJoined + kJoined + "exit.i\n", "leftright"},
        {"a block of two under a block of many, a direct throw in a frame the unwind takes down",
         TryCatch("call.i #100004 0\npopz.v\n"), "number:1"},
        {"a block of two under a block of many, an operator's valueOf in the catching frame",
         TryCatch(TwoThenMany("push.d 1\nconv.d.v\npush.v global.o\nadd.v.v 256\npop.v.v global.sum\n")), "number:1"},
        {"a throw out of a valueOf's own with-block",
         TryCatch("push.d 1\nconv.d.v\npush.v global.withOwn\nadd.v.v 256\npopz.v\n"), "number:1"},
        {"a throw out of a constructor's with-block", TryCatch("push.v global.C\ncall.i \"@@new@@\" 1\npopz.v\n"),
         "number:1"},
        {"exit inside a try block and a with-block at depth 0", TryCatch("push.i 1\npushenv we\nwb:\nexit.i\nwe:\npopenv wb\n"),
         "number:0"},
        {"return inside a try block at depth 0, of an event and of a valueOf's run",
         "push.d 1\nconv.d.v\npush.v global.returning\nadd.v.v 256\npop.v.v global.sum\n" + TryCatch(Returns(1)),
         "number:1"},
    };
    std::vector<std::string> codes = kScripts;
    std::vector<int> scripts;
    for (size_t i = 0; i < kScripts.size(); ++i)
        scripts.push_back(int(i));
    codes.push_back(MakeObjects());
    for (const Row& row : rows)
        codes.push_back(row.code);
    Load(codes, scripts);
    UseRoom();
    const int setup = int(kScripts.size());
    ASSERT_EQ(Run(setup).text, "number:1");
    for (size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].shape);
        const int entry = setup + 1 + int(r);
        EXPECT_EQ(Run(entry).text, rows[r].result);
        GC_Collect();
        const int64_t blocks = MemoryManager::GetBlockCount();
        for (int turn = 0; turn < 100; ++turn) {
            Run(entry);
            GC_Collect();
        }
        EXPECT_EQ(MemoryManager::GetBlockCount(), blocks);
        EXPECT_TRUE(errors_.empty()) << errors_[0];
    }
}

} // namespace
