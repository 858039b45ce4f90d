// The debugger-request fuzzer's corpus replayed: every sequence of requests runs cleanly (the
// sanitizer build checks the "cleanly").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/debug_request_fuzz_one.h"
#include "data/ds_tables.h"
#include "gamebuild/assembler.h"

namespace {

using debug_request_fuzz::LinkedBlock;

// The shapes a compiler gives try blocks, with-blocks, switches and repeat loops, as assembler
// text; tag names their labels. A catch keeps the thrown value in global.r.
std::string Throw(const std::string& text)
{
    return "push.s \"" + text + "\"\nconv.s.v\ncall.i \"@@throw@@\" 1\npopz.v\n";
}

std::string Call(const std::string& script, int arg)
{
    return "push.i " + std::to_string(arg) + "\nconv.i.v\ncall.i " + script + " 1\npopz.v\n";
}

// try { body } catch (e) { global.r = e }
std::string TryCatch(const std::string& tag, const std::string& body)
{
    return "push.i -1\nconv.i.v\npush.i &" + tag + "_catch\nconv.i.v\ncall.i \"@@try_hook@@\" 2\npopz.v\n" + body +
           "call.i \"@@try_unhook@@\" 0\npopz.v\nb " + tag + "_next\n" + tag + "_catch:\npop.v.v global.r\n" +
           "call.i \"@@try_unhook@@\" 0\npopz.v\ncall.i \"@@finish_catch@@\" 0\npopz.v\n" + tag + "_next:\n";
}

// repeat (turns) { body }
std::string Repeat(const std::string& tag, int turns, const std::string& body)
{
    return "push.i " + std::to_string(turns) + "\n" + tag + "_top:\ndup.i 0\npush.i 0\nset.i.i le\nbt " + tag +
           "_done\n" + body + "push.i 1\nsub.i.i\nb " + tag + "_top\n" + tag + "_done:\npopz.i\n";
}

// with (selector) { body }: -1 self (one instance), 0 the game's object or -3 all (many)
std::string With(const std::string& tag, int selector, const std::string& body)
{
    return "push.i " + std::to_string(selector) + "\npushenv " + tag + "_end\n" + tag + "_body:\n" + body + tag +
           "_end:\npopenv " + tag + "_body\n";
}

// switch (value) { case 2: body; break; default: otherwise }
std::string Switch(const std::string& tag, int value, const std::string& body, const std::string& otherwise = "")
{
    return "push.i " + std::to_string(value) + "\nconv.i.v\ndup.v 0\npush.i 2\nconv.i.v\nset.v.v eq\nbt " + tag + "_two\nb " + tag +
           "_other\n" + tag + "_two:\n" + body + "b " + tag + "_end\n" + tag + "_other:\n" + otherwise + "b " +
           tag + "_end\n" + tag + "_end:\npopz.v\n";
}

// repeat (2) { try { throw "left" } finally { break } }: the finally block runs for the throw
// and leaves the loop without finishing.
std::string FinallyBreak(const std::string& tag)
{
    return "push.i 2\n" + tag + "_top:\ndup.i 0\npush.i 0\nset.i.i le\nbt " + tag + "_done\npush.i &" + tag +
           "_fin\nconv.i.v\npush.i -1\nconv.i.v\ncall.i \"@@try_hook@@\" 2\npopz.v\n" + Throw("left") + tag +
           "_fin:\npopz.v\ncall.i \"@@try_unhook@@\" 0\npopz.v\nb " + tag + "_done\n" + tag + "_done:\npopz.i\n";
}

// The block's words with its names: the variables it reads and writes are globals; each
// string's operand holds its index among the block's strings.
LinkedBlock Assembled(const std::string& text)
{
    gb::Code code = gb::assemble(text + "push.v global.r\n");
    LinkedBlock b;
    for (const gb::VarRef& v : code.vars)
        b.variables.push_back({v.name, (v.word - 1) * 4, 0});
    for (const gb::FuncRef& f : code.funcs)
        b.functions.push_back({f.name, (f.word - 1) * 4, 0});
    for (size_t i = 0; i < code.strings.size(); ++i) {
        code.words[code.strings[i].word] = uint32_t(i);
        b.strings.push_back({code.strings[i].text, code.strings[i].word * 4, 0});
    }
    b.words = code.words;
    return b;
}

// The blocks of the landing seeds: a throw caught in the same frame inside a repeat loop, a
// with-block over one instance and over many, and a switch case, and thrown out of a
// with-block; thrown out of the game's script boom (out of its own with-block) into the try of
// its caller in the same shapes; a finally left by break, exit over a switch value in the
// block and in the game's script leave; a constructor given arguments throwing out of its own
// run two frames down (the game's script make_twice), caught in a repeat and directly.
std::vector<std::vector<LinkedBlock>> LandingBlocks()
{
    return {
        {Assembled(Repeat("r", 3, TryCatch("t", Throw("here")))),
         Assembled(With("w", -1, TryCatch("t", Throw("here")))),
         Assembled(With("w", 0, TryCatch("t", Throw("here")))),
         Assembled(Switch("s", 2, TryCatch("t", Throw("here")))),
         Assembled(TryCatch("t", With("w", -1, Throw("out")))),
         Assembled(TryCatch("t", With("w", -3, Throw("out"))))},
        {Assembled(Repeat("r", 2, TryCatch("t", Call("boom", -1)))),
         Assembled(TryCatch("t", Call("boom", -3))),
         Assembled(With("w", 0, TryCatch("t", Call("boom", -1)))),
         Assembled(TryCatch("t", With("w", -3, Call("boom", -1)))),
         Assembled(Switch("s", 2, TryCatch("t", Call("boom", -3))))},
        {Assembled(FinallyBreak("f")),
         Assembled(Call("leave", 1) + Call("leave", 2) + TryCatch("t", Call("leave", 2))),
         Assembled(Switch("s", 3, "", "exit.i\n")),
         Assembled(With("w", -3, Switch("s", 3, "", "exit.i\n")))},
        {Assembled(Repeat("r", 2, TryCatch("t", Call("make_twice", -1)))),
         Assembled(TryCatch("t", Call("make_twice", -3)))},
    };
}

TEST(DebugRequestCorpus, EveryInputRunsCleanly)
{
    // DEBUG_REQUEST_SEEDS=DIR writes the seeds of the state commands (their watch blocks need
    // the assembler) before the replay.
    if (const char* dir = std::getenv("DEBUG_REQUEST_SEEDS")) {
        debug_request_fuzz::SeedBlocks blocks;
        blocks.pushGlobal = gb::assemble("push.v global.n\ncall.i ds_list_size 0").words;
        blocks.countdown = gb::assemble("push.i 300\nconv.i.v\nturn:\npush.e 1\nsub.i.v\ndup.v 0\nconv.v.b\n"
                                        "bt turn").words;
        blocks.spin = gb::assemble("spin:\nb spin").words;
        blocks.withAll = gb::assemble("push.i -3\npushenv over\nagain:\npush.i 1\nconv.i.v\npopz.v\nover:\n"
                                      "popenv again\npush.i 7\nconv.i.v").words;
        blocks.landings = LandingBlocks();
        ASSERT_TRUE(debug_request_fuzz::WriteSeeds(dir, blocks));
    }
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus/debug_request";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        debug_request_fuzz::RunOne(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    EXPECT_GT(g_DsLists.count, 0) << "the requests met the loaded game's structures";
}

}  // namespace
