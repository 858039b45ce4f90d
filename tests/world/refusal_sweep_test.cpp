// A refusal sweep: each game below is played once unrefused, counting the memory requests and
// the distinct call sites it reaches once the test switches arm, and then once for each of those
// sites with the first request from it refused (RUNNER_TEST_REFUSE_SITE=K). Every play must end
// with status 0 or 1, never by a signal or a sanitizer's report; print what the unrefused play
// printed up to its first out-of-memory line; and, after the fatal "Out of memory" report (or a
// string built-in's fatal "<built-in> :: out of memory"), print nothing but the rest of that
// report. Any other "<built-in> :: out of memory" line gives the built-in's failure answer, so
// what follows it may differ.
//
// The games that keep a player's save are swept harder: each is played once for every memory
// request of its unrefused play, with that request refused (RUNNER_TEST_REFUSE_NTH=N), from
// the save area an unrefused seed play wrote. Besides the oracle above, every file of the save
// area must then be as it was or the complete new version the unrefused play writes, and a
// play that ends with an error must have an out-of-memory line.
//
// An image load is swept the same way, every request in turn: an add that says its refusal must
// answer -1, and one that does not must give the whole image, drawn as in the unrefused play.
//
// The sanitizer build leaves the global operator new to the C++ library, which the switches do
// not reach: there the sweep refuses only the memory manager's own calls (Alloc, Realloc and
// the containers made on them), and the standard containers' requests go unrefused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "world/game_run_support.h"

extern char** environ;

namespace {

// Plays at once: the sweep's bound on the processes it runs side by side.
constexpr int kParallelPlays = 4;
// A play that runs longer than this is counted as hung.
constexpr int kPlaySeconds = 120;

// The files below a play's save folder (HOME/.config), by their path below it.
using SaveArea = std::map<std::string, std::string>;

struct Play {
    int status = -1;   // exit status; -1 when killed by a signal or after the time allowed
    int signal = 0;
    std::vector<std::string> out;   // standard output, normalised
    std::string err;                // standard error
    SaveArea saves;                 // the save area as the play left it
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The save folder (below the play's own HOME) and addresses differ from play to play, and so
// does what the manager holds at the end.
std::vector<std::string> Normalise(const std::string& text, const std::string& home)
{
    static const std::regex address("0x[0-9a-fA-F]+");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (size_t at; !home.empty() && (at = line.find(home)) != std::string::npos;)
            line.replace(at, home.size(), "<home>");
        if (line.rfind("Total memory used = ", 0) == 0)
            line = "Total memory used = ?";
        lines.push_back(std::regex_replace(line, address, "0x?"));
    }
    return lines;
}

SaveArea ReadSaveArea(const std::string& home)
{
    SaveArea area;
    const std::filesystem::path root = std::filesystem::path(home) / ".config";
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file())
            area[std::filesystem::relative(it->path(), root).string()] = ReadFile(it->path().string());
    return area;
}

void WriteSaveArea(const std::string& home, const SaveArea& area)
{
    const std::filesystem::path root = std::filesystem::path(home) / ".config";
    for (const auto& [path, bytes] : area) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream((root / path).string(), std::ios::binary) << bytes;
    }
}

// Runs the runner on the game with the switches given, a HOME of its own (the save area lies
// below it, holding the seed's files when one is given) and the system audio library's silent
// driver. The environment is made before the process starts: the test's other threads may
// hold the heap's lock while it forks.
Play RunPlay(const std::string& game, const std::vector<std::string>& args,
             const std::vector<std::string>& switches, const SaveArea* seed = nullptr)
{
    Play play;
    char home[] = "/tmp/refusal_sweep_XXXXXX";
    if (!mkdtemp(home))
        return play;
    if (seed)
        WriteSaveArea(home, *seed);
    const std::string outPath = std::string(home) + "/out.txt";
    const std::string errPath = std::string(home) + "/err.txt";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("RUNNER_TEST_", 0) != 0 &&
            entry.rfind("ALSOFT_DRIVERS=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back(std::string("HOME=") + home);
    env.push_back("ALSOFT_DRIVERS=null");
    env.insert(env.end(), switches.begin(), switches.end());
    std::vector<std::string> argv = {RUNNER_EXE, "-game", game};
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<char*> rawEnv, rawArgv;
    for (std::string& e : env)
        rawEnv.push_back(e.data());
    rawEnv.push_back(nullptr);
    for (std::string& a : argv)
        rawArgv.push_back(a.data());
    rawArgv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, RUNNER_EXE, &files, nullptr, rawArgv.data(), rawEnv.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPlaySeconds);
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WIFEXITED(status))
            play.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            play.signal = WTERMSIG(status);
    }
    play.out = Normalise(ReadFile(outPath), home);
    play.err = ReadFile(errPath);
    play.saves = ReadSaveArea(home);
    std::filesystem::remove_all(home);
    return play;
}

bool IsOutOfMemoryLine(const std::string& line)
{
    return line.find("out of memory") != std::string::npos || line.find("Out of memory") != std::string::npos;
}

// A refusal that names what was refused and goes on or gives a failure answer: a built-in's
// "<name> :: out of memory", or a structure that goes on without an index. The fatal ones
// begin "Out of memory".
bool IsNamedRefusal(const std::string& line)
{
    return line.find("out of memory") != std::string::npos && line.rfind("ERROR!!! :: ", 0) != 0;
}

// The header line of the fatal report whose message is line `message` ("Out of memory", or the
// "<built-in> :: out of memory" of a string built-in whose result could not be had); npos when
// the line is no report's message.
size_t ReportHeader(const std::vector<std::string>& lines, size_t message)
{
    for (size_t back = message; back > 0 && message - back < 8; --back)
        if (lines[back - 1].rfind("ERROR!!! :: ", 0) == 0)
            return back - 1;
    return std::string::npos;
}

// Line i says that the run ends for want of memory.
bool IsFatalRefusal(const std::vector<std::string>& lines, size_t i)
{
    return IsOutOfMemoryLine(lines[i]) && (!IsNamedRefusal(lines[i]) || ReportHeader(lines, i) != std::string::npos);
}

// The rest of a fatal report after its message: the place, rules, and the stack's frames up
// to a blank line.
bool IsReportTail(const std::vector<std::string>& lines, size_t from, std::string* stray)
{
    bool frames = false;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            frames = false;
            continue;
        }
        const bool rule = line.find_first_not_of('#') == std::string::npos || line.find_first_not_of('-') == std::string::npos;
        if (line == "stack frame is")
            frames = true;
        else if (!frames && !rule && line.rfind("at ", 0) != 0) {
            *stray = line;
            return false;
        }
    }
    return true;
}

// What is wrong with a refused play, judged against the unrefused one; empty when nothing is.
std::string Fault(const Play& base, const Play& play, size_t* near)
{
    *near = 0;
    if (play.signal)
        return "ended by signal " + std::to_string(play.signal);
    if (play.status != 0 && play.status != 1)
        return "ended with status " + std::to_string(play.status);
    const bool leakOnly = play.err.find("ERROR: LeakSanitizer") != std::string::npos &&
                          play.err.find("ERROR: AddressSanitizer") == std::string::npos;
    size_t first = 0;
    while (first < play.out.size() && !IsOutOfMemoryLine(play.out[first]))
        ++first;
    *near = first;
    const bool fatal = first < play.out.size() && IsFatalRefusal(play.out, first);
    // A play that ends with the fatal report, also after a named refusal, may leave the blocks
    // it held unreleased.
    bool ended = fatal;
    for (size_t i = first; i < play.out.size() && !ended; ++i)
        ended = IsFatalRefusal(play.out, i);
    if (play.err.find("runtime error:") != std::string::npos || play.err.find("ERROR: AddressSanitizer") != std::string::npos ||
        (play.err.find("ERROR: LeakSanitizer") != std::string::npos && !(leakOnly && ended)))
        return "a sanitizer's report";
    if (first == play.out.size()) {
        for (*near = 0; *near < play.out.size() && *near < base.out.size() && play.out[*near] == base.out[*near];)
            ++*near;
        if (play.out == base.out)
            return "";
        return "line " + std::to_string(*near + 1) + " differs from the unrefused play's \"" +
               (*near < base.out.size() ? base.out[*near] : std::string("<end>")) + "\", with no out-of-memory line";
    }
    // The fatal report opens with its header line a few lines before its message.
    const size_t header = fatal ? ReportHeader(play.out, first) : std::string::npos;
    const size_t reportStart = header != std::string::npos ? header : first;
    for (size_t i = 0; i < reportStart; ++i) {
        if (i >= base.out.size() || play.out[i] != base.out[i]) {
            *near = i;
            return "line " + std::to_string(i + 1) + " differs from the unrefused play's: \"" + play.out[i] + "\"";
        }
    }
    if (!fatal)
        return "";
    std::string stray;
    if (!IsReportTail(play.out, first + 1, &stray)) {
        *near = first;
        return "after \"" + play.out[first] + "\": \"" + stray + "\"";
    }
    return "";
}

struct SweepGame {
    std::string name;
    std::vector<std::string> args;
    bool objectGlobals = false;
};

// The sites the unrefused play reaches, from the count it prints at exit; -1 when none is printed.
long SitesOf(const Play& play)
{
    static const std::regex count("Memory requests counted: [0-9]+ from ([0-9]+) call sites");
    std::smatch m;
    return std::regex_search(play.err, m, count) ? std::stol(m[1]) : -1;
}

// The lines around one of a play's lines (by default its last ones).
std::string Around(const std::vector<std::string>& lines, size_t near = size_t(-1))
{
    if (near > lines.size())
        near = lines.size();
    std::string text;
    for (size_t i = near > 8 ? near - 8 : 0; i < lines.size() && i < near + 16; ++i)
        text += "| " + lines[i] + "\n";
    return text;
}

// Plays 1..count, kParallelPlays at a time: what each play found wrong (empty for none), sorted.
std::vector<std::string> PlayEach(long count, const std::function<std::string(long)>& play)
{
    std::atomic<long> next{1};
    std::mutex lock;
    std::vector<std::string> faults;
    auto worker = [&] {
        for (long n; (n = next++) <= count;) {
            std::string fault = play(n);
            if (fault.empty())
                continue;
            std::lock_guard<std::mutex> hold(lock);
            faults.push_back(std::move(fault));
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < kParallelPlays; ++i)
        workers.emplace_back(worker);
    for (std::thread& t : workers)
        t.join();
    std::sort(faults.begin(), faults.end());
    return faults;
}

void Sweep(const SweepGame& sweep)
{
    SCOPED_TRACE(sweep.name + (sweep.objectGlobals ? " (object globals)" : ""));
    char folder[] = "/tmp/refusal_games_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string game = sweep.objectGlobals ? ObjectGlobalsGame(sweep.name, folder)
                                                 : std::string(RUNNER_BINARY_DIR) + "/games/" + sweep.name + ".unx";
    const Play base = RunPlay(game, sweep.args, {"RUNNER_TEST_COUNT_REQUESTS=1"});
    ASSERT_TRUE(base.status == 0 || base.status == 1) << base.status << "\n" << Around(base.out) << base.err;
    const long sites = SitesOf(base);
    ASSERT_GT(sites, 0) << base.err;

    const std::vector<std::string> faults = PlayEach(sites, [&](long site) {
        const Play play = RunPlay(game, sweep.args, {"RUNNER_TEST_REFUSE_SITE=" + std::to_string(site)});
        size_t near = 0;
        const std::string fault = Fault(base, play, &near);
        return fault.empty() ? fault : "site " + std::to_string(site) + ": " + fault + "\n" + Around(play.out, near) +
                                           play.err.substr(0, 4000);
    });
    std::filesystem::remove_all(folder);
    std::printf("%s: %ld sites swept, %zu faults\n", sweep.name.c_str(), sites, faults.size());
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

// Structures and JSON; buffers; saves, files and INI files; particles; surfaces; sounds; the
// object runtime and Arrays, also with instances in object-globals mode; long strings and
// growing Arrays of the object runtime; instances and rooms.
const SweepGame kGames[] = {
    {"data_structures", {"-noerrors"}},
    {"buffers", {"-noerrors"}},
    {"save_load", {"-noerrors"}},
    {"files", {"-noerrors"}},
    {"deep_data", {"-noerrors"}},
    {"particles", {"-noerrors"}},
    {"surfaces", {"-noerrors"}},
    {"sounds", {"-noerrors"}},
    {"js_runtime", {"-noerrors"}},
    {"js_runtime", {"-noerrors"}, true},
    {"js_strings", {"-noerrors"}},
    {"instances", {"-noerrors"}},
    {"instances", {"-noerrors"}, true},
};

// Names a row in the test's listing (its bytes would change from run to run).
void PrintTo(const SweepGame& game, std::ostream* out)
{
    *out << game.name << (game.objectGlobals ? " (object globals)" : "");
}

class RefusalSweep : public testing::TestWithParam<SweepGame> {};

TEST_P(RefusalSweep, EveryRefusedSiteEndsWithTheReportOrTheFailureAnswer)
{
    Sweep(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Games, RefusalSweep, testing::ValuesIn(kGames),
                         [](const testing::TestParamInfo<SweepGame>& info) {
                             return info.param.name + (info.param.objectGlobals ? "_globals" : "");
                         });

// The size and budget switches held to the same oracle: a play refused every block above a size,
// or every block past a budget, ends as a play refused one request must. Each size lies below a
// block the game cannot do without: the cells of a pushed Array (50,000), of a spliced one
// (100,000), the UTF-16 copy of the long text (262,144 bytes, refused at 150,000); the budgets
// run out while the long text's String objects are made.
TEST(RefusalSweepSwitches, EveryBlockAboveASizeOrPastABudgetEndsWithTheReportOrTheFailureAnswer)
{
    struct SwitchRow {
        std::string setting;
        bool refuses;   // the play surely meets a refusal (the budgets count differently per build)
    };
    const SwitchRow rows[] = {
        {"RUNNER_TEST_REFUSE_ABOVE=50000", true},   {"RUNNER_TEST_REFUSE_ABOVE=100000", true},
        {"RUNNER_TEST_REFUSE_ABOVE=150000", true},  {"RUNNER_TEST_REFUSE_AFTER=30000000", false},
        {"RUNNER_TEST_REFUSE_AFTER=50000000", false},
    };
    const std::string game = std::string(RUNNER_BINARY_DIR) + "/games/js_strings.unx";
    const Play base = RunPlay(game, {"-noerrors"}, {});
    ASSERT_EQ(base.status, 0) << Around(base.out) << base.err;
    for (const SwitchRow& row : rows) {
        SCOPED_TRACE(row.setting);
        const Play play = RunPlay(game, {"-noerrors"}, {row.setting});
        size_t near = 0;
        EXPECT_EQ(Fault(base, play, &near), "") << Around(play.out, near) << play.err.substr(0, 4000);
        if (row.refuses)
            EXPECT_TRUE(std::any_of(play.out.begin(), play.out.end(), IsOutOfMemoryLine)) << Around(play.out);
    }
}

// ---- the save games, refused at every request ----

// The requests the unrefused play made once the switches armed; -1 when no count is printed.
long RequestsOf(const Play& play)
{
    static const std::regex count("Memory requests counted: ([0-9]+) from");
    std::smatch m;
    return std::regex_search(play.err, m, count) ? std::stol(m[1]) : -1;
}

// What is wrong with a refused play's save area: each file must be as the seed left it (or
// still missing) or the complete new version of the unrefused play; empty when all are.
std::string SaveAreaFault(const SaveArea& seed, const SaveArea& whole, const SaveArea& played)
{
    std::map<std::string, bool> paths;
    for (const SaveArea* area : {&seed, &whole, &played})
        for (const auto& entry : *area)
            paths[entry.first] = true;
    auto find = [](const SaveArea& area, const std::string& path) -> const std::string* {
        auto it = area.find(path);
        return it != area.end() ? &it->second : nullptr;
    };
    auto size = [](const std::string* bytes) { return bytes ? std::to_string(bytes->size()) + " bytes" : "missing"; };
    std::string fault;
    for (const auto& [path, unused] : paths) {
        const std::string* was = find(seed, path);
        const std::string* now = find(played, path);
        const std::string* wanted = find(whole, path);
        const auto same = [](const std::string* a, const std::string* b) { return a == b || (a && b && *a == *b); };
        if (!same(now, was) && !same(now, wanted))
            fault += path + " is " + size(now) + ", neither as it was (" + size(was) + ") nor whole (" + size(wanted) + "); ";
    }
    return fault;
}

struct SaveGame {
    std::string name;
    // Every play reads the machine identifier from one file of the test's own, so that a copy of
    // it that is refused and read on as a file without one would give the saves another tag.
    bool ownMachineId = false;
};

void SweepSaves(const SaveGame& sweep)
{
    SCOPED_TRACE(sweep.name);
    const std::string game = std::string(RUNNER_BINARY_DIR) + "/games/" + sweep.name + ".unx";
    const std::vector<std::string> args = {"-noerrors"};
    std::vector<std::string> common;
    char folder[] = "/tmp/refusal_ids_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    struct Removed {
        std::string path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{folder};
    if (sweep.ownMachineId) {
        const std::string id = std::string(folder) + "/machine-id";
        std::ofstream(id) << "5d41402abc4b2a76b9719d911017c592\n";
        common.push_back("RUNNER_TEST_MACHINE_ID=" + id);
    }
    auto with = [&](const std::string& setting) {
        std::vector<std::string> switches = common;
        switches.push_back(setting);
        return switches;
    };
    const Play seeded = RunPlay(game, args, with("SWEEP_SEED=1"));
    ASSERT_EQ(seeded.status, 0) << Around(seeded.out) << seeded.err;
    ASSERT_FALSE(seeded.saves.empty()) << Around(seeded.out);
    const Play base = RunPlay(game, args, with("RUNNER_TEST_COUNT_REQUESTS=1"), &seeded.saves);
    ASSERT_EQ(base.status, 0) << Around(base.out) << base.err;
    ASSERT_NE(std::find(base.out.begin(), base.out.end(), "done"), base.out.end()) << Around(base.out);
    ASSERT_NE(base.saves, seeded.saves) << "the unrefused play changes no file";
    const long requests = RequestsOf(base);
    ASSERT_GT(requests, 0) << base.err;

    const std::vector<std::string> faults = PlayEach(requests, [&](long nth) {
        const Play play = RunPlay(game, args, with("RUNNER_TEST_REFUSE_NTH=" + std::to_string(nth)), &seeded.saves);
        size_t near = 0;
        std::string fault = Fault(base, play, &near);
        const bool error = play.status != 0 || std::any_of(play.out.begin(), play.out.end(), [](const std::string& line) {
                               return line.rfind("ERROR!!! :: ", 0) == 0;
                           });
        if (fault.empty() && error && std::none_of(play.out.begin(), play.out.end(), IsOutOfMemoryLine))
            fault = "ended with an error and no out-of-memory line";
        const std::string saves = SaveAreaFault(seeded.saves, base.saves, play.saves);
        if (fault.empty() && !saves.empty())
            fault = "the save area: " + saves;
        return fault.empty() ? fault : "request " + std::to_string(nth) + ": " + fault + "\n" + Around(play.out, near) +
                                           play.err.substr(0, 4000);
    });
    std::printf("%s: %ld requests swept, %zu faults\n", sweep.name.c_str(), requests, faults.size());
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

// A text save rewritten line by line and copied with readln; a save in JSON, in a map's text and
// in base64; a saved game with captions over an older one, and one into a buffer; a secure map
// save whose -1 reads as "no save yet"; the text of an Array nested 20 deep written to a file;
// a text save and a buffer save read the ordinary way (-1: a new game over the file) and a
// secure save into a buffer saved over the file when its answer is 0.
const SaveGame kSaveGames[] = {
    {"save_text"},      {"save_forms"},          {"save_game"}, {"save_secure", true}, {"save_deep_text"},
    {"save_ordinary", true},
};

void PrintTo(const SaveGame& game, std::ostream* out) { *out << game.name; }

// ---- an image load, refused at every request ----

// The failure answer a built-in gives after its "<name> :: out of memory" line: the game's next
// line of that built-in must print it ("> sprite -1"). Empty when every refusal line is answered so.
std::string UnansweredRefusal(const std::vector<std::string>& lines)
{
    const struct {
        const char* refusal;
        const char* answer;   // the line the game prints with the add's answer
    } adds[] = {{"sprite_add :: out of memory", "> sprite "}, {"background_add :: out of memory", "> background "}};
    for (const auto& add : adds)
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] != add.refusal)
                continue;
            auto answer = std::find_if(lines.begin() + long(i), lines.end(),
                                       [&](const std::string& l) { return l.rfind(add.answer, 0) == 0; });
            if (answer != lines.end() && *answer != std::string(add.answer) + "-1")
                return "\"" + lines[i] + "\" answered \"" + *answer + "\"";
        }
    return "";
}

// sprite_add and background_add of a small PNG that is there, each request of the play refused
// in turn: no play ends by a signal; each ends as the oracle above allows, and an add that says
// its refusal answers -1 (no half-made sprite); one that says nothing gives the whole image,
// drawn as the unrefused play draws it.
TEST(ImageLoadSweep, EveryRefusedRequestGivesTheFailureAnswerOrTheWholeImage)
{
    const std::string game = std::string(RUNNER_BINARY_DIR) + "/games/image_loads.unx";
    const SaveArea images = {
        {"image_loads/img.png", ReadFile(std::string(RUNNER_SOURCE_DIR) + "/tests/games/images/block32x16.png")}};
    ASSERT_GT(images.begin()->second.size(), 0u);
    const Play base = RunPlay(game, {"-noerrors"}, {"RUNNER_TEST_COUNT_REQUESTS=1"}, &images);
    ASSERT_EQ(base.status, 0) << Around(base.out) << base.err;
    for (const char* drawn : {"> sprite size 16x16 frames 2", "> background size 32x16"})
        ASSERT_NE(std::find(base.out.begin(), base.out.end(), drawn), base.out.end()) << Around(base.out);
    const long requests = RequestsOf(base);
    ASSERT_GT(requests, 0) << base.err;

    const std::vector<std::string> faults = PlayEach(requests, [&](long nth) {
        const Play play = RunPlay(game, {"-noerrors"}, {"RUNNER_TEST_REFUSE_NTH=" + std::to_string(nth)}, &images);
        size_t near = 0;
        std::string fault = Fault(base, play, &near);
        if (fault.empty())
            fault = UnansweredRefusal(play.out);
        return fault.empty() ? fault : "request " + std::to_string(nth) + ": " + fault + "\n" + Around(play.out, near) +
                                           play.err.substr(0, 4000);
    });
    std::printf("image_loads: %ld requests swept, %zu faults\n", requests, faults.size());
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

class SaveSweep : public testing::TestWithParam<SaveGame> {};

TEST_P(SaveSweep, EveryRefusedRequestLeavesEachSaveFileAsItWasOrWhole)
{
    SweepSaves(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Games, SaveSweep, testing::ValuesIn(kSaveGames),
                         [](const testing::TestParamInfo<SaveGame>& info) { return info.param.name; });

}  // namespace
