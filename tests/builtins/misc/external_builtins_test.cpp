// The external-library built-ins playing games against the test library
// build/assets/libtestext.so: every signature through external_define and external_call in
// older and version-2 games, the declaration errors, the names that are refused or not found
// (with one log line per name tried), calls that cannot be made, freeing, and "-ext".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "world/game_run_support.h"
#include "world/signature_table.h"

namespace {

using namespace signature_table;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

const std::string kBundle = std::string(RUNNER_BINARY_DIR) + "/assets/";

class ExternalBuiltins : public PlayingTest<testing::TestWithParam<int>> {};

TEST_P(ExternalBuiltins, EverySignatureIsDefinedAndCalledThroughTheBuiltins)
{
    std::string code;
    Lines expected;
    for (const Signature& s : AllSignatures())
        for (bool swapped : {false, true}) {
            if (swapped && s.args.empty())
                continue;
            const std::vector<Arg> args = ArgsFor(s, swapped);
            const std::string label = s.Symbol() + (swapped ? " swapped" : "");
            code += ExternalCallCode(label, s, args);
            expected.push_back(label + "=" + Expected(s, args));
        }
    const std::string path = WriteGame("name builtin_signatures\nmajor " + std::to_string(GetParam()) +
                                       "\nwindow 64 64\nobject obj_s\n  event create\n" + code +
                                       "    call.i game_end 0\n    popz.v\n  end\nend\n"
                                       "room rm\n  size 64 64\n  instance obj_s 0 0\nend\n");
    ASSERT_NE(path, "");
    const GameRun run = PlayGameFile(path, {"-noerrors"});
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Versions, ExternalBuiltins, testing::Values(1, 2));

// ---- a game of probes: each prints "label=" + string(value) ----

std::string Push(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
std::string Push(int value) { return "    push.i " + std::to_string(value) + "\n    conv.i.v\n"; }

// Calls a built-in with the given pushes (already in stack order: the last argument first).
std::string Call(const std::string& name, const std::vector<std::string>& pushesLastFirst)
{
    std::string code;
    for (const std::string& p : pushesLastFirst)
        code += p;
    return code + "    call.i " + name + " " + std::to_string(pushesLastFirst.size()) + "\n";
}

std::string Probe(const std::string& label, const std::string& valueCode)
{
    return Push(label + "=") + valueCode + "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
}

// external_define(library, function, dll_cdecl, result type, n, types...).
std::string Define(const std::string& library, const std::string& function, int resultType,
                   const std::vector<int>& types, int declaredCount = -1)
{
    std::vector<std::string> pushes;
    for (size_t i = types.size(); i-- > 0;)
        pushes.push_back(Push(types[i]));
    pushes.push_back(Push(declaredCount < 0 ? int(types.size()) : declaredCount));
    pushes.push_back(Push(resultType));
    pushes.push_back(Push(0));
    pushes.push_back(Push(function));
    pushes.push_back(Push(library));
    return Call("external_define", pushes);
}

std::string StoreGlobal(const std::string& valueCode, const std::string& name)
{
    return valueCode + "    pop.v.v global." + name + "\n";
}
std::string Global(const std::string& name) { return "    push.v global." + name + "\n"; }

class ExternalProbes : public PlayingTest<testing::Test> {};

TEST_F(ExternalProbes, DeclarationErrorsRefusedNamesAndCallsThatCannotBeMade)
{
    ScratchHome home;
    const std::string game = "external_probes";
    // A copy of the library in the save area, a link in the bundle to a copy outside it, and a
    // 32-bit library (its ELF header is all the loader reads before it refuses it).
    const std::string saveArea = home.path + "/.config/" + game + "/";
    fs::create_directories(saveArea);
    fs::copy_file(kBundle + "libtestext.so", saveArea + "savedcopy.so");
    const std::string outside = home.path + "/outside.so";
    fs::copy_file(kBundle + "libtestext.so", outside);
    const std::string link = "probe_link_" + std::to_string(getpid()) + ".so";
    fs::create_symlink(outside, kBundle + link);
    const std::string elf32 = "probe_elf32_" + std::to_string(getpid()) + ".so";
    {
        std::ofstream out(kBundle + elf32, std::ios::binary);
        unsigned char header[4096] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
        header[16] = 3;   // a shared object
        header[18] = 3;   // for i386
        header[20] = 1;
        out.write(reinterpret_cast<const char*>(header), sizeof header);
    }

    std::string code;
    code += Probe("wrong count", Define("libtestext.so", "sig_rr_r", 0, {0}, 2));
    code += Probe("seventeen", Define("libtestext.so", "sig_rr_r", 0, std::vector<int>(17, 0)));
    code += Probe("five with a string", Define("libtestext.so", "sig_rr_r", 0, {0, 0, 1, 0, 0}));
    code += Probe("missing library", Define("nowhere.dll", "f", 0, {}));
    code += Probe("no extension", Define("nowhere", "f", 0, {}));
    code += Probe("missing symbol", Define("libtestext.so", "no_such_symbol", 0, {}));
    code += Probe("absolute", Define(kBundle + "libtestext.so", "testext_calls", 0, {}));
    code += Probe("parent", Define("../assets/libtestext.so", "testext_calls", 0, {}));
    code += Probe("save area", Define("savedcopy.so", "testext_calls", 0, {}));
    code += Probe("link", Define(link, "testext_calls", 0, {}));
    code += Probe("elf32", Define(elf32, "testext_calls", 0, {}));
    // Two functions of one library; calls with wrong counts do not reach it.
    code += StoreGlobal(Define("LibTestExt.so", "sig_rr_r", 0, {0, 0}), "sum");
    code += StoreGlobal(Define("libtestext.so", "testext_calls", 0, {}), "calls");
    code += Probe("sum", Call("external_call", {Push(2), Push(1), Global("sum")}));
    code += Probe("three for two", Call("external_call", {Push(3), Push(2), Push(1), Global("sum")}));
    code += Probe("one for two", Call("external_call1", {Push(1), Global("sum")}));
    code += Probe("negative id", Call("external_call", {Push(-1)}));
    code += Probe("calls", Call("external_call0", {Global("calls")}));
    // Freed under the name it was defined with: calls give 0; defined again, the library is
    // loaded afresh (it was open once, so closing it once unloaded it) and counts from 0. The
    // library opened for the missing symbol above was closed at once, or it would stay loaded.
    code += Call("external_free", {Push("LibTestExt.so")}) + "    popz.v\n";
    code += Probe("freed", Call("external_call2", {Push(2), Push(1), Global("sum")}));
    code += Probe("freed calls", Call("external_call0", {Global("calls")}));
    code += StoreGlobal(Define("libtestext.so", "testext_calls", 0, {}), "again");
    code += Probe("reloaded calls", Call("external_call0", {Global("again")}));

    const std::string path = WriteGame("name " + game + "\nwindow 64 64\nobject obj_p\n  event create\n" + code +
                                       "    call.i game_end 0\n    popz.v\n  end\nend\n"
                                       "room rm\n  size 64 64\n  instance obj_p 0 0\nend\n");
    ASSERT_NE(path, "");
    const GameRun run = PlayGameFile(path, {"-noerrors"});
    const GameRun off = PlayGameFile(path, {"-noerrors", "-ext"});
    std::remove(path.c_str());
    fs::remove(kBundle + link);
    fs::remove(kBundle + elf32);

    EXPECT_EQ(run.status, 0) << run.output;
    const Lines expected = {
        "wrong count=-1", "seventeen=-1", "five with a string=-1", "missing library=-1", "no extension=-1",
        "missing symbol=-1", "absolute=-1", "parent=-1", "save area=-1", "link=-1", "elf32=-1",
        "sum=5", "three for two=0", "one for two=0", "negative id=-1", "calls=1",
        "freed=0", "freed calls=0", "reloaded calls=0",
    };
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = run.output.find(text); at != std::string::npos; at = run.output.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Wrong number of arguments to external_define()"), 1u) << run.output;
    EXPECT_EQ(count("DLL functions can have at most 16 arguments"), 1u) << run.output;
    EXPECT_EQ(count("DLL functions with more than 4 arguments cannot have string arguments"), 1u) << run.output;
    // Every failed definition past the declaration checks.
    EXPECT_EQ(count("Error defining an external function."), 8u) << run.output;
    // The name as given, then its four other forms; a name without an extension once.
    for (const char* name : {"nowhere.dll", "nowhere.so", "libnowhere.so", "nowhere_linux.so", "libnowhere_linux.so"})
        EXPECT_EQ(count(std::string("error trying to load assets/") + name + " - "), 1u) << name << run.output;
    EXPECT_EQ(count("error trying to load assets/nowhere - "), 1u) << run.output;
    // Refused names are logged like failed loads (their other forms too).
    EXPECT_GE(count("error trying to load " + kBundle + "libtestext.so - the name leads outside the game's bundle"), 1u)
        << run.output;
    EXPECT_GE(count("error trying to load ../assets/libtestext.so - the name leads outside the game's bundle"), 1u)
        << run.output;
    EXPECT_EQ(count(saveArea + "savedcopy"), 0u) << "the save area is never tried" << run.output;
    EXPECT_GE(count("error trying to load " + link + " - the file lies outside the game's bundle"), 1u)
        << run.output;
    EXPECT_NE(run.output.find("ELFCLASS32"), std::string::npos) << run.output;

    // With native calls off nothing reaches the library.
    EXPECT_EQ(GameLines(off, {"sum=5", "sum=0", "calls=0", "calls=1"}), (Lines{"sum=0", "calls=0"})) << off.output;
}

}  // namespace
