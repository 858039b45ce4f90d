// The script table: holes and lookups, preparation with the global initialisation code and the
// object-globals bodies, running scripts from native code, and games without bytecode.
#include "world/vm/script_support.h"

#include <cstring>

#include "gamebuild/gamefile.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/code/script.h"
#include "vm/variables/variables.h"

namespace {

QNObjectBase* s_lastSelf = nullptr;
int32_t s_lastArgc = -1;

// script_probe: notes self and the current argument count; its result is the count.
void Probe(ScriptValue* r, CInstance* self, CInstance*, int, ScriptValue*)
{
    s_lastSelf = reinterpret_cast<QNObjectBase*>(self);
    s_lastArgc = g_CurrentArgCount;
    SetReal(*r, g_CurrentArgCount);
}

class ScriptTableTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        int32_t index;
        if (!Function_Find("script_probe", &index))
            Function_Add("script_probe", Probe, 0, 0);
        s_lastSelf = nullptr;
        s_lastArgc = -1;
    }
    // The script chunk's payload, to load again in altered form.
    std::vector<uint8_t> ScriptChunk()
    {
        gb::GameFile file(program_.image);
        const gb::ChunkInfo* scpt = file.find("SCPT");
        return std::vector<uint8_t>(program_.image.begin() + scpt->payload,
                                    program_.image.begin() + scpt->payload + scpt->size);
    }
};

TEST_F(ScriptTableTest, HolesAndLookups)
{
    ASSERT_TRUE(LoadScripts({{"first", "push.d 1\nconv.d.v\nret.v\n"}, {"hole", ""}, {"twin", ""}, {"twin", ""}}));
    EXPECT_EQ(Script_FindByName("twin"), 3);   // the later of two equal names
    EXPECT_EQ(Script_FindByName("none"), -1);
    EXPECT_EQ(Script_FindByCodeIndex(2), Script_Get(2));
    EXPECT_STREQ(Script_Get(0)->GetText(), "");

    std::vector<uint8_t> chunk = ScriptChunk();
    std::memset(chunk.data() + 4 + 4 * 1, 0, 4);   // entry 1: no script
    ASSERT_TRUE(Script_Load(chunk.data(), chunk.size()));
    ASSERT_TRUE(Script_Prepare(nullptr, 0));
    EXPECT_EQ(Script_Count(), 4);
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_TRUE(Script_Exists(2));
    EXPECT_FALSE(Script_Exists(4));
    EXPECT_FALSE(Script_Exists(-1));
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_STREQ(Script_GetName(0), "first");
    ScriptValue result;
    SetUndefined(result);
    EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(result.real, 1.0);

    // A chunk whose table runs past its end is refused, not read.
    chunk.resize(8);
    EXPECT_FALSE(Script_Load(chunk.data(), chunk.size()));
    EXPECT_EQ(Script_Count(), 0);
}

// Script_Perform hands its arguments to the script and consumes them; the interpreter's own
// argument pointer and count are those from before. A script without code consumes nothing.
TEST_F(ScriptTableTest, PerformPassesAndConsumesArguments)
{
    ASSERT_TRUE(LoadScripts({{"argc", ".args a b c\ncall.i script_probe 0\npush.v arg.c\ncall.i test_string 1\nret.v\n"},
                             {"empty", ""}}));
    ScriptValue args[3];
    SetReal(args[0], 1);
    InitValueString(&args[1], "two");
    InitValueString(&args[2], "three");
    RefCountedString* kept = args[2].str;
    kept->refCount++;
    uint8_t marker[16];
    g_CurrentArgs = marker;
    g_CurrentArgCount = 7;
    const ScriptArguments block = {3, args};
    ScriptValue result;
    SetUndefined(result);
    ASSERT_TRUE(Script_Perform(0, nullptr, nullptr, 3, &result, &block));
    EXPECT_EQ(s_lastArgc, 3);
    EXPECT_EQ(TextOf(result), "three");
    for (const ScriptValue& a : args)
        EXPECT_EQ(ValueKind(a), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(kept->refCount, 1);   // the argument's reference went with it
    EXPECT_EQ(g_CurrentArgs, marker);
    EXPECT_EQ(g_CurrentArgCount, 7);
    ReleaseValue(result);

    InitValueString(&args[0], "stays");
    EXPECT_TRUE(Script_Perform(1, nullptr, nullptr, 1, &result, &block));
    EXPECT_EQ(TextOf(args[0]), "stays");
    ReleaseValue(args[0]);
    ReleaseString(kept);
    g_CurrentArgs = nullptr;
    g_CurrentArgCount = 0;
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// The global initialisation code runs once, in order, with the global object as self; in
// object-globals mode every script's own body then runs once as well.
TEST_F(ScriptTableTest, PreparationRunsGlobalCodeAndBodies)
{
    const std::vector<TestScript> scripts = {{"a", "call.i test_count 0\npop.v.v global.body_a\n"},
                                             {"b", "call.i test_count 0\npop.v.v global.body_b\n"}};
    const std::vector<std::string> init = {"call.i test_count 0\npop.v.v global.init_1\ncall.i script_probe 0\npopz.v\n",
                                           "call.i test_count 0\npop.v.v global.init_2\n"};
    ASSERT_TRUE(LoadScripts(scripts, init, {3, 2}));
    EXPECT_EQ(g_TestCount, 2);
    EXPECT_EQ(GlobalVar("init_2")->real, 1.0);
    EXPECT_EQ(GlobalVar("init_1")->real, 2.0);
    EXPECT_EQ(s_lastSelf, Variable_GlobalObject());
    EXPECT_EQ(ValueKind(*GlobalVar("body_a")), uint32_t(VALUE_UNSET));

    TearDown();
    SetUp();
    ASSERT_TRUE(LoadScripts(scripts, init, {2}, 0x8000));
    EXPECT_EQ(g_TestCount, 3);
    EXPECT_EQ(GlobalVar("body_a")->real, 2.0);
    EXPECT_EQ(GlobalVar("body_b")->real, 3.0);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// A function declared inside a script shares that script's bytecode and starts further in.
TEST_F(ScriptTableTest, EnclosingScriptSharesTheBytecode)
{
    ASSERT_TRUE(LoadScripts({{"outer", "push.d 1\nconv.d.v\nret.v\npush.d 2\nconv.d.v\nret.v\n"}, {"inner", "push.d 0\nconv.d.v\nret.v\n"},
                             {"other", "push.d 3\nconv.d.v\nret.v\n"}}));
    // Point code entry 1 at entry 0's bytecode, starting at its second statement.
    gb::GameFile file(program_.image);
    const gb::ChunkInfo* code = file.find("CODE");
    uint32_t entries[2];
    std::memcpy(entries, program_.image.data() + code->payload + 4, 8);
    int32_t relative;
    std::memcpy(&relative, program_.image.data() + entries[0] + 12, 4);
    const int32_t target = int32_t(entries[0]) + 12 + relative;
    const int32_t moved = target - int32_t(entries[1]) - 12;
    const uint32_t start = 20, length = 40;
    std::memcpy(program_.image.data() + entries[1] + 4, &length, 4);
    std::memcpy(program_.image.data() + entries[1] + 12, &moved, 4);
    std::memcpy(program_.image.data() + entries[1] + 16, &start, 4);
    ASSERT_TRUE(Script_Prepare(nullptr, 0));

    EXPECT_EQ(Script_FindEnclosing("inner"), Script_Get(0));
    EXPECT_EQ(Script_FindEnclosing("outer"), Script_Get(0));
    EXPECT_EQ(Script_FindEnclosing("other"), Script_Get(2));
    EXPECT_EQ(Script_FindEnclosing("none"), nullptr);
    ScriptValue result;
    SetUndefined(result);
    ASSERT_TRUE(Script_Perform(1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(result.real, 2.0);
}

// Without a code table no script can be prepared: a compilation error ends the game's start.
TEST_F(ScriptTableTest, GamesWithoutBytecodeCannotPrepareScripts)
{
    ASSERT_TRUE(LoadScripts({{"lonely", ""}}));
    g_GameCode.hasCodeChunk = false;
    EXPECT_FALSE(Script_Prepare(nullptr, 0));
    g_GameCode.hasCodeChunk = true;
    ASSERT_NE(g_LastErrorText, nullptr);
    EXPECT_STREQ(g_LastErrorText->text, "COMPILATION ERROR in Script: lonely\n");
    EXPECT_TRUE(g_ErrorsSuppressed);
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
}

} // namespace
