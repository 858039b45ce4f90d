// The game file is untrusted: every malformed container, count, offset or chain is refused
// with a message naming what is wrong, before anything of it is used.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "gamebuild/builder.h"
#include "assets/game_file.h"
#include "world/loader_support.h"

namespace {

// A game with a script, global initialisation code, an object event, variables of every
// kind and calls of a built-in and a missing function.
const char* const kGame = R"(name refuse
constant c1 one
language_keys k1
language en GB "hello"
globalinit
  push.i 1
  pop.v.i global.total
end
script scr_a
  push.v self.hp
  push.v self.hp
  add.v.v
  pop.v.v global.total
  call.i test_one 0
  popz.v
  exit.i
end
object obj
  event create
    push.v builtin.score
    call.i test_two 1
    popz.v
  end
end
)";

// Each test builds a file into image_, may overwrite a few of its bytes, and only then calls
// Refusal(), which yields the refusal message, or an empty string when the file is accepted.
// Offsets are read from the built image and not written as constants, so they hold when the
// description changes.
class GameFileTest : public LoaderTest {
public:
    // Payload offset of a chunk of the built file.
    uint32_t At(const char* tag) { return Chunk(tag).payload; }
    // File offset of the first VARI entry named name (newer layout).
    uint32_t VariEntry(const std::string& name)
    {
        // Entries refer to their name by file offset, so the search compares offsets and not
        // characters.
        const uint32_t text = TextOffset(name);
        const gb::ChunkInfo vari = Chunk("VARI");
        // Entries start after three words of the payload and take 20 bytes each. The cases below
        // use the words at +0 (name), +8 (slot), +12 (reference count) and +16 (start of the
        // reference chain). Testing at + 20 keeps a partial entry at the end from being read.
        for (uint32_t at = vari.payload + 12; at + 20 <= vari.payload + vari.size; at += 20)
            if (Word(at) == text)
                return at;
        // ADD_FAILURE marks the test as failed without leaving the function; an ASSERT would not
        // compile in a function that returns a value. The first entry's offset is then returned so
        // that callers still have a number to work with.
        ADD_FAILURE() << "no VARI entry " << name;
        return vari.payload + 12;
    }
};

TEST_F(GameFileTest, AWellFormedGameLoadsAndItsChunksAreListed)
{
    Build(kGame);
    // This call also does the load, so it has to come before the checks of g_GameData, and it is
    // an ASSERT because they mean nothing after a refusal.
    ASSERT_EQ(Refusal(), "");
    ASSERT_GT(g_GameData.chunkCount, 5);
    EXPECT_STREQ(g_GameData.chunks[0].tag, "GEN8");
    // A listed chunk's offset is that of its payload, not of its tag.
    EXPECT_EQ(GameFile_FindChunk("CODE")->offset, Chunk("CODE").payload);
    // The range is half open: the last byte of the file belongs to it, the address just past it
    // does not.
    EXPECT_TRUE(IsWadPointer(image_.data() + image_.size() - 1));
    EXPECT_FALSE(IsWadPointer(image_.data() + image_.size()));
}

TEST_F(GameFileTest, EveryMalformedPartIsRefusedWithItsReason)
{
    struct Case {
        const char* what;
        // Runs after Build, since the offsets it looks up exist only in a built image.
        std::function<void(GameFileTest&)> spoil;
        // A part of the expected message, not the whole of it. Numbers in it are the planted
        // values in decimal: 0x00FFFFFF rooms are reported as 16777215. "0x480" is not hexadecimal
        // but a width of 0 by a height of 480.
        const char* reason;
    };
    const Case cases[] = {
        {"magic", [](GameFileTest& t) { std::memcpy(t.image_.data(), "FORX", 4); },
         "does not start with \"FORM\" (it starts with \"FORX\")"},
        {"container length one too long", [](GameFileTest& t) { t.Put(4, t.Word(4) + 1); }, "container length says"},
        {"container length one too short", [](GameFileTest& t) { t.Put(4, t.Word(4) - 1); }, "container length says"},
        {"last chunk cut short",
         [](GameFileTest& t) {
             // Four bytes are cut and the container length is then rewritten to match, size minus
             // the 8 bytes of magic and length. Without the second step the container length check
             // would refuse the file and the last chunk's own bound would stay untested.
             t.image_.resize(t.image_.size() - 4);
             t.Put(4, uint32_t(t.image_.size() - 8));
         },
         "runs past the end of the file"},
        {"header not first", [](GameFileTest& t) { std::memcpy(t.image_.data() + 8, "GENX", 4); },
         "does not begin with its header chunk"},
        {"room order past the header", [](GameFileTest& t) { t.Put(t.At("GEN8") + 4 * 32, 0x00FFFFFF); },
         "room order counts 16777215 rooms"},
        {"window of no size", [](GameFileTest& t) { t.Put(t.At("GEN8") + 4 * 15, 0); }, "window size 0x480"},
        {"header name outside the file", [](GameFileTest& t) { t.Put(t.At("GEN8") + 4, 0xFFFFFF00u); },
         "game name points at offset"},
        {"string outside the file", [](GameFileTest& t) { t.Put(t.At("STRG") + 4, 0xFFFFFFF0u); },
         "string 0 at offset 4294967280"},
        {"string count", [](GameFileTest& t) { t.Put(t.At("STRG"), 0x40000000); }, "STRG chunk counts"},
        {"code entry outside its chunk", [](GameFileTest& t) { t.Put(t.At("CODE") + 4, 8); }, "code entry 0 at offset 8"},
        {"bytecode outside its chunk",
         [](GameFileTest& t) {
             // The CODE payload holds its entry offsets from +4 on, so this follows the first one
             // to the entry and changes only that entry's second word.
             const uint32_t entry = t.Word(t.At("CODE") + 4);
             t.Put(entry + 4, 0x100000);
         },
         "or its bytecode, lies outside the CODE chunk"},
        {"variable name outside the file", [](GameFileTest& t) { t.Put(t.VariEntry("hp"), 0x7FFFFFFF); },
         "a VARI entry's name points at offset 2147483647"},
        {"variable chain leaves the code", [](GameFileTest& t) { t.Put(t.VariEntry("hp") + 16, 8); },
         "the references of variable hp leave the code or meet another reference"},
        {"variable chain loops",
         [](GameFileTest& t) { t.Put(t.VariEntry("hp") + 12, 3); },  // two references, the last links to itself
         "the references of variable hp leave the code or meet another reference"},
        {"slot no reference can hold", [](GameFileTest& t) { t.Put(t.VariEntry("hp") + 8, 0x7FFFFFF0); },
         "variable hp has the slot 2147483632"},
        {"variable count", [](GameFileTest& t) { t.Put(t.At("VARI"), 0x7FFFFFFF); }, "counts 2147483647 global variables"},
        {"script names a missing code entry",
         [](GameFileTest& t) { t.Put(t.Word(t.At("SCPT") + 4) + 4, 99); }, "script scr_a names code entry 99"},
        {"script record outside the file", [](GameFileTest& t) { t.Put(t.At("SCPT") + 4, 0xFFFFFFF8u); },
         "script 0 at offset 4294967288 lies outside"},
        {"global initialisation names a missing entry", [](GameFileTest& t) { t.Put(t.At("GLOB") + 4, 7); },
         "the global initialisation code names code entry 7"},
        {"function chain leaves the code", [](GameFileTest& t) { t.Put(t.At("FUNC") + 4 + 8, 16); },
         "the references of function test_one leave the code"},
        {"function locals outside the chunk",
         [](GameFileTest& t) { t.Put(t.At("FUNC") + 4 + 12 * 2, 0x10000); },
         "local variable names of the FUNC chunk"},
        {"constant count", [](GameFileTest& t) { t.Put(t.At("OPTN") + 60, 1000); }, "counts 1000 constants"},
        {"constant text", [](GameFileTest& t) { t.Put(t.At("OPTN") + 64, 0xFFFFFFF0u); }, "constant 0 of the options"},
        {"language count", [](GameFileTest& t) { t.Put(t.At("LANG") + 4, 1000); }, "counts 1000 languages"},
        {"language text", [](GameFileTest& t) { t.Put(t.At("LANG") + 12, 0xFFFFFFF0u); }, "LANG chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh image for each case, so that a refusal comes from one damage alone.
        Build(kGame);
        c.spoil(*this);
        // The streamed Refusal() is evaluated only when the check fails, to show the message
        // actually given.
        EXPECT_NE(Refusal().find(c.reason), std::string::npos) << Refusal();
        // Resets the fixture between cases; the last SetUp is matched by the TearDown that gtest
        // runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(GameFileTest, NamesThatCannotBeLinkedAreRefused)
{
    // A built-in variable the runner does not have.
    Build("name n\ncode c\n  push.v builtin.score\n  popz.v\n  push.s \"no_such_thing\"\n  popz.v\nend\n");
    // The push.s above puts the text no_such_thing into the file. Pointing the entry of score at
    // it leaves a valid name offset, so the refusal comes from looking up the name and not from a
    // bounds check.
    Put(VariEntry("score"), TextOffset("no_such_thing"));
    EXPECT_EQ(Refusal(), "Unable to find variable no_such_thing");
    TearDown();
    SetUp();
    Build("name n\ncode c\n  call.i no_such_function 0\n  popz.v\nend\n");
    EXPECT_EQ(Refusal(), "Unable to find function no_such_function");
}

// Bytecode that cannot be prepared does not stop the game from loading: the unit is refused
// when it first runs (see the code tests).
TEST_F(GameFileTest, BytecodeThatCannotBePreparedStillLoads)
{
    // The branch leads into the operand of push.i.
    Build("name n\ncode c\n  .word 0xB6000002\n  push.i 5\n  exit.i\nend\n");
    // Only loading is checked here; the code entry is never run.
    EXPECT_EQ(Refusal(), "");
}

TEST_F(GameFileTest, RepeatedChunksAndMisplacedTexturePagesAreRefused)
{
    struct Case {
        const char* tag;
        const char* reason;
    };
    const Case cases[] = {{"CODE", "the game file has two CODE chunks"},
                          {"GEN8", "second header chunk (GEN8)"},
                          {"TPAG", "the TXTR chunk comes before the TPAG chunk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        gb::Game g = Parse("name n\n");
        if (std::string(c.tag) == "TPAG")
            g.raw_chunks.push_back({"TXTR", {0, 0, 0, 0}});
        // Raw chunks keep the order they are added in, so in the TPAG case TXTR, added just
        // before, precedes it. For the other two tags this chunk is the second of its kind.
        g.raw_chunks.push_back({c.tag, {0, 0, 0, 0}});
        Build(g);
        EXPECT_NE(Refusal().find(c.reason), std::string::npos) << Refusal();
        TearDown();
        SetUp();
    }
}

TEST_F(GameFileTest, AnEmptyContainerIsAGameWithNothingInIt)
{
    // Magic and a length of 0: the file has 8 bytes and 8 - 8 = 0, so the length check passes. The
    // rule that GEN8 comes first does not apply when there are no chunks.
    image_ = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    EXPECT_EQ(Refusal(), "");
    EXPECT_EQ(g_GameData.chunkCount, 0);
}

TEST_F(GameFileTest, MROFIsAcceptedAsTheMagic)
{
    Build(kGame);
    // Only the four magic bytes are reversed; lengths and offsets keep their byte order.
    std::memcpy(image_.data(), "MROF", 4);
    EXPECT_EQ(Refusal(), "");
}

// The runner itself: a refused file ends the process with status 1 and says why.
TEST(GameFileProcess, TheRunnerRefusesABadFileWithStatus1)
{
    std::vector<uint8_t> bytes = gb::build_game(gb::Game{});
    // Flipping one bit always changes the length, whatever it was, so it cannot match the file
    // size.
    bytes[4] ^= 1;  // container length
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/rt_loader_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string game = std::string(dir) + "/bad.unx";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the runner opens it.
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    // Without DISPLAY the runner cannot reach an X display through the environment. 2>&1 puts its
    // error output into the same pipe, so the message is found whichever stream it is written to.
    const std::string command = std::string("env -u DISPLAY ") + RUNNER_EXE + " -game " + game + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // Reads until the runner closes its output, so it cannot block on a full pipe while pclose
    // waits for it.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = pclose(p);
    // Cleaning up before the checks leaves nothing behind when they fail. The file goes first
    // because rmdir removes only empty directories.
    std::remove(game.c_str());
    rmdir(dir);
    // pclose returns a wait status, not an exit code: WEXITSTATUS has a meaning only after a
    // normal exit, so a process ended by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find("Error on load\nthe game file's container length says"), std::string::npos) << out;
}

} // namespace
