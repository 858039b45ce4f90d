// The two passes over builder-made games: the bytecode each layout leaves in the file after
// linking (variable ids, function indices, older opcodes rewritten), the log of the passes,
// the global object, and patching that happens once however often the passes run.
#include <gtest/gtest.h>

#include <cstring>

#include "core/system/console.h"
#include "script/object_base.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/bytecode.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "world/gamefile/chunk_link.h"
#include "world/gamefile/chunk_table.h"
#include "assets/game_file.h"
#include "world/gamefile/loader.h"
#include "world/loader_support.h"

namespace {

// Code of every reference kind: an instance variable referenced three times, a global, a
// local, built-in variables of both kinds, two built-in functions, a script, a string constant and
// every comparison the older opcodes had (and nothing the older format lacks).
const char* const kLinkedGame = R"(name linked
code first
  .locals i
  push.v self.hp
  push.v self.hp
  add.v.v
  pop.v.v local.i
  push.v local.i
  pop.v.v global.total
  push.v self.x
  push.v self.hp
  set.v.v lt
  pop.v.b builtin.score
  push.v self.x
  push.v self.hp
  set.v.v le
  pop.v.b builtin.score
  push.v self.x
  push.v self.hp
  set.v.v eq
  pop.v.b builtin.score
  push.v self.x
  push.v self.hp
  set.v.v ne
  pop.v.b builtin.score
  push.v self.x
  push.v self.hp
  set.v.v ge
  pop.v.b builtin.score
  push.v self.x
  push.v self.hp
  set.v.v gt
  pop.v.b builtin.score
  push.v builtin.score
  call.i test_two 1
  pop.v.v self.result
  push.s "words"
  pop.v.s self.result
  exit.i
end
code second
  push.v global.total
  call.i test_one 1
  call.i test_two 1
  pop.v.v self.hp
  call.i scr_called 0
  pop.v.v self.hp
  exit.i
end
script scr_called
  exit.i
end
)";

struct Layout {
    uint32_t bytecode, major, flags;
};

class LinkTest : public LoaderTest, public ::testing::WithParamInterface<Layout> {
protected:
    // The id the loader must have given a reference.
    int32_t ExpectedId(const gb::Code& code, const gb::VarRef& ref, bool oldLayout)
    {
        if (ref.scope == gb::VarScope::Builtin)
            return Variable_FindBuiltIn(ref.name.c_str());
        if (oldLayout)
            return Variable_FindOrAdd(ref.name.c_str());
        if (ref.scope == gb::VarScope::Local) {
            for (size_t i = 0; i < code.locals.size(); ++i)
                if (code.locals[i] == ref.name)
                    return VARIABLE_ID_USER_BASE + int32_t(i);
        }
        if (ref.scope == gb::VarScope::Global && !(GetParam().flags & 0x8000))
            return Variable_Find(ref.name.c_str(), VARIABLE_WHERE_GLOBAL);
        return VARIABLE_ID_USER_BASE + Variable_FindInstanceSlot(ref.name.c_str());
    }

    // Where entry i's bytecode starts in the file.
    uint32_t Bytecode(int32_t i)
    {
        const uint32_t entry = Word(Chunk("CODE").payload + 4 + 4 * uint32_t(i));
        return GetParam().bytecode > 14 ? uint32_t(int64_t(entry) + 12 + int32_t(Word(entry + 12))) : entry + 8;
    }
};

TEST_P(LinkTest, TheLoadedBytecodeIsTheAssembledCodeWithEveryReferenceLinked)
{
    gb::Game game = Parse(kLinkedGame);
    game.header.bytecode = GetParam().bytecode;
    game.header.major = GetParam().major;
    game.header.flags = GetParam().flags;
    Build(game);
    ASSERT_EQ(Refusal(), "");
    const bool oldLayout = GetParam().bytecode <= 14;
    for (size_t i = 0; i < game.codes.size(); ++i) {
        SCOPED_TRACE(game.codes[i].name);
        const gb::Code& code = game.codes[i].code;
        std::vector<uint32_t> want = code.words;
        for (const gb::VarRef& r : code.vars)
            want[r.word] = bc::var_patch(want[r.word], ExpectedId(code, r, oldLayout));
        for (const gb::FuncRef& f : code.funcs)
            want[f.word] = uint32_t(FunctionIndex(f.name.c_str()));
        for (const gb::StringRef& s : code.strings)
            want[s.word] = Word(Bytecode(int32_t(i)) + 4 * s.word);  // the builder's string index
        for (size_t w = 0; w < want.size(); ++w)
            EXPECT_EQ(Word(Bytecode(int32_t(i)) + 4 * w), want[w]) << "word " << w;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LinkTest,
                         ::testing::Values(Layout{16, 1, 0}, Layout{16, 2, 0}, Layout{16, 2, 0x8000},
                                           Layout{14, 1, 0}, Layout{13, 2, 0}),
                         [](const auto& info) {
                             return "v" + std::to_string(info.param.bytecode) + "_major" +
                                    std::to_string(info.param.major) + (info.param.flags ? "_objectglobals" : "");
                         });

TEST_F(LoaderTest, OlderComparisonOpcodesBecomeOneCompareWithItsKind)
{
    gb::Game game = Parse("name old\ncode c\n  push.i 1\n  push.i 2\n  set.i.i eq\n  pop.v.b self.flag\n  exit.i\nend\n");
    game.header.bytecode = 14;
    Build(game);
    const uint32_t at = Word(Chunk("CODE").payload + 4) + 8 + 16;  // after two push.i
    EXPECT_EQ(built_[at + 3], 0x13) << "the file holds the older opcode";
    ASSERT_EQ(Refusal(), "");
    EXPECT_EQ(Word(at) >> 24, 0x15u);
    EXPECT_EQ((Word(at) >> 8) & 0xFF, 3u);
    EXPECT_EQ(Word(at) & 0x00FF00FFu, built_[at] | uint32_t(built_[at + 2]) << 16) << "other bits kept";
}

TEST_F(LoaderTest, OlderGamesGiveEveryUserVariableASlot)
{
    gb::Game game = Parse("name old\ncode c\n  push.v self.a\n  pop.v.v global.b\n  push.v self.x\n  pop.v.v self.a\n  exit.i\nend\n");
    game.header.bytecode = 13;
    Build(game);
    ASSERT_EQ(Refusal(), "");
    // Both user names share the one combined list; instances, globals and locals have room
    // for every one of them (a count of 0 would make every store vanish).
    EXPECT_EQ(InstanceVariableCount, 2);
    EXPECT_EQ(g_GlobalVariableCount, 2);
    EXPECT_EQ(Variable_FindOrAdd("a"), VARIABLE_ID_USER_BASE);
    EXPECT_EQ(Variable_FindOrAdd("x"), Variable_FindBuiltIn("x"));
    EXPECT_EQ(Loader_GlobalObject()->slotCount, 2u);
}

TEST_F(LoaderTest, ArgumentsLooksUpAsTheArgumentsSlotAndOtherLookupsFindTheirName)
{
    Build("name a\ncode c\n  push.v builtin.score\n  popz.v\n  push.s \"arguments\"\n  popz.v\n  exit.i\nend\n");
    const uint32_t text = TextOffset("score");
    uint32_t entry = 0;
    for (uint32_t at = Chunk("VARI").payload + 12; at < Chunk("VARI").payload + Chunk("VARI").size; at += 20)
        if (Word(at) == text)
            entry = at;
    ASSERT_NE(entry, 0u);
    ASSERT_EQ(int32_t(Word(entry + 8)), VARIABLE_KIND_EXISTING);
    const uint32_t operand = Word(entry + 16) + 4;
    Put(entry, TextOffset("arguments"));
    ASSERT_TRUE(FirstPass()) << GameFile_Error();
    EXPECT_EQ(Word(operand) & bc::kVarIdMask, uint32_t(VARIABLE_ARGUMENTS_ID));
    EXPECT_EQ(Variable_FindInstanceSlot("arguments"), VARIABLE_ARGUMENTS_SLOT);
}

TEST_F(LoaderTest, PassesRunAgainOverTheSameFilePatchNothingTwice)
{
    gb::Game game = Parse(kLinkedGame);
    for (uint32_t bytecode : {16u, 14u}) {
        SCOPED_TRACE(bytecode);
        game.header.bytecode = bytecode;
        Build(game);
        ASSERT_EQ(Refusal(), "");
        const std::vector<uint8_t> once = image_;
        ASSERT_EQ(Refusal(), "") << "a restart runs over the patched file";
        EXPECT_EQ(image_, once);
        TearDown();
        SetUp();
    }
}

// Calls link to scripts by name: of two scripts with one name, to the later. Each game loaded
// in the run links to its own scripts only (none for a game without scripts), and a name none
// of them has is refused.
TEST_F(LoaderTest, CallsLinkToTheLastScriptOfTheirNameInEachGameLoaded)
{
    gb::Game game = Parse("name twins\n"
                          "code caller\n  call.i scr_twin 0\n  popz.v\n  call.i scr_other 0\n  popz.v\n  exit.i\nend\n"
                          "script scr_twin\n  exit.i\nend\nscript scr_other\n  exit.i\nend\n"
                          "script scr_later\n  exit.i\nend\n");
    game.scripts[2].name = "scr_twin";
    Build(game);
    ASSERT_EQ(Refusal(), "");
    EXPECT_EQ(FunctionIndex("scr_twin"), bc::kScriptFunctionBase + 2);
    EXPECT_EQ(FunctionIndex("scr_other"), bc::kScriptFunctionBase + 1);
    ASSERT_EQ(game.codes[0].name, "caller");
    const uint32_t entry = Word(Chunk("CODE").payload + 4);
    const uint32_t start = uint32_t(int64_t(entry) + 12 + int32_t(Word(entry + 12)));
    ASSERT_EQ(game.codes[0].code.funcs.size(), 2u);
    for (const gb::FuncRef& f : game.codes[0].code.funcs)
        EXPECT_EQ(Word(start + 4 * f.word), uint32_t(FunctionIndex(f.name.c_str()))) << f.name;

    Build("name next\ncode c\n  call.i scr_next 0\n  popz.v\n  exit.i\nend\nscript scr_next\n  exit.i\nend\n");
    ASSERT_EQ(Refusal(), "");
    EXPECT_EQ(FunctionIndex("scr_next"), bc::kScriptFunctionBase);
    EXPECT_EQ(FunctionIndex("scr_twin"), -1);
    Build("name missing\ncode c\n  call.i scr_twin 0\n  popz.v\n  exit.i\nend\nscript scr_next\n  exit.i\nend\n");
    EXPECT_EQ(Refusal(), "Unable to find function scr_twin");
    Build("name none\ncode c\n  call.i scr_next 0\n  popz.v\n  exit.i\nend\n");
    EXPECT_EQ(Refusal(), "Unable to find function scr_next");
}

// Texture pages: TXTR makes a texture per page and points every TPAG entry at its slot.
TEST_F(LoaderTest, TexturePagesGetTheirTextureSlotsOnce)
{
    static std::vector<std::pair<size_t, uint32_t>> created;
    static std::vector<std::pair<int32_t, uint32_t>> marked;
    created.clear();
    marked.clear();
    g_LoaderHooks.createTexture = [](const uint8_t*, size_t size, uint32_t flags) {
        created.push_back({size, flags});
        return int32_t(40 + created.size() - 1);
    };
    g_LoaderHooks.markTexture = [](int32_t slot, uint32_t extra) { marked.push_back({slot, extra}); };
    gb::Game game = Parse("name pages\nmajor 2\n");
    // TPAG: four list entries (the last names the first entry again), three 22-byte entries.
    game.raw_chunks.push_back({"TPAG", std::vector<uint8_t>(4 + 16 + 3 * 24, 0)});
    // TXTR: two version-2 records {flags, extra word, image offset}; the image data last.
    game.raw_chunks.push_back({"TXTR", std::vector<uint8_t>(4 + 8 + 2 * 12 + 8, 0)});
    Build(game);
    const uint32_t tpag = Chunk("TPAG").payload, txtr = Chunk("TXTR").payload;
    const uint32_t indices[] = {1, 5, 0};
    Put(tpag, 4);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t entry = tpag + 20 + 24 * i;
        Put(tpag + 4 + 4 * i, entry);
        image_[entry + 20] = uint8_t(indices[i]);
    }
    Put(tpag + 16, tpag + 20);
    Put(txtr, 2);
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t record = txtr + 12 + 12 * i;
        Put(txtr + 4 + 4 * i, record);
        Put(record, i == 0 ? 3 : 0);              // flags: only bit 0 goes to the texture
        Put(record + 4, i == 0 ? 7 : 0);          // extra word
        Put(record + 8, txtr + 36 + 4 * i);       // image data
    }
    ASSERT_EQ(image_.size(), txtr + 44u) << "the TXTR chunk ends the file";
    testing::internal::CaptureStdout();
    ASSERT_EQ(Refusal(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "what!!!!\n") << "one entry names no page";
    ASSERT_EQ(created.size(), 2u);
    // The image may be no longer than the rest of the file, whatever the chunk's length.
    EXPECT_EQ(created[0], (std::pair<size_t, uint32_t>{8, 1}));
    EXPECT_EQ(created[1], (std::pair<size_t, uint32_t>{4, 0}));
    EXPECT_EQ(marked, (std::vector<std::pair<int32_t, uint32_t>>{{40, 7}}));
    auto index = [&](uint32_t i) { return uint32_t(image_[tpag + 20 + 24 * i + 20]) | image_[tpag + 20 + 24 * i + 21] << 8; };
    EXPECT_EQ(index(0), 41u);
    EXPECT_EQ(index(1), 5u) << "an index outside the pages stays";
    EXPECT_EQ(index(2), 40u);
}

TEST_F(LoaderTest, TheGlobalObjectIsAnOrdinaryObjectWithRoomForEveryVariable)
{
    Build("name g\ncode c\n  push.v self.a\n  push.v self.b\n  push.v self.c\n  pop.v.v global.d\n"
          "  popz.v\n  popz.v\n  exit.i\nend\n");
    ASSERT_EQ(Refusal(), "");
    QNObjectBase* global = Loader_GlobalObject();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->objectKind, OBJECT_PLAIN);
    EXPECT_FALSE(global->IsFunction());
    EXPECT_EQ(global->slotCount, 3u);  // three instance variables, one global
    EXPECT_EQ(Variable_GlobalObject(), global);
}

TEST_F(LoaderTest, BothPassesLogWhatTheyRead)
{
    gb::Game game = Parse("name logged\nobject o\nend\ncode c\n  exit.i\nend\n");
    game.raw_chunks.push_back({"ZERO", {}});
    game.raw_chunks.push_back({"ZZZZ", {1, 2, 3, 4}});
    game.raw_chunks.push_back({"STAT", {0, 0, 0, 0}});
    Build(game);
    LoaderConsole->SetPrinting(true);
    testing::internal::CaptureStdout();
    const bool first = FirstPass();
    const bool second = first && SecondPass();
    const std::string log = testing::internal::GetCapturedStdout();
    LoaderConsole->SetPrinting(false);
    ASSERT_TRUE(first) << GameFile_Error();
    EXPECT_FALSE(second) << "an unknown chunk fails the pass";
    const std::vector<std::string> lines = {
        "Get Header Information\n", "InitBSLFunctions\n", "Code_Load()\n", "VARI_Load()\n", "ID_STRG\n",
        "initialise everything!\n", "Process Chunk: GEN8   ", "Process Chunk: OBJT   ",
        "Process Chunk: ZERO   0\n", "Process Chunk: ZZZZ   4\n",
        "unknown Chunk ZZZZ:1515870810\n", "Process Chunk: STAT   4\n"};
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
    EXPECT_EQ(log.find("unknown Chunk ZERO"), std::string::npos) << "an empty chunk is not dispatched";
    EXPECT_EQ(log.find("unknown Chunk STAT"), std::string::npos);
}

} // namespace
