// Every writer a game has keeps the previous file whole when the new one cannot be written
// whole: the built-in writers on a full disc (a file-size limit in a forked child; a running
// game's writers play tests/games/writes.game under it), a file the player made read-only
// written by an unprivileged user, and a write cut off on the way. The writer touches only the
// file it writes: names a game chooses stay and are listed, long ones too, a link's folder is
// not looked at, a link to nothing yet gets its target, a pipe is written in place, never
// replaced, and a pipe nobody serves is answered at once; the folders a write makes are synced;
// and the legacy file is on disc as it is written.
#include "builtins/math_support.h"
#include "platform/file_area_support.h"
#include "world/game_run_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/streams/file_folders.h"
#include "core/streams/stream_files.h"
#include "data/buffer_table.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"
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
    int signal = 0;       // or the signal that ended it
    std::string output;   // what the child printed: the debug output
};

// What a child may do: write at most `limit` bytes to a file (a write past it fails, SIGXFSZ
// being caught as the runner catches it from start-up, or, with `limitKills`, ends the child
// with SIGXFSZ); asked to, a child that is root first becomes the unprivileged user 65534.
// A child still running after two minutes is ended by SIGALRM.
struct ChildSetup {
    rlim_t limit = RLIM_INFINITY;
    bool unprivileged = false;
    bool limitKills = false;
};

// Runs the body in a forked child with its standard output captured.
ChildRun InChild(const std::function<int()>& body, const ChildSetup& setup = {})
{
    ChildRun run;
    int ends[2];
    if (pipe(ends) != 0) return run;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        dup2(ends[1], 1);
        alarm(120);
        if (setup.limitKills) {
            std::signal(SIGXFSZ, SIG_DFL);
        } else {
            GameFiles_CatchFileSizeSignal();   // not inherited by a runner this child starts
        }
        const rlimit fileSize{setup.limit, setup.limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        if (setup.unprivileged && geteuid() == 0 &&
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
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    return run;
}

// The names in a directory that hold the text, sorted ("." and ".." left out).
std::vector<std::string> NamesWith(const std::string& directory, const std::string& part)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name.find(part) != std::string::npos) names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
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
        GameFiles_UseNamedTemporaries(false);
        GR_Model_FreeAll();
        Buffer_FreeAll();
        MathBuiltins::TearDown();
        g_GameHeader.version2 = version2_;
    }
    static ScriptValue Str(const std::string& s) { return S(s.c_str()); }
    double Num(const char* name, std::vector<ScriptValue> args) { return std::stod(Run(name, std::move(args))); }

    // Saves `size` bytes of the value 7 with buffer_save.
    void SaveBuffer(const char* name, int size)
    {
        const double b = Num("buffer_create", {R(size), R(0), R(1)});
        Run("buffer_fill", {R(b), R(0), R(1), R(7), R(size)});
        Run("buffer_save", {R(b), Str(name)});
        Run("buffer_delete", {R(b)});
    }

    // For root: the save area becomes the unprivileged user's own folder, below folders that
    // user may pass through (chown it back to 0 after).
    void GiveTheSaveAreaToNobody()
    {
        for (std::string dir = in_.area.savePrefix; dir.size() > in_.area.root.size(); dir = dir.substr(0, dir.rfind('/')))
            chmod(dir.c_str(), 0755);
        chmod(in_.area.root.c_str(), 0711);
        ASSERT_EQ(chown(in_.area.savePrefix.c_str(), kNobody, kNobody), 0);
    }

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
        std::string left = kPrevious;   // what the file holds after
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
        // A "w+" stream gives the old file up at the open and holds what fit.
        {"file_open_write + file_close", in_.area.savePrefix + "legacy.txt",
         [&] {
             Run("file_open_write", {Str("legacy.txt")});
             Run("file_write_string", {Str(big)});
             Run("file_close", {});
             return 0;
         },
         big.substr(0, kFileLimit)},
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
        const ChildRun run = InChild(row.write, {.limit = kFileLimit});
        EXPECT_EQ(run.status, 0) << row.writer << "\n" << run.output.substr(0, 2000);
        const std::string left = ReadTestFile(row.file);
        EXPECT_TRUE(left == row.left) << row.writer << " left " << left.size() << " bytes: " << left.substr(0, 40);
        EXPECT_EQ(Count(run.output, "Unable to write file " + row.file + ": File too large"), 1) << row.writer << "\n"
                                                                                                 << run.output;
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
        // The player's own folder and file.
        GiveTheSaveAreaToNobody();
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
    const ChildRun run = InChild([&] { return int(Num("file_copy", {Str("source.txt"), Str("readonly.txt")}) + 1); },
                                 {.unprivileged = true});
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

TEST_F(WholeFileWrites, NamesAGameChoosesStayAndAreListed)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    char templ[] = "/tmp/rt_names_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string root = templ, exe = root + "/exe/", save = root + "/home/.config/file_names/";
    // Names of the shape of a write's temporary file, some with the number of a running process.
    const std::vector<std::pair<std::string, std::string>> files = {
        {save + "a.tmp99999.0", "a"},   {save + "scores.tmp2024.12", "scores"},         {save + "level.tmp1.1", "level"},
        {save + "sub/x.tmp77777.5", "x"}, {exe + "assets/sub/level.tmp1.1", "bundled"},
    };
    for (const auto& [path, text] : files) WriteTestFile(path, text);
    ASSERT_EQ(std::system(("cp '" RUNNER_EXE "' '" + exe + "runner'").c_str()), 0);
    const mode_t mask = umask(027);   // the runner's, read as it starts
    const GameRun run = PlayGameWith(exe + "runner", RUNNER_BINARY_DIR "/games/file_names.unx", {"-headless"},
                                     {{"HOME", root + "/home"}});
    umask(mask);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> listed;
    for (const std::string& line : run.lines)
        if (line.starts_with("> ")) listed.push_back(line.substr(2));
    const std::vector<std::string> expected = {"a.tmp99999.0=a",   "level.tmp1.1=level",   "scores.tmp2024.12=scores",
                                               "sub/new.txt=new",  "sub/x.tmp77777.5=x",   "sub/level.tmp1.1=bundled"};
    EXPECT_EQ(listed, expected) << run.output;
    for (const auto& [path, text] : files) EXPECT_EQ(ReadTestFile(path), text) << path;
    // The game's new file has what a plain open under the runner's umask gives it.
    EXPECT_EQ(ModeOf(save + "sub/new.txt"), 0640u);
    std::system(("rm -rf '" + root + "'").c_str());
}

// A link stays a link: the file it leads to is replaced, or, where there is none yet, made
// there; a relative link is read from the link's own folder.
TEST_F(WholeFileWrites, ALinkedSaveReplacesOnlyTheFileItLeadsTo)
{
    const std::string other = in_.area.root + "/elsewhere/", link = in_.area.savePrefix + "slot.sav";
    struct Row {
        const char* what;
        bool previous;     // other/slot.sav is there before the save
        bool throughHop;   // the save links to other/hop, which links on to "slot.sav"
    };
    for (const Row row : {Row{"a link to a file", true, false}, Row{"a link to nothing yet", false, false},
                          Row{"a chain of links to nothing yet", false, true}}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (named ? ", named temporaries" : ", unnamed temporaries"));
            GameFiles_UseNamedTemporaries(named);
            std::system(("rm -rf '" + other + "' '" + link + "'").c_str());
            if (row.previous) WriteTestFile(other + "slot.sav", kPrevious);
            WriteTestFile(other + "report.tmp31999.1", "a foreign file");
            if (row.throughHop) {
                ASSERT_EQ(symlink("slot.sav", (other + "hop").c_str()), 0);
            }
            ASSERT_EQ(symlink((other + (row.throughHop ? "hop" : "slot.sav")).c_str(), link.c_str()), 0);
            SaveBuffer("slot.sav", 4);
            EXPECT_EQ(ReadTestFile(other + "slot.sav"), "\x07\x07\x07\x07");
            EXPECT_EQ(ReadTestFile(other + "report.tmp31999.1"), "a foreign file");
            std::vector<std::string> names = {"report.tmp31999.1", "slot.sav"};
            if (row.throughHop) names.insert(names.begin(), "hop");
            EXPECT_EQ(NamesWith(other, ""), names);
            struct stat st {};
            EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
            if (!row.previous) {
                const mode_t mask = umask(022);
                umask(mask);
                EXPECT_EQ(ModeOf(other + "slot.sav"), 0666u & ~mask);   // a plain open's
            }
        }
    }
}

TEST_F(WholeFileWrites, AFileThePlayerMayWriteInAFolderThePlayerMayNotIsWrittenInPlace)
{
    const std::string locked = in_.area.root + "/locked/", link = in_.area.savePrefix + "slot.sav";
    std::system(("rm -rf '" + locked + "'").c_str());
    WriteTestFile(locked + "slot.sav", kPrevious);
    ASSERT_EQ(symlink((locked + "slot.sav").c_str(), link.c_str()), 0);
    const bool root = geteuid() == 0;
    if (root) {
        GiveTheSaveAreaToNobody();
        ASSERT_EQ(chown((locked + "slot.sav").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const ChildRun run = InChild(
        [&] {
            SaveBuffer("slot.sav", 4);
            return 0;
        },
        {.unprivileged = true});
    chmod(locked.c_str(), 0755);
    if (root) {
        EXPECT_EQ(chown(in_.area.savePrefix.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.find("Unable to write file"), std::string::npos) << run.output;
    EXPECT_EQ(ReadTestFile(locked + "slot.sav"), "\x07\x07\x07\x07");
    EXPECT_EQ(NamesWith(locked, "."), std::vector<std::string>{"slot.sav"});
}

TEST_F(WholeFileWrites, APipeIsWrittenInPlaceOrRefusedNeverReplaced)
{
    const std::string save = in_.area.savePrefix + "pipe.sav", other = in_.area.root + "/pipes/";
    struct Row {
        bool linked;   // the save is a link to a pipe in another folder, or the pipe itself
        bool reader;   // someone reads the pipe
    };
    for (const Row row : {Row{false, true}, Row{true, true}, Row{false, false}, Row{true, false}}) {
        SCOPED_TRACE(std::string(row.linked ? "a link to a pipe" : "a pipe") + (row.reader ? " with a reader" : " nobody reads"));
        std::system(("rm -rf '" + other + "' '" + save + "'").c_str());
        ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
        const std::string fifo = row.linked ? other + "p" : save;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        if (row.linked) {
            ASSERT_EQ(symlink(fifo.c_str(), save.c_str()), 0);
        }
        const int reader = row.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const ChildRun run = InChild([&] {
            SaveBuffer("pipe.sav", 1000);
            return 0;
        });
        std::string got;
        char chunk[4096];
        for (ssize_t n; reader >= 0 && (n = read(reader, chunk, sizeof chunk)) > 0;) got.append(chunk, size_t(n));
        if (reader >= 0) close(reader);
        if (row.reader) {
            EXPECT_EQ(got, std::string(1000, '\x07'));
            EXPECT_EQ(run.output.find("Unable to write file"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(Count(run.output, "Unable to write file " + save + ": No such device or address"), 1) << run.output;
        }
        struct stat st {};
        EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        EXPECT_EQ(NamesWith(File_GetDirectory(fifo), ".tmp"), std::vector<std::string>{});
    }
}

// What cannot be replaced, or stops taking bytes on the way, is refused with its reason; the
// game goes on, and the thing the save names is as it was, with nothing left beside it.
TEST_F(WholeFileWrites, ATargetThatCannotTakeTheSaveAnswersWithItsReason)
{
    const std::string save = in_.area.savePrefix + "slot.sav", other = in_.area.root + "/targets/";
    struct Row {
        const char* what;
        std::string reason;
        std::function<void()> make;   // makes `save` (and what it links to)
        mode_t kind;                  // what `save` still is after
        bool readerLeaves = false;    // `other`p is a pipe whose reader leaves after its first bytes
    };
    const std::vector<Row> rows = {
        {"a link loop", "Too many levels of symbolic links",
         [&] { ASSERT_EQ(symlink(save.c_str(), save.c_str()), 0); }, S_IFLNK},
        {"a link to a folder", "Is a directory", [&] { ASSERT_EQ(symlink(other.c_str(), save.c_str()), 0); }, S_IFLNK},
        {"a link to nothing in a folder that is not there", "No such file or directory",
         [&] { ASSERT_EQ(symlink((other + "gone/slot.sav").c_str(), save.c_str()), 0); }, S_IFLNK},
        {"a folder", "Is a directory", [&] { ASSERT_EQ(mkdir(save.c_str(), 0755), 0); }, S_IFDIR},
        {"a pipe whose reader leaves", "Broken pipe",
         [&] {
             ASSERT_EQ(mkfifo((other + "p").c_str(), 0644), 0);
             ASSERT_EQ(symlink((other + "p").c_str(), save.c_str()), 0);
         },
         S_IFLNK, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + other + "' '" + save + "'").c_str());
        ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
        row.make();
        // More than a pipe holds: the writer is still writing when the reader goes.
        const int reader = row.readerLeaves ? open((other + "p").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        std::thread leaving;
        if (reader >= 0) {
            leaving = std::thread([reader] {
                pollfd wait{reader, POLLIN, 0};
                char some[16];
                const bool ready = poll(&wait, 1, 10000) == 1;
                [[maybe_unused]] const ssize_t got = ready ? read(reader, some, sizeof some) : 0;
                close(reader);
            });
        }
        const ChildRun run = InChild([&] {
            if (reader >= 0) close(reader);   // the child's copy
            SaveBuffer("slot.sav", 1 << 20);
            return 0;
        });
        if (leaving.joinable()) leaving.join();
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Count(run.output, "Unable to write file " + save + ": " + row.reason), 1) << run.output;
        struct stat st {};
        EXPECT_TRUE(lstat(save.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == row.kind);
        EXPECT_EQ(NamesWith(in_.area.savePrefix, ".tmp"), std::vector<std::string>{});
        EXPECT_EQ(NamesWith(other, ".tmp"), std::vector<std::string>{});
    }
}

TEST_F(WholeFileWrites, AWriteCutOffLeavesTheOldFileAndNoOpenTemporary)
{
    const std::string& save = in_.area.savePrefix;
    const mode_t mask = umask(022);
    umask(mask);
    // Where the file system cannot make unnamed files, the named ones are what is left.
    const int probe = open(save.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamedHere = probe >= 0;
    if (probe >= 0) close(probe);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        std::system(("rm -rf '" + save + "'*").c_str());
        WriteTestFile(save + "slot.sav", kPrevious);
        WriteTestFile(save + "kept.sav", kPrevious);
        ASSERT_EQ(chmod((save + "slot.sav").c_str(), 0600), 0);
        ASSERT_EQ(chmod((save + "kept.sav").c_str(), 0600), 0);
        const ChildRun run = InChild(
            [&] {
                GameFiles_UseNamedTemporaries(named);
                SaveBuffer("fresh.sav", 4);
                SaveBuffer("kept.sav", 4);
                SaveBuffer("slot.sav", 40000);   // ended by the size limit on the way
                return 0;
            },
            {.limit = kFileLimit, .limitKills = true});
        EXPECT_EQ(run.signal, SIGXFSZ) << run.output;
        EXPECT_EQ(ModeOf(save + "fresh.sav"), 0666u & ~mask);
        EXPECT_EQ(ReadTestFile(save + "kept.sav"), "\x07\x07\x07\x07");
        EXPECT_EQ(ModeOf(save + "kept.sav"), 0600u);
        EXPECT_EQ(ReadTestFile(save + "slot.sav"), kPrevious);
        const std::vector<std::string> left = NamesWith(save, "slot.sav.tmp");
        if (named || !unnamedHere) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(ModeOf(save + left[0]), 0600u);   // as private as the file it was to replace
        } else {
            EXPECT_EQ(left, std::vector<std::string>{});
        }
    }
}

TEST_F(WholeFileWrites, TheLegacyFileIsOnDiscAsItIsWritten)
{
    const std::string path = in_.area.savePrefix + "log.txt";
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "line " + std::to_string(i) + "\n";
    struct Row {
        const char* open;
        std::string before;   // what the file holds ahead of the new lines
    };
    for (const Row& row : {Row{"file_open_write", ""}, Row{"file_open_append", kPrevious}}) {
        SCOPED_TRACE(row.open);
        WriteTestFile(path, kPrevious);
        const ChildRun run = InChild([&] {
            Run(row.open, {Str("log.txt")});
            for (int i = 0; i < 20000; ++i) {
                Run("file_write_string", {Str("line " + std::to_string(i))});
                Run("file_writeln", {});
            }
            raise(SIGKILL);   // before file_close
            return 0;
        });
        EXPECT_EQ(run.signal, SIGKILL);
        const std::string left = ReadTestFile(path), whole = row.before + lines;
        struct stat st {};
        stat(path.c_str(), &st);
        const size_t buffer = std::max<size_t>(BUFSIZ, size_t(st.st_blksize));   // the stream's
        EXPECT_GE(left.size() + buffer, whole.size());
        EXPECT_GE(left.size(), row.before.size());
        EXPECT_EQ(whole.compare(0, left.size(), left), 0) << left.substr(0, 80);
    }
}

// A pipe is never waited for in the open. One nobody serves is answered at once and the game
// goes on: a writer is refused with "No such device or address", a reader gets the answer of a
// file it cannot read; the pipe stays. One somebody serves is written or read as it comes, and
// a reader that leaves on the way answers "Broken pipe".
TEST_F(WholeFileWrites, APipeNobodyServesIsAnsweredAtOnce)
{
    const std::string fifo = in_.area.savePrefix + "pipe.txt";
    enum Peer { kNobody, kReader, kWriter, kLeavingReader };
    struct Row {
        const char* what;
        Peer peer;
        std::function<std::string()> play;   // the game's calls; what they answered
        std::string answer;
        std::string line = "";   // printed once
    };
    // The call's one error report when it holds the message.
    const auto reportOf = [&](const char* call, const std::string& message) {
        errors().clear();
        Run(call, {});
        return errors().size() == 1 && errors()[0].find(message) != std::string::npos ? message : "another report";
    };
    const std::string refused = "Unable to write file " + fifo + ": No such device or address";
    const std::vector<Row> rows = {
        {"file_open_write", kNobody,
         [&] {
             Run("file_open_write", {Str("pipe.txt")});
             return reportOf("file_writeln", "File not opened for writing.");
         },
         "File not opened for writing.", refused},
        {"file_open_append", kNobody,
         [&] {
             Run("file_open_append", {Str("pipe.txt")});
             return reportOf("file_writeln", "File not opened for writing.");
         },
         "File not opened for writing.", refused},
        {"file_open_read", kNobody,
         [&] {
             Run("file_open_read", {Str("pipe.txt")});
             return reportOf("file_readln", "File not opened for reading.");
         },
         "File not opened for reading."},
        {"file_text_open_read", kNobody, [&] { return Run("file_text_open_read", {Str("pipe.txt")}); }, "-1",
         "Failed to open file: " + fifo},
        {"buffer_load", kNobody, [&] { return Run("buffer_load", {Str("pipe.txt")}); }, "-1"},
        {"md5_file", kNobody, [&] { return Run("md5_file", {Str("pipe.txt")}); }, "\"\""},
        {"zip_unzip", kNobody, [&] { return Run("zip_unzip", {Str("pipe.txt"), Str("out")}); }, "0",
         "Unable to open " + fifo + " for decompression"},
        {"file_open_write with a reader", kReader,
         [&] {
             Run("file_open_write", {Str("pipe.txt")});
             Run("file_write_string", {Str("to the reader")});
             Run("file_close", {});
             return std::string("written");
         },
         "written"},
        {"file_open_read with a writer", kWriter,
         [&] {
             Run("file_open_read", {Str("pipe.txt")});
             return Run("file_read_string", {});
         },
         "\"from the writer\""},
        {"file_open_write, the reader leaves", kLeavingReader,
         [&] {
             Run("file_open_write", {Str("pipe.txt")});
             Run("file_write_string", {Str(std::string(1 << 20, 'x'))});   // more than a pipe holds
             Run("file_close", {});
             return std::string("closed");
         },
         "closed", "Unable to write file " + fifo + ": Broken pipe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + fifo + "'").c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // The other end, held by this process for the whole of the child's run (or, leaving,
        // until the first bytes came).
        int peer = -1;
        if (row.peer == kReader || row.peer == kLeavingReader) peer = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (row.peer == kWriter) {
            peer = open(fifo.c_str(), O_RDWR);
            ASSERT_EQ(write(peer, "from the writer\n", 16), 16);
        }
        std::thread leaving;
        if (row.peer == kLeavingReader) {
            leaving = std::thread([&peer] {
                pollfd wait{peer, POLLIN, 0};
                char some[16];
                const bool ready = poll(&wait, 1, 10000) == 1;
                [[maybe_unused]] const ssize_t got = ready ? read(peer, some, sizeof some) : 0;
                close(peer);
                peer = -1;
            });
        }
        const ChildRun run = InChild([&] {
            if (peer >= 0) close(peer);   // the child's copy: only this process serves the pipe
            std::printf("answer: %s\n", row.play().c_str());
            return 0;
        });
        if (leaving.joinable()) leaving.join();
        std::string got;
        char chunk[256];
        for (ssize_t n; row.peer == kReader && (n = read(peer, chunk, sizeof chunk)) > 0;) got.append(chunk, size_t(n));
        if (peer >= 0) close(peer);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("answer: " + row.answer + "\n"), std::string::npos) << run.output;
        if (!row.line.empty()) {
            EXPECT_EQ(Count(run.output, row.line), 1) << run.output;
        }
        if (row.peer == kReader) {
            EXPECT_EQ(got, "to the reader");
        }
        struct stat st {};
        EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

// A name as long as the file system takes is written and listed: the temporary name beside it
// is shortened to fit, whole characters kept.
TEST_F(WholeFileWrites, ALongNameIsWrittenAndListed)
{
    const std::string two = "\xC3\xA9";   // a character of two bytes
    std::string mixed = "n";
    while (mixed.size() + two.size() <= 254) mixed += two;
    for (const bool named : {false, true}) {
        for (const std::string& name : {std::string(250, 'n'), std::string(255, 'n'), mixed}) {
            SCOPED_TRACE(std::to_string(name.size()) + " bytes" + (named ? ", named temporaries" : ""));
            GameFiles_UseNamedTemporaries(named);
            std::system(("rm -rf '" + in_.area.savePrefix + "'*").c_str());
            SaveBuffer(name.c_str(), 4);
            EXPECT_EQ(ReadTestFile(in_.area.savePrefix + name), "\x07\x07\x07\x07");
            EXPECT_EQ(Run("file_find_first", {Str("*"), R(0)}), "\"" + name + "\"");
            EXPECT_EQ(Run("file_find_next", {}), "\"\"");
            Run("file_find_close", {});
        }
    }
}

std::vector<std::string> g_synced;

// The path with each run of '/' as one and no '/' at the end.
std::string Plain(const std::string& path)
{
    std::string out;
    for (const char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Each folder a save makes is synced into its parent as it is made, outermost first, and the
// file's own folder after the file is renamed into it; all before the save reports success.
TEST_F(WholeFileWrites, TheFoldersAWriteMakesAreSyncedInOrder)
{
    const std::string p = Plain(in_.area.savePrefix), plain = in_.area.root + "/plain";
    struct Row {
        const char* writer;
        std::function<void()> write;
        std::vector<std::string> synced;
    };
    const std::vector<Row> rows = {
        {"buffer_save", [&] { SaveBuffer("a/b/slot.sav", 4); }, {p, p + "/a", p + "/a/b"}},
        {"file_text_open_write + file_text_close",
         [&] {
             const double h = Num("file_text_open_write", {Str("t/u/v.txt")});
             Run("file_text_write_string", {R(h), Str("text")});
             Run("file_text_close", {R(h)});
         },
         {p, p + "/t", p + "/t/u"}},
        // The legacy file is written as it goes, not replaced: only its folders are synced.
        {"file_open_write + file_close",
         [&] {
             Run("file_open_write", {Str("l/m/log.txt")});
             Run("file_close", {});
         },
         {p, p + "/l"}},
        {"the plain-path writer", [&] { GameFiles_WriteWholeFile((plain + "/x/y/f").c_str(), "f", 1); },
         {in_.area.root, plain, plain + "/x", plain + "/x/y"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.writer);
        std::system(("rm -rf '" + in_.area.savePrefix + "'* '" + plain + "'").c_str());
        g_synced.clear();
        GameFiles_WatchFolderSyncs([](const char* folder) { g_synced.push_back(Plain(folder)); });
        row.write();
        GameFiles_WatchFolderSyncs(nullptr);
        EXPECT_EQ(g_synced, row.synced);
    }
}

}  // namespace
