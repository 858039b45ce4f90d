// A throw out of a run started from native code (a constructor, Function.prototype.call) given
// arguments or none, caught in the frame that made the call or frames further up: each frame the
// unwind takes down goes with its own arguments, what its caller's stack holds is released once,
// the catching script goes on with its own arguments, and the profiler's markers of the frames
// taken down close with them.
#include "world/objects/js_support.h"

#include "core/system/profiler.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"

namespace {

// F throws "boom"; the setup entry makes F, o = {}, s = "left" + "right" (a string of its own)
// and a = [7] (a script array of its own), and counts nothing caught yet.
const std::string kThrowsBoom = "push.s \"boom\"\nconv.s.v\ncall.i \"@@throw@@\" 1\npopz.v\npush.d 0\nconv.d.v\nret.v\n";
const std::string kSetup =
    "push.i 100000\nconv.i.v\ncall.i \"@@script_ref@@\" 1\npop.v.v global.F\n"
    "call.i \"@@NewObject@@\" 0\npop.v.v global.o\n"
    "push.s \"left\"\nconv.s.v\npush.s \"right\"\nconv.s.v\nadd.v.v\npop.v.v global.s\n"
    "push.d 7\nconv.d.v\ncall.i \"@@NewBSLArray@@\" 1\npop.v.v global.a\n"
    "push.d 0\nconv.d.v\npop.v.v global.caught\n"
    "push.d 1\nconv.d.v\nret.v\n";

// The calls that start a run from native code, each leaving its result on the stack.
struct NativeCall {
    const char* name;
    const char* code;
};
const NativeCall kCalls[] = {
    {"new F()", "push.v global.F\ncall.i \"@@new@@\" 1\n"},
    {"new F(1, 2)", "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\npush.v global.F\ncall.i \"@@new@@\" 3\n"},
    {"F.call(o)", "push.v global.o\npush.v global.F\npush.v global.F\npush.v -9.call\ncall.v 1\n"},
    {"F.call(o, 1)",
     "push.d 1\nconv.d.v\npush.v global.o\npush.v global.F\npush.v global.F\npush.v -9.call\ncall.v 2\n"},
};

// CALL with the stored string and array under it (copies owning a reference each) or nothing.
std::string Under(const std::string& call, bool owned)
{
    if (!owned)
        return call + "popz.v\n";
    return "push.v global.s\npush.v global.a\n" + call + "popz.v\npopz.v\npopz.v\n";
}

std::string CallScript(int script) { return "call.i #" + std::to_string(100000 + script) + " 0\n"; }

// try { BODY } catch (e) { caught += 1 }; then END (returns 1).
std::string CountingCatch(const std::string& body, const std::string& end = "push.d 1\nconv.d.v\nret.v\n")
{
    return "push.i -1\nconv.i.v\npush.i &catch\nconv.i.v\ncall.i \"@@try_hook@@\" 2\npopz.v\n" + body +
           "call.i \"@@try_unhook@@\" 0\npopz.v\nb done\n"
           "catch:\npopz.v\ncall.i \"@@try_unhook@@\" 0\npopz.v\ncall.i \"@@finish_catch@@\" 0\npopz.v\n"
           "push.v global.caught\npush.d 1\nconv.d.v\nadd.v.v\npop.v.v global.caught\n"
           "done:\n" + end;
}

// Whether the profile's tree has a node of key parent with a child of key child.
bool ProfiledUnder(uint32_t parent, uint32_t child)
{
    const ProfilerState& p = g_Profiler;
    for (int32_t n = 0; n < p.nodeCount; ++n)
        for (int32_t c = p.nodes[n].key == parent ? p.nodes[n].firstChild : -1; c >= 0; c = p.nodes[c].nextSibling)
            if (p.nodes[c].key == child)
                return true;
    return false;
}

uint32_t ProfileKey(int32_t kind, int32_t id) { return uint32_t(kind) << 28 | uint32_t(id); }

class JsNestedThrowTest : public JsTest {
protected:
    // The catch blocks run so far.
    double Caught()
    {
        ScriptValue count = At("caught");
        const double n = ValueKind(count) == VALUE_REAL ? count.real : -1;
        ReleaseValue(count);
        return n;
    }
};

TEST_F(JsNestedThrowTest, EachFrameTakenDownGoesWithItsOwnArguments)
{
    struct Row {
        std::string shape;
        int entry;
    };
    // Code 0 is F; per call and stack under it, the script that makes the call (mid) and one
    // that calls mid (outer); then the rows' entries, then the setup.
    std::vector<std::string> codes = {kThrowsBoom};
    std::vector<int> scripts = {0};
    std::vector<std::string> entries;
    std::vector<Row> rows;
    for (const NativeCall& call : kCalls) {
        for (const bool owned : {false, true}) {
            const int mid = int(codes.size());
            codes.push_back(Under(call.code, owned) + "push.d 0\nconv.d.v\nret.v\n");
            codes.push_back(Under(CallScript(mid), owned) + "push.d 0\nconv.d.v\nret.v\n");
            scripts.push_back(mid);
            scripts.push_back(mid + 1);
            const std::string bodies[] = {Under(call.code, owned), Under(CallScript(mid), owned),
                                          Under(CallScript(mid + 1), owned)};
            const char* places[] = {"caught in its frame", "caught one frame up", "caught two frames up"};
            for (int up = 0; up < 3; ++up) {
                rows.push_back({std::string(call.name) + ", " + places[up] +
                                    (owned ? ", a string and an array under each call" : ""),
                                int(entries.size())});
                entries.push_back(CountingCatch(bodies[up]));
            }
        }
    }
    const int firstEntry = int(codes.size());
    codes.insert(codes.end(), entries.begin(), entries.end());
    codes.push_back(kSetup);
    Load(codes, scripts);
    ASSERT_EQ(Run(int(codes.size()) - 1).text, "number:1");

    // With the profiler on, each turn closes every marker it opened, those of the frames taken
    // down under another run's markers when the catching code takes the exception up: what the
    // catch block calls is counted under the catching code, never under a frame taken down.
    Profiler::Init("", 0, false);
    Profiler::SetCapture(true);
    Profiler::FrameStart();
    const int32_t markers = Profiler::Depth();
    ScriptValue s = At("s"), a = At("a");
    ASSERT_EQ(ValueKind(s), VALUE_STRING);
    ASSERT_EQ(ValueKind(a), VALUE_ARRAY);
    // Held by the global and by these copies.
    const int32_t stringRefs = s.str->refCount, arrayRefs = a.arr->refCount;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        const double before = Caught();
        for (int turn = 0; turn < 3; ++turn) {
            EXPECT_EQ(Run(firstEntry + row.entry).text, "number:1");
            EXPECT_EQ(Profiler::Depth(), markers);
        }
        EXPECT_TRUE(errors_.empty()) << errors_[0];
        errors_.clear();
        EXPECT_EQ(Caught(), before + 3);
        EXPECT_EQ(s.str->refCount, stringRefs);
        EXPECT_EQ(a.arr->refCount, arrayRefs);
        ScriptValue text = At("s");
        EXPECT_EQ(JsDescribe(text), "leftright");
        ReleaseValue(text);
    }
    ReleaseValue(s);
    ReleaseValue(a);
    int32_t finishCatch = -1;
    ASSERT_TRUE(Function_Find("@@finish_catch@@", &finishCatch));
    const uint32_t caught = ProfileKey(kProfileBuiltin, finishCatch);
    for (int32_t code = 0; code < firstEntry; ++code)
        EXPECT_FALSE(ProfiledUnder(ProfileKey(kProfileCode, code), caught)) << "code " << code;
    EXPECT_TRUE(ProfiledUnder(ProfileKey(kProfileCode, firstEntry), caught));
    Profiler::FrameEnd();
    Profiler::Shutdown();
}

// function outer(x, y) { try { mid() } catch (e) { caught += 1 } return x }, mid making a run that
// throws: a constructor's, or a valueOf's run by an operator. The catching script reads its own
// argument, however the run inside it ended.
TEST_F(JsNestedThrowTest, TheCatchingScriptGoesOnWithItsOwnArguments)
{
    const std::string outer = ".args x y\n" + CountingCatch("call.i #100001 0\npopz.v\n", "push.v arg.x\nret.v\n");
    const std::string thrower = "push.i 100000\nconv.i.v\ncall.i \"@@script_ref@@\" 1\npush.s \"valueOf\"\nconv.s.v\n"
                                "call.i \"@@NewObject@@\" 2\npop.v.v global.thrower\n";
    const std::string mids[] = {
        "push.v global.F\ncall.i \"@@new@@\" 1\npopz.v\npush.d 0\nconv.d.v\nret.v\n",
        "push.v global.thrower\npush.d 2\nconv.d.v\nadd.v.v 256\nret.v\n",
    };
    for (const std::string& mid : mids) {
        SCOPED_TRACE(mid);
        Load({kThrowsBoom, mid, outer, "push.d 6\nconv.d.v\npush.d 5\nconv.d.v\ncall.i #100002 2\nret.v\n",
              thrower + kSetup},
             {0, 1, 2});
        ASSERT_EQ(Run(4).text, "number:1");
        for (int turn = 0; turn < 3; ++turn)
            EXPECT_EQ(Run(3).text, "number:5");
        EXPECT_TRUE(errors_.empty()) << errors_[0];
        EXPECT_EQ(Caught(), 3);
        TearDown();
        SetUp();
    }
}

} // namespace
