// Plays a game of tests/games/ (built into the build tree's games/ folder) in the real runner
// and hands back what it printed and how it ended.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A fixture (over testing::Test or testing::TestWithParam<...>) whose tests play games in the
// runner: skipped where there is no X display.
template <typename Base>
class PlayingTest : public Base {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "these tests need an X display (run under xvfb-run)";
    }
};

struct GameRun {
    int status = -1;            // exit status; -1 when it did not end in time or was killed
    std::string output;         // standard output
    std::vector<std::string> lines;
};

// Runs build/runner -game <games>/<name>.unx with the extra arguments; kills it after the
// timeout. The runner needs the X display of the test session.
GameRun PlayGame(const std::string& name, const std::vector<std::string>& args = {}, int timeoutSeconds = 60);

// The same for a game file anywhere: build/runner -game <game> with the extra arguments.
GameRun PlayGameFile(const std::string& game, const std::vector<std::string>& args = {}, int timeoutSeconds = 60);

// The same with another runner executable (a copy in a folder of its own) and extra
// environment variables.
GameRun PlayGameWith(const std::string& runner, const std::string& game, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env, int timeoutSeconds = 60);

// The lines of the run that are among the given ones, in the order printed.
std::vector<std::string> GameLines(const GameRun& run, const std::vector<std::string>& only);

// The message of the fatal error that ended a run: the first line after the report's head
// ("... for object NAME:" and two empty lines). Empty when the run did not end with one: a
// signal, a timeout, a sanitizer's report.
std::string FatalMessage(const GameRun& run);

// A PNG file a game saved, read back with libpng as 8-bit RGBA (bytes red, green, blue, alpha).
struct SavedImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
bool ReadSavedPNG(const std::string& path, SavedImage* out);

// The probes of a game that prints a "label,0" line and then the value read there: label ->
// the first following line that is a value (error reports in between are passed over: their
// lines hold spaces or are rules, and progress lines of the texture maker end in "!!").
std::map<std::string, std::string> GameProbes(const std::string& output);

// The same for probes whose values are numbers: label -> the first following line that is one
// number and nothing else.
std::map<std::string, double> NumericProbes(const std::string& output);

// HOME on a fresh temporary directory while the object lives (the runner's save area goes
// below it), the old HOME back and the directory removed afterwards.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    std::string path;

private:
    std::string m_saved;
};

// The game of tests/games/<name>.game built with the object-globals flag (0x8000) set, written
// as <folder>/<name>_globals.unx; answers that path.
std::string ObjectGlobalsGame(const std::string& name, const std::string& folder);

// The same game with the object-globals flag and version-2 mode (major version 2) as asked,
// written into the folder; answers its path.
std::string GameVariant(const std::string& name, const std::string& folder, bool objectGlobals, bool version2);

// A whole file's bytes, or "<missing>".
std::string FileText(const std::string& path);
