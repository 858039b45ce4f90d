// Games calling the test library build/assets/libtestext.so (tests/extlib/make_testext.py)
// through extension packages: initialisation and finalisation around every game start and end,
// calls by name, the dropped package, the library's asynchronous event, a missing
// initialisation function, and one call of every accepted signature.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "world/game_run_support.h"
#include "world/signature_table.h"

namespace {

using namespace signature_table;

using Lines = std::vector<std::string>;

class ExtensionGames : public PlayingTest<testing::Test> {};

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

TEST_F(ExtensionGames, WithNativeCallsOffNothingReachesTheLibrary)
{
    const GameRun run = PlayGame("extensions", {"-noerrors", "-ext"});
    EXPECT_EQ(run.status, 0) << run.output;
    // No initialisation or finalisation prints; every call answers the real 0. The library's
    // callbacks are still handed over when its functions are defined.
    const Lines expected = {"script init", "create 1", "0", "0", "quon 0", "async testext 3 42 hello",
                            "script init", "create 2", "0", "0", "quon 0"};
    EXPECT_EQ(GameLines(run, {"testext init", "testext final", "script init", "create 1", "create 2", "0", "5",
                              "s'ab',r2.5", "quon 0", "async testext 3 42 hello"}),
              expected)
        << run.output;
}

TEST_F(ExtensionGames, AMissingInitialisationFunctionEndsTheGameBeforeItsFirstRoom)
{
    const GameRun run = PlayGame("extension_missing_init", {"-noerrors"});
    EXPECT_NE(run.output.find("Could not locate initialization function testext_nowhere"), std::string::npos)
        << run.output;
    EXPECT_EQ(GameLines(run, {"first room"}), Lines{}) << run.output;
}

// ---- every signature, called by extension-function name ----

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

    const std::string path = WriteGame(description);
    ASSERT_NE(path, "");
    const GameRun run = PlayGameFile(path, {"-noerrors"});
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(run, expected), expected) << run.output;
}

}  // namespace
