// The runner plays tests/games/files.game from a copy of itself beside its own bundle, with a
// temporary HOME: the printed results and the files left on disk, byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_area_support.h"

namespace {

// The game's results: its lines that begin with "> ", without that mark.
std::vector<std::string> Results(const std::string& output)
{
    std::vector<std::string> out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("> ")) out.push_back(line.substr(2));
    return out;
}

TEST(FilesGame, ReadsWritesAndLeavesItsFiles)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    char templ[] = "/tmp/rt_files_game_XXXXXX";
    const std::string root = mkdtemp(templ);
    const std::string exe = root + "/exe", bundle = exe + "/assets/", save = root + "/home/.config/files/";
    WriteTestFile(bundle + "only.txt", "bundle\r\n");
    WriteTestFile(bundle + "f/a.txt", "");
    WriteTestFile(bundle + "f/c.txt", "");
    WriteTestFile(save + "f/b.txt", "");
    WriteTestFile(save + "f/a.txt", "");
    WriteTestFile(save + "lines.txt", "ab\r\ncd");
    WriteTestFile(save + "bom.txt", "\xEF\xBB\xBFhi");
    ASSERT_EQ(std::system(("cp '" RUNNER_EXE "' '" + exe + "/runner'").c_str()), 0);
    const std::string out = root + "/out.txt";
    const std::string command = "HOME='" + root + "/home' timeout 60 '" + exe + "/runner' -game '" RUNNER_BINARY_DIR
                                "/games/files.unx' -headless > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = ReadTestFile(out);
    EXPECT_EQ(status, 0) << output;

    const std::vector<std::string> expected = {
        "x",                           // Save.TXT found as SAVE.txt
        "ab", "1", "DQo=", "cd", "1",  // read_string, eoln, readln (CR LF), read_string, eof
        "hi", "77u/aGk=",              // the mark skipped in a file, kept in a text
        "-1",                          // the 32nd text handle
        "0", "1",                      // a binary file on disk only after its close
        "a.txt", "b.txt", "c.txt", "", // the search across both places
        // ini_close's text of the new file; of the file read back with a section added; a key
        // read back; the first line of the file flushed at once; the text of an INI made from
        // a text and changed
        "W3NdDQprPSIxLjUwMDAwMCINCg==", "W3RdDQpqPSJ2Ig0KW3NdDQprPSIxLjUwMDAwMCINCg==", "1.500000", "W25dDQo=",
        "W2FdDQp5PSIyIg0KeD0iMSINCg==",
        "2 2 x,y",                     // the CSV file's grid: its size and its quoted cell
        "hello",                       // the legacy file written, then found
    };
    EXPECT_EQ(Results(output), expected) << output;
    EXPECT_NE(output.find("Cannot open another file (maximum exceeded)."), std::string::npos);

    EXPECT_EQ(ReadTestFile(save + "save.txt"), "x\r\n2.5 ");
    EXPECT_EQ(ReadTestFile(save + "data.bin"), "A");
    EXPECT_EQ(ReadTestFile(save + "only.txt"), "bundle\r\nmore");
    EXPECT_EQ(ReadTestFile(bundle + "only.txt"), "bundle\r\n");
    EXPECT_EQ(ReadTestFile(save + "settings.ini"), "[n]\r\nm=\"1\"\r\n[s]\r\nk=\"1.500000\"\r\n[t]\r\nj=\"v\"\r\n");
    EXPECT_EQ(ReadTestFile(save + "data.csv"), "a,b\r\n1,\"x,y\"");
    EXPECT_EQ(ReadTestFile(save + "legacy.txt"), "hello");
    EXPECT_EQ(ReadTestFile(save + "left.txt"), "left");
    EXPECT_EQ(ReadTestFile(save + "legacy_left.txt"), "old");
    std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
