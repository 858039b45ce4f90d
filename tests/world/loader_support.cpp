/*
 * Builds a game file in memory and runs the loader's passes over it, keeping two copies of the
 * bytes. Build fills both; the passes and the Word and Put accessors work on image_, while Chunk
 * and TextOffset search the untouched built_. Offsets found in built_ therefore serve to read or
 * damage image_ before a pass runs. The loader's tables are process-wide, so SetUp and TearDown
 * reset them around each test.
 */
#include "world/loader_support.h"

#include <algorithm>
#include <cstring>

#include "core/text/text.h"
#include "core/system/timing.h"
#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/script.h"
#include "world/gamefile/chunk_table.h"
#include "platform/system/command_line.h"
#include "assets/game_file.h"
#include "world/gamefile/loader.h"
#include "world/gamefile/options.h"

namespace {

void Nothing(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

bool GetNothing(CInstance*, int32_t, ScriptValue*) { return true; }
bool SetNothing(CInstance*, int32_t, const ScriptValue*) { return true; }

void RegisterTestBuiltins()
{
    Function_Add("test_one", Nothing, -1, 0);
    Function_Add("test_two", Nothing, -1, 0);
}

} // namespace

int32_t FunctionIndex(const char* name)
{
    int32_t index = -1;
    Function_Find(name, &index);
    return index;
}

void LoaderTest::SetUp()
{
    g_LoaderHooks = {};
    g_LoaderHooks.registerBuiltins = RegisterTestBuiltins;
    Variable_FreeBuiltIns();
    Variable_AddBuiltIn("x", GetNothing, SetNothing);
    // The boundary is the count at this moment, so x must be added before it and score after it.
    Variable_FirstGlobalBuiltIn = g_BuiltinVariableCount;
    Variable_AddBuiltIn("score", GetNothing, SetNothing);
}

void LoaderTest::TearDown()
{
    Script_FreeAll();
    Loader_FreeGameData();
    Function_FreeTable();
    Variable_FreeBuiltIns();
    g_LoaderHooks = {};
    g_CommandLine = CommandLineOptions{};
    g_GameOptions.newAudioEngine = false;
    Version2Game = false;
    g_GameTimer.SetFPS(0);
}

gb::Game LoaderTest::Parse(const std::string& description)
{
    return gb::parse_description(description);
}

void LoaderTest::Build(const std::string& description) { Build(Parse(description)); }

void LoaderTest::Build(const gb::Game& game)
{
    built_ = gb::build_game(game);
    image_ = built_;
}

bool LoaderTest::FirstPass() { return Loader_FirstPass(image_.data(), image_.size()); }

bool LoaderTest::SecondPass() { return Loader_SecondPass(); }

std::string LoaderTest::Refusal()
{
    if (Load())
        return "";
    return GameFile_Error();
}

gb::ChunkInfo LoaderTest::Chunk(const char* tag) const
{
    gb::GameFile file(built_);
    const gb::ChunkInfo* c = file.find(tag);
    // EXPECT_NE does not stop the test, so a missing chunk yields an empty ChunkInfo instead of a
    // null dereference.
    EXPECT_NE(c, nullptr) << "no chunk " << tag;
    return c ? *c : gb::ChunkInfo{};
}

uint32_t LoaderTest::Word(uint64_t offset) const
{
    // Copied bytewise because the offset need not be aligned; the caller keeps offset + 4 within
    // image_.
    uint32_t v = 0;
    std::memcpy(&v, image_.data() + offset, 4);
    return v;
}

void LoaderTest::Put(uint64_t offset, uint32_t value) { std::memcpy(image_.data() + offset, &value, 4); }

uint32_t LoaderTest::TextOffset(const std::string& text) const
{
    // The terminating zero belongs to the needle, so "ab" does not match the start of "abc".
    const std::string needle = text + '\0';
    auto it = std::search(built_.begin(), built_.end(), needle.begin(), needle.end());
    EXPECT_NE(it, built_.end()) << "no text " << text;
    return uint32_t(it - built_.begin());
}
