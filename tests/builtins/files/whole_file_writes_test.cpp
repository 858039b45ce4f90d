// Every writer a game has keeps the previous file whole when the new one cannot be written
// whole: the built-in writers on a full disc (a file-size limit in a forked child; a running
// game's writers play tests/games/writes.game under it), a file the player made read-only
// written by an unprivileged user, and a write's temporary file that a killed runner left.
#include "builtins/math_support.h"
#include "platform/file_area_support.h"
#include "world/game_run_support.h"

#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "render/threed/model.h"
#include "world/gamefile/header.h"

namespace {

// What a child may write to one file: every row's new file is longer, a game's log shorter.
constexpr rlim_t kFileLimit = 32 * 1024;
constexpr uid_t kNobody = 65534;

const std::string kPrevious = [] {
    std::string text;
    for (int i = 0; i < 64; ++i) text += "the player's previous file, line " + std::to_string(i) + "\n";
    return text;
}();

struct ChildRun {
    int status = -1;      // the body's answer, as the child's exit status
    std::string output;   // what the child printed: the debug output
};

// Runs the body in a forked child with its standard output captured. The child may write at
// most `limit` bytes to a file; asked to, a child that is root first becomes the unprivileged
// user 65534.
ChildRun InChild(const std::function<int()>& body, rlim_t limit, bool unprivileged = false)
{
    ChildRun run;
    int ends[2];
    if (pipe(ends) != 0) return run;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        dup2(ends[1], 1);
        std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails instead of ending the child
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
             setresuid(kNobody, kNobody, kNobody) != 0))
            _exit(99);
        const int answer = body();
        std::fflush(stdout);
        _exit(answer);
    }
    close(ends[1]);
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;) run.output.append(chunk, size_t(got));
    close(ends[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// The names in a directory that hold the text.
std::vector<std::string> NamesWith(const std::string& directory, const std::string& part)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::string(e->d_name).find(part) != std::string::npos) names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class WholeFileWrites : public MathBuiltins {
protected:
    void SetUp() override
    {
        version2_ = g_GameHeader.version2;
        g_GameHeader.version2 = false;   // the d3d model names are an older game's
        MathBuiltins::SetUp();
        InitWorkingDirectory();
        SaveArea_LinkGameFiles();
        std::system(("rm -rf '" + in_.area.savePrefix + "'*").c_str());
    }
    void TearDown() override
    {
        GR_Model_FreeAll();
        Buffer_FreeAll();
        MathBuiltins::TearDown();
        g_GameHeader.version2 = version2_;
    }
    static ScriptValue Str(const std::string& s) { return S(s.c_str()); }
    double Num(const char* name, std::vector<ScriptValue> args) { return std::stod(Run(name, std::move(args))); }

    // Plays writes.unx with the writer named, its save area below its own HOME.
    static int PlayWrites(const std::string& home, const char* writer)
    {
        const GameRun run = PlayGameWith(RUNNER_EXE, RUNNER_BINARY_DIR "/games/writes.unx", {"-noerrors"},
                                         {{"HOME", home}, {"WRITER", writer}});
        std::fputs(run.output.c_str(), stdout);
        return run.status;
    }

    InFileArea in_;
    bool version2_ = false;
};

TEST_F(WholeFileWrites, EveryWriterKeepsThePreviousFileOnAFullDisc)
{
    const std::string big(40000, 'n');
    const std::string gameSaves = in_.area.root + "/player/.config/writes/";
    struct Row {
        const char* writer;
        std::string file;   // the file it replaces
        std::function<int()> write;
    };
    const std::vector<Row> rows = {
        {"d3d_model_save", in_.area.savePrefix + "model.txt",
         [&] {
             const double m = Num("d3d_model_create", {});
             for (int i = 0; i < 400; ++i)   // lines of about 110 characters
                 Run("d3d_model_block", {R(m), R(i), R(0), R(0), R(1), R(1), R(1), R(1), R(1)});
             Run("d3d_model_save", {R(m), Str("model.txt")});
             return 0;
         }},
        {"file_open_write + file_close", in_.area.savePrefix + "legacy.txt",
         [&] {
             Run("file_open_write", {Str("legacy.txt")});
             Run("file_write_string", {Str(big)});
             Run("file_close", {});
             return 0;
         }},
        {"file_text_close", in_.area.savePrefix + "text.txt",
         [&] {
             const double h = Num("file_text_open_write", {Str("text.txt")});
             Run("file_text_write_string", {R(h), Str(big)});
             Run("file_text_close", {R(h)});
             return 0;
         }},
        {"ini_close", in_.area.savePrefix + "game.ini",
         [&] {
             Run("ini_open", {Str("game.ini")});
             Run("ini_write_string", {Str("s"), Str("k"), Str(big)});
             Run("ini_close", {});
             return 0;
         }},
        {"buffer_save", in_.area.savePrefix + "data.bin",
         [&] {
             const double b = Num("buffer_create", {R(40000), R(0), R(1)});
             Run("buffer_fill", {R(b), R(0), R(1), R(7), R(40000)});
             Run("buffer_save", {R(b), Str("data.bin")});
             return 0;
         }},
        {"game_save", gameSaves + "slot.sav", [&] { return PlayWrites(in_.area.root + "/player", "game"); }},
        {"ds_map_secure_save", in_.area.savePrefix + "map.dat",
         [&] {
             const double m = Num("ds_map_create", {});
             Run("ds_map_add", {R(m), Str("k"), Str(big)});
             Run("ds_map_secure_save", {R(m), Str("map.dat")});
             return 0;
         }},
        {"surface_save", gameSaves + "shot.png", [&] { return PlayWrites(in_.area.root + "/player", "surface"); }},
    };
    for (const Row& row : rows) {
        WriteTestFile(row.file, kPrevious);
        const ChildRun run = InChild(row.write, kFileLimit);
        EXPECT_EQ(run.status, 0) << row.writer << "\n" << run.output.substr(0, 2000);
        const std::string left = ReadTestFile(row.file);
        EXPECT_TRUE(left == kPrevious) << row.writer << " left " << left.size() << " bytes: " << left.substr(0, 40);
        EXPECT_NE(run.output.find("Unable to write file "), std::string::npos) << row.writer;
        const std::string name = row.file.substr(row.file.rfind('/') + 1);
        EXPECT_EQ(NamesWith(row.file.substr(0, row.file.rfind('/')), name + ".tmp"), std::vector<std::string>{})
            << row.writer;
    }
}

TEST_F(WholeFileWrites, AReadOnlyFileStaysAsThePlayerLeftIt)
{
    const std::string file = in_.area.savePrefix + "readonly.txt";
    WriteTestFile(in_.area.savePrefix + "source.txt", "new text");
    WriteTestFile(file, kPrevious);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const bool root = geteuid() == 0;
    if (root) {
        // The player's own folder and file, below folders the player may pass through.
        for (std::string dir = in_.area.savePrefix; dir.size() > in_.area.root.size(); dir = dir.substr(0, dir.rfind('/')))
            chmod(dir.c_str(), 0755);
        chmod(in_.area.root.c_str(), 0711);
        ASSERT_EQ(chown(in_.area.savePrefix.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
    const ChildRun run = InChild([&] { return int(Num("file_copy", {Str("source.txt"), Str("readonly.txt")}) + 1); },
                                 RLIM_INFINITY, true);
    EXPECT_EQ(run.status, 0) << "file_copy answers -1\n" << run.output;
    EXPECT_NE(run.output.find("Unable to write file " + file + ": Permission denied"), std::string::npos) << run.output;
    EXPECT_EQ(ReadTestFile(file), kPrevious);
    EXPECT_EQ(ModeOf(file), 0444u);
    EXPECT_EQ(NamesWith(in_.area.savePrefix, ".tmp"), std::vector<std::string>{});
    if (root) {
        // Root may open the file for writing: it is replaced, and keeps its mode and owner.
        EXPECT_EQ(Run("file_copy", {Str("source.txt"), Str("readonly.txt")}), "0");
        EXPECT_EQ(ReadTestFile(file), "new text");
        EXPECT_EQ(ModeOf(file), 0444u);
        struct stat st {};
        stat(file.c_str(), &st);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(chown(in_.area.savePrefix.c_str(), 0, 0), 0);
    }
}

TEST_F(WholeFileWrites, ADeadRunnersTemporaryFileIsRemovedAndNeverListed)
{
    // A process that has ended, and one that runs (pid 1) and may still be writing.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string dir = in_.area.savePrefix + "stale/";
    const std::string stale = "slot.sav.tmp" + std::to_string(dead) + ".3";
    const std::string running = "slot.sav.tmp1.0";
    WriteTestFile(dir + "slot.sav", kPrevious);
    WriteTestFile(dir + stale, "cut off");
    WriteTestFile(dir + running, "being written");

    EXPECT_EQ(Run("file_find_first", {Str("stale/*"), R(0)}), "\"slot.sav\"");
    EXPECT_EQ(Run("file_find_next", {}), "\"\"");
    Run("file_find_close", {});

    const double b = Num("buffer_create", {R(4), R(0), R(1)});
    Run("buffer_fill", {R(b), R(0), R(1), R(7), R(4)});
    Run("buffer_save", {R(b), Str("stale/slot.sav")});
    EXPECT_EQ(ReadTestFile(dir + "slot.sav"), "\x07\x07\x07\x07");
    EXPECT_EQ(ReadTestFile(dir + stale), "<missing>");
    EXPECT_EQ(ReadTestFile(dir + running), "being written");
}

}  // namespace
