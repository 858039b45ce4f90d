// Unpacking a zip archive into the save area: every entry lands below the destination, entries
// whose names would leave it are refused, empty entries write nothing, and only the first name
// slots are filled.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/save_area.h"
#include "world/run/run_commands.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<missing>";
}

// Gives each test its own HOME below /tmp and the save area prefix that results from it. HOME and
// the game name are set before the prefix is read.
class Unzip : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/unzip_test_XXXXXX";
        root = mkdtemp(pattern);
        setenv("HOME", root.c_str(), 1);
        SaveArea_SetGameName("unziptest");
        prefix = GetSavePrePend();
        ASSERT_FALSE(prefix.empty());
    }
    void TearDown() override { fs::remove_all(root); }

    // An archive of (name, contents) entries written by libzip.
    std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const std::string path = root + "/test.zip";
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr);
        for (const auto& [name, contents] : entries) {
            // The last argument leaves the buffer with the caller and libzip does not copy it, so
            // the contents must stay alive until zip_close. The loop binds references into
            // entries, which outlives that call.
            zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
            EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
        }
        // The archive is written to disk by this call, so its path is of use only afterwards.
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }

    std::string root;
    std::string prefix;
};

TEST_F(Unzip, EntriesLandBelowTheDestinationAndOnlyThere)
{
    // The third name climbs out directly, the fourth is absolute, and the fifth enters "sub"
    // before climbing two levels, which would land it beside the destination.
    const std::string archive = MakeArchive({
        {"a.txt", "alpha"},
        {"sub/b.txt", "beta"},
        {"../escape.txt", "out"},
        {"/etc/absolute.txt", "out"},
        {"sub/../../also_out.txt", "out"},
        {"empty.txt", ""},
    });
    // The prefix is joined without a slash, so it has to end in one itself.
    const std::string destination = prefix + "out";
    char names[2 * 64] = {};
    // The answer counts the entries of the archive, with the three refused ones and the empty one
    // included.
    EXPECT_EQ(Command_ZipUnzip(archive.c_str(), destination.c_str(), 2, 64, names), 6);

    EXPECT_EQ(ReadFile(destination + "/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(destination + "/sub/b.txt"), "beta");
    EXPECT_FALSE(fs::exists(prefix + "escape.txt"));
    EXPECT_FALSE(fs::exists(root + "/.config/escape.txt"));
    EXPECT_FALSE(fs::exists(prefix + "also_out.txt"));
    EXPECT_FALSE(fs::exists(destination + "/etc/absolute.txt"));
    EXPECT_FALSE(fs::exists(destination + "/empty.txt"));

    // Only the two slots are filled, each with the destination and the entry's name.
    EXPECT_EQ(std::string(names), destination + "/a.txt");
    EXPECT_EQ(std::string(names + 64), destination + "/sub/b.txt");
}

TEST_F(Unzip, NamesAreCutToTheirSlots)
{
    const std::string archive = MakeArchive({{"a_rather_long_name.txt", "x"}});
    char names[8];
    // The filler shows which bytes the call writes and also leaves the array without a terminator
    // of its own.
    std::fill(std::begin(names), std::end(names), '#');
    EXPECT_EQ(Command_ZipUnzip(archive.c_str(), (prefix + "d").c_str(), 1, 8, names), 1);
    // In a slot of 8 bytes, six characters and the closing zero take indices 0 to 6, and the last
    // byte keeps its filler. By the same rule the 64-byte slots above hold at most 62 characters.
    EXPECT_EQ(std::string(names), (prefix + "d/a_rather_long_name.txt").substr(0, 6));
    EXPECT_EQ(names[7], '#');
}

TEST_F(Unzip, AnArchiveThatCannotBeOpenedGivesZero)
{
    const std::string missing = root + "/missing.zip";
    testing::internal::CaptureStdout();
    // With no slots the name array may be null.
    EXPECT_EQ(Command_ZipUnzip(missing.c_str(), prefix.c_str(), 0, 0, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to open " + missing + " for decompression"),
              std::string::npos);
}

}  // namespace
