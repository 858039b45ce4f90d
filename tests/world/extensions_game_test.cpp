// Games calling the test library build/assets/libtestext.so (tests/extlib/make_testext.py)
// through extension packages: initialisation and finalisation around every game start and end,
// calls by name, the dropped package, the library's asynchronous event, a missing
// initialisation function, and one call of every accepted signature.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gamebuild/description.h"
#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

class ExtensionGames : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "these tests need an X display (run under xvfb-run)";
    }
};

TEST_F(ExtensionGames, InitAndFinalRunOnceAroundEachGameStartAndEndARestartIncluded)
{
    const GameRun run = PlayGame("extensions", {"-noerrors"});
    EXPECT_EQ(run.status, 0) << run.output;
    const Lines expected = {
        "testext init", "script init", "create 1", "5", "s'ab',r2.5", "quon 0", "async testext 3 42 hello",
        "testext final",
        // The restart: the same functions still reach the library.
        "testext init", "script init", "create 2", "5", "s'ab',r2.5", "quon 0", "testext final",
    };
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

TEST_F(ExtensionGames, AMissingInitialisationFunctionEndsTheGameBeforeItsFirstRoom)
{
    const GameRun run = PlayGame("extension_missing_init", {"-noerrors"});
    EXPECT_NE(run.output.find("Could not locate initialization function testext_nowhere"), std::string::npos)
        << run.output;
    EXPECT_EQ(GameLines(run, {"first room"}), Lines{}) << run.output;
}

// ---- every signature, called by extension-function name ----

struct Signature {
    std::string args;   // 'r' real, 's' string per argument
    char result;        // 'r' or 's'
    std::string Symbol() const { return "sig_" + (args.empty() ? std::string("v") : args) + "_" + result; }
};

std::vector<Signature> AllSignatures()
{
    std::vector<Signature> out;
    for (int n = 0; n <= 4; ++n)
        for (int bits = 0; bits < (1 << n); ++bits) {
            std::string args;
            for (int i = 0; i < n; ++i)
                args += (bits >> (n - 1 - i)) & 1 ? 's' : 'r';
            out.push_back({args, 'r'});
            out.push_back({args, 's'});
        }
    for (int n = 5; n <= 16; ++n) {
        out.push_back({std::string(size_t(n), 'r'), 'r'});
        out.push_back({std::string(size_t(n), 'r'), 's'});
    }
    return out;
}

// An argument as the game passes it: a number or a text. Argument i is worth i + 1; swapped
// passes the text of that number where a real is declared and the number where a string is.
struct Arg {
    bool text;
    int number;
    std::string str;
};

std::vector<Arg> ArgsFor(const Signature& s, bool swapped)
{
    std::vector<Arg> out;
    for (size_t i = 0; i < s.args.size(); ++i) {
        const int n = int(i) + 1;
        if (s.args[i] == 's')
            out.push_back(swapped ? Arg{false, n, ""} : Arg{true, n, "t" + std::to_string(n)});
        else
            out.push_back(swapped ? Arg{true, n, std::to_string(n)} : Arg{false, n, ""});
    }
    return out;
}

// What the library answers: a weighted sum, or the list of what it received.
std::string Expected(const Signature& s, const std::vector<Arg>& args)
{
    if (s.result == 'r') {
        long sum = 0;
        for (size_t i = 0; i < args.size(); ++i) {
            long value = 0;
            if (s.args[i] == 'r')
                value = args[i].number;   // a text declared real is read as its number
            else
                value = args[i].text ? long(args[i].str.size()) : -1;   // a number is a null text
            sum += long(i + 1) * value;
        }
        return std::to_string(sum);
    }
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            text += ",";
        if (s.args[i] == 'r')
            text += "r" + std::to_string(args[i].number);
        else
            text += args[i].text ? "s'" + args[i].str + "'" : "snull";
    }
    return text;
}

// Pushes the arguments (the last first) and prints "label=" + string(result).
std::string CallCode(const std::string& label, const std::string& callee, const std::vector<Arg>& args)
{
    std::string code = "    push.s \"" + label + "=\"\n    conv.s.v\n";
    for (size_t i = args.size(); i-- > 0;) {
        if (args[i].text)
            code += "    push.s \"" + args[i].str + "\"\n    conv.s.v\n";
        else
            code += "    push.i " + std::to_string(args[i].number) + "\n    conv.i.v\n";
    }
    code += "    call.i " + callee + " " + std::to_string(args.size()) + "\n";
    code += "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
    return code;
}

TEST_F(ExtensionGames, EverySignatureReceivesItsArgumentsInOrderAndAnswersItsResultKind)
{
    const std::vector<Signature> signatures = AllSignatures();
    std::string description = "name signatures\nwindow 64 64\nextension Signatures\n  file libtestext.so\n";
    std::string code;
    Lines expected;
    for (size_t id = 0; id < signatures.size(); ++id) {
        const Signature& s = signatures[id];
        const std::string name = "f" + std::to_string(id);
        description += "  function " + name + " " + s.Symbol() + " " + std::to_string(id) + " " +
                       (s.result == 's' ? "string" : "real");
        for (char k : s.args)
            description += k == 's' ? " string" : " real";
        description += "\n";
        for (bool swapped : {false, true}) {
            if (swapped && s.args.empty())
                continue;
            const std::vector<Arg> args = ArgsFor(s, swapped);
            const std::string label = s.Symbol() + (swapped ? " swapped" : "");
            code += CallCode(label, name, args);
            expected.push_back(label + "=" + Expected(s, args));
        }
    }
    description += "end\nobject obj_s\n  event create\n" + code + "    call.i game_end 0\n    popz.v\n  end\nend\n";
    description += "room rm\n  size 64 64\n  instance obj_s 0 0\nend\n";

    char path[] = "/tmp/signatures_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        const std::vector<uint8_t> bytes = gb::make_game(description, "signatures.game");
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const GameRun run = PlayGameFile(path, {"-noerrors"});
    std::remove(path);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

}  // namespace
