// Mapping game file names onto the save area and the bundle, and whole-file operations.
#include <gtest/gtest.h>

#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/file_area_support.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The result of the mapping call is dropped here on purpose of brevity: a refused name leaves the
// string empty, so callers compare with "" to see a refusal.
std::string SavePath(const char* name)
{
    std::string out;
    LoadSave_SavePath(out, name);
    return out;
}

std::string BundlePath(const char* name)
{
    std::string out;
    LoadSave_BundlePath(out, name);
    return out;
}

}  // namespace

// The prefix ends in exactly one slash, so a mapped name can be appended to it directly, and its
// directory exists as soon as the area is set up.
TEST(SaveArea, PrefixIsHomeConfigGameWithOneSlash)
{
    const FileArea& area = TestFileArea();
    EXPECT_EQ(area.savePrefix, area.root + "/home/.config/FileTest/");
    EXPECT_TRUE(DirectoryExists(area.savePrefix.c_str()));
}

TEST(SaveArea, MapsNamesLowerCasedWithForwardSlashes)
{
    InFileArea in;
    InitWorkingDirectory();
    const std::string& p = in.area.savePrefix;
    // The same name is mapped both ways. A leading "assets/" is dropped for the save area and not
    // doubled for the bundle, so "assets/Music.ogg" gives "music.ogg" under the prefix and
    // "assets/music.ogg" in the bundle. Two dots inside a longer component, as in "x..y", are
    // ordinary characters.
    struct Case {
        const char* name;
        std::string save;
        std::string bundle;
    } cases[] = {
        {"Data\\Level1.TXT", p + "data/level1.txt", "assets/data/level1.txt"},
        {"assets/Music.ogg", p + "music.ogg", "assets/music.ogg"},
        {"save.dat", p + "save.dat", "assets/save.dat"},
        // Only ASCII capitals change: UTF-8 bytes stay as they are.
        {"\xC3\x89t\xC3\xA9/Caf\xC3\xA9.TXT", p + "\xC3\x89t\xC3\xA9/caf\xC3\xA9.txt", "assets/\xC3\x89t\xC3\xA9/caf\xC3\xA9.txt"},
        {"dir..name/x..y", p + "dir..name/x..y", "assets/dir..name/x..y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SavePath(c.name), c.save) << c.name;
        EXPECT_EQ(BundlePath(c.name), c.bundle) << c.name;
    }
    // A mapped path maps to itself.
    std::string once = SavePath("Data\\Level1.TXT");
    // The input is now an absolute path that begins with the save prefix. The prefix must be
    // recognised and keep its capitals ("FileTest"). Lower-casing it or adding it a second time
    // would break this equality.
    EXPECT_EQ(SavePath(once.c_str()), once);
}

TEST(SaveArea, RefusesNamesThatLeaveTheArea)
{
    InFileArea in;
    InitWorkingDirectory();
    // The list has bare and leading "..", absolute paths with either separator, and names that
    // climb further than they descend: "a/../../x" goes down one level and up two.
    // "assets/../../x" shows that the optional asset folder gives no extra level to climb.
    const char* refused[] = {"..",           "../x.txt",           "a/../../x", "..\\..\\etc\\passwd",
                             "/etc/passwd",  "\\etc\\passwd",      "assets/../../x"};
    for (const char* name : refused) {
        // The string starts with "junk" so that the check proves a refusal empties the output. A
        // caller that ignores the result is then left with no stale path.
        std::string out = "junk";
        EXPECT_FALSE(LoadSave_SavePath(out, name)) << name;
        EXPECT_EQ(out, "") << name;
        EXPECT_FALSE(LoadSave_BundlePath(out, name)) << name;
        EXPECT_EQ(out, "") << name;
    }
    // A ".." under the save prefix is refused as well.
    std::string escape = in.area.savePrefix + "../Other/x";
    std::string out;
    EXPECT_FALSE(LoadSave_SavePath(out, escape.c_str()));
    EXPECT_FALSE(LoadSave_SavePath(out, nullptr));
    // Nothing is written outside the area.
    EXPECT_FALSE(LoadSave_WriteFile("../escaped.txt", "x", 1));
    // From the prefix "home/.config/FileTest/", the name "../escaped.txt" would land in
    // "home/.config", so that is where a stray file is looked for.
    EXPECT_EQ(ReadTestFile(in.area.root + "/home/.config/escaped.txt"), "<missing>");
}

TEST(SaveArea, WhitelistedFoldersKeepTheirCaseButNotDotDot)
{
    InFileArea in;
    std::string item = in.area.root + "/Workshop/Item7";
    // With true the entry stands for a folder and covers what lies below it. Such paths pass
    // through unchanged, so "Level.DAT" keeps its capitals instead of being lower-cased and moved
    // under the save prefix.
    Whitelist_Add(item.c_str(), true);
    std::string inside = item + "/Level.DAT";
    EXPECT_EQ(SavePath(inside.c_str()), inside);
    // The text still begins with the whitelisted folder, but the two ".." lead out of it, so
    // matching the beginning alone is not enough to accept a path.
    std::string escape = item + "/../../x";
    EXPECT_EQ(SavePath(escape.c_str()), "");
    std::string exact = in.area.root + "/Exact/File.TXT";
    // With false the entry stands for one file. It is found although the case differs, but it does
    // not count as a folder prefix, while the path below Item7 does.
    Whitelist_Add(exact.c_str(), false);
    std::string otherCase = in.area.root + "/exact/file.txt";
    EXPECT_TRUE(Whitelist_Contains(otherCase.c_str()));
    EXPECT_FALSE(Whitelist_ContainsPrefix(otherCase.c_str()));
    EXPECT_TRUE(Whitelist_ContainsPrefix(inside.c_str()));
}

TEST(SaveArea, SafeDirectoryName)
{
    // Separators and the line break each become one underscore. A name made only of one or two
    // dots has its dots replaced as well, but "../.." becomes ".._..", which is a single harmless
    // component once its slash is gone.
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {
        {"My Game", "My Game"}, {"a/b\\c", "a_b_c"}, {"..", "__"}, {".", "_"}, {"x\ny", "x_y"}, {"../..", ".._.."},
    };
    for (const Case& c : cases) EXPECT_EQ(SaveArea_SafeDirectoryName(c.name), c.safe) << c.name;
}

// The child asks for the prefix three times: without HOME, with an empty game name, then with both
// set. The first two answers must be empty and must not be remembered, or the third could not
// succeed. Exit code 0 means that all three held.
TEST(SaveArea, PrefixWaitsForHomeAndGameName)
{
    // The "threadsafe" style starts the test binary again for the child, whereas a plain fork
    // would inherit the prefix already made in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a fresh process: the prefix of this one is already made.
    EXPECT_EXIT(
        {
            unsetenv("HOME");
            SaveArea_SetGameName("Later");
            bool emptyWithoutHome = GetSavePrePend().empty();
            setenv("HOME", "/tmp", 1);
            SaveArea_SetGameName("");
            bool emptyWithoutName = GetSavePrePend().empty();
            SaveArea_SetGameName("Later");
            bool made = GetSavePrePend() == "/tmp/.config/Later/";
            rmdir("/tmp/.config/Later");
            std::exit(emptyWithoutHome && emptyWithoutName && made ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SaveArea, BundleAndSaveAreaPrecedence)
{
    InFileArea in;
    InitWorkingDirectory();
    // The two copies of both.txt differ in content, so the bytes read back tell which place served
    // them.
    WriteTestFile(in.area.exeDir + "/assets/both.txt", "bundle");
    WriteTestFile(in.area.savePrefix + "both.txt", "save");
    WriteTestFile(in.area.exeDir + "/assets/bundleonly.txt", "b");
    WriteTestFile(in.area.savePrefix + "saveonly.txt", "s");

    // File_Exists accepts a file from either place, and "Both.txt" is found because names are
    // lower-cased before the lookup.
    EXPECT_TRUE(File_Exists("Both.txt"));
    EXPECT_TRUE(File_Exists("bundleonly.txt"));
    EXPECT_TRUE(File_Exists("saveonly.txt"));
    EXPECT_FALSE(File_Exists("neither.txt"));
    EXPECT_TRUE(LoadSave_BundleFileExists("bundleonly.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("bundleonly.txt"));

    size_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile("BOTH.TXT", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "save");
    // The block returned by a read belongs to the caller, who releases it through MemoryManager.
    MemoryManager::Free(data);
    data = LoadSave_ReadBundleFile("both.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "bundle");
    MemoryManager::Free(data);

    EXPECT_TRUE(LoadSave_DeleteFile("saveonly.txt"));
    EXPECT_FALSE(LoadSave_DeleteFile("saveonly.txt"));
    // The bundle is never deleted through the save area.
    EXPECT_FALSE(LoadSave_DeleteFile("bundleonly.txt"));
    EXPECT_TRUE(LoadSave_BundleFileExists("bundleonly.txt"));
}

TEST(SaveArea, WholeFileWriteCreatesDirectoriesAndReadsBack)
{
    InFileArea in;
    // The length is given explicitly because the data holds a zero byte. Built from the literal
    // alone, the string would stop after "a".
    std::string bytes("a\0b\xFF", 4);
    ASSERT_TRUE(LoadSave_WriteFile("Levels\\Deep\\One.dat", bytes.data(), bytes.size()));
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "levels/deep/one.dat"), bytes);
    size_t size = 99;
    uint8_t* data = LoadSave_ReadSaveFile("levels/deep/one.dat", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), bytes);
    // This reads one byte past the reported size, so the reader has to allocate at least size + 1
    // bytes, even for an empty file.
    EXPECT_EQ(data[size], 0);  // terminated after the data
    MemoryManager::Free(data);

    // An empty file reads as an empty, terminated block.
    ASSERT_TRUE(LoadSave_WriteFile("empty.dat", "", 0));
    data = LoadSave_ReadSaveFile("empty.dat", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data[0], 0);
    MemoryManager::Free(data);

    EXPECT_EQ(LoadSave_ReadSaveFile("missing.dat", &size), nullptr);
    EXPECT_EQ(size, 0u);
    // A directory is no file to read.
    EXPECT_EQ(LoadSave_ReadSaveFile("levels", &size), nullptr);
    // A file cannot be written where a directory stands, nor below a file.
    EXPECT_FALSE(LoadSave_WriteFile("levels/deep", "x", 1));
    // Here empty.dat is a regular file, so it cannot serve as the parent directory of "x" and the
    // write has to fail.
    EXPECT_FALSE(LoadSave_WriteFile("empty.dat/x", "x", 1));
}

TEST(SaveArea, FailedWriteKeepsTheGoodFile)
{
    // A forked child shares this process's save area; it leaves with _exit so that the
    // area is not cleaned up under the parent's feet.
    GTEST_FLAG_SET(death_test_style, "fast");
    const FileArea& area = TestFileArea();
    // This gives the child something to lose. Its 1000-byte write then hits the 100-byte limit,
    // and because SIGXFSZ is ignored the write call returns an error instead of the signal ending
    // the process. The child exits with 0 only if LoadSave_WriteFile reports that failure.
    ASSERT_TRUE(LoadSave_WriteFile("precious.sav", "good data", 9));
    // The child process may write only 100 bytes per file: the disc is "full".
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 100;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string big(1000, 'x');
            _exit(LoadSave_WriteFile("precious.sav", big.data(), big.size()) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    // The old nine bytes must survive in full, so new data may not go straight over the existing
    // file: truncating it first would already have lost them.
    EXPECT_EQ(ReadTestFile(area.savePrefix + "precious.sav"), "good data");
    // No temporary file is left behind.
    DIR* dir = opendir(area.savePrefix.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* e = readdir(dir)) EXPECT_EQ(std::strstr(e->d_name, "precious.sav.tmp"), nullptr) << e->d_name;
    closedir(dir);
}
