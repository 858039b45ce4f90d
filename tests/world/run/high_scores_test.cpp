// The high-score table: the insertion rule, the file image and its reader on spoiled files,
// and a played game across runs (HOME in a temporary directory): the table is written at the
// end of a run that added scores, read back by the next run, and a clear alone is not saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "world/game_run_support.h"
#include "world/run/high_scores.h"

namespace {

// Reads the table from the top; rows count from 1, not 0.
std::vector<int32_t> Scores()
{
    std::vector<int32_t> out;
    for (int32_t row = 1; row <= kHighScoreRows; ++row) out.push_back(HighScore_Value(row));
    return out;
}

// Low byte first. The braces build the string from exactly four characters, so zero bytes stay in
// it.
std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A file image of "HISC", a stated total length and the given records.
std::string FileImage(const std::string& records, int32_t statedExtra = 0)
{
    // The stated length counts the 8 bytes of tag and length too. Two 12-byte records state 32,
    // and a statedExtra of 1 makes that 33 without adding a byte.
    return "HISC" + U32(uint32_t(8 + records.size() + statedExtra)) + records;
}

std::string Record(const std::string& name, int32_t score)
{
    // Pads the name to a multiple of 4: 5 characters take 3 bytes more. The outer % 4 turns the 4
    // that a name of 8 would get into 0.
    return U32(uint32_t(name.size())) + name + std::string((4 - name.size() % 4) % 4, char(0xF0)) +
           U32(uint32_t(score));
}

// A score enters above the first row that is strictly lower, and is dropped if there is none. On a
// fresh table of zeros this refuses both 0 and -5.
TEST(HighScoreTable, InsertionRule)
{
    HighScore_Init();
    EXPECT_STREQ(HighScore_Name(1), "<nobody>");
    HighScore_Add("zero", 0);
    HighScore_Add("minus", -5);
    EXPECT_FALSE(HighScore_Changed()) << "no row is lower than 0";
    HighScore_Add("first", 50);
    HighScore_Add("best", 70);
    HighScore_Add("second", 50);
    EXPECT_TRUE(HighScore_Changed());
    EXPECT_EQ(Scores(), (std::vector<int32_t>{70, 50, 50, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_STREQ(HighScore_Name(2), "first");
    EXPECT_STREQ(HighScore_Name(3), "second") << "an equal score goes below";
    // Adds 100 to 109, ten scores above all others, so the older rows are pushed out and 100 ends
    // up last.
    for (int32_t i = 0; i < 10; ++i) HighScore_Add("many", 100 + i);
    EXPECT_EQ(HighScore_Value(10), 100) << "row 10 drops out as rows move down";
    HighScore_Add("low", 100);
    // "low" equals row 10 and so finds no lower row; the name below shows that the row was not
    // replaced.
    EXPECT_EQ(HighScore_Value(10), 100);
    EXPECT_STREQ(HighScore_Name(10), "many");
    // Rows outside 1..10 answer 0 and the empty text.
    EXPECT_EQ(HighScore_Value(0), 0);
    EXPECT_STREQ(HighScore_Name(11), "");
    HighScore_Shutdown();
}

TEST(HighScoreTable, FileImagePadsNamesWithF0)
{
    HighScore_Init();
    HighScore_Add("eightchr", 20);
    HighScore_Add("fivec", 30);
    // A null name is stored as an empty one: length 0, no name bytes and no padding, then the
    // score.
    HighScore_Add(nullptr, 10);
    const std::string image = HighScore_Encode();
    const std::string expected =
        FileImage(Record("fivec", 30) + Record("eightchr", 20) + U32(0) + U32(10) + [] {
            std::string rest;
            // Unused rows are written as well, so the image holds ten records however few scores
            // were added.
            for (int i = 0; i < 7; ++i) rest += Record("<nobody>", 0);
            return rest;
        }());
    EXPECT_EQ(image, expected);
    // Skips tag and length; the 12 bytes are the name's length, 5 characters and 3 of padding.
    EXPECT_EQ(image.substr(8, 12), U32(5) + "fivec" + "\xF0\xF0\xF0");
    HighScore_Shutdown();
}

// Reading replaces rows one by one and stops at the first record it cannot take, keeping those
// already read. A fault in the header leaves the whole table alone.
TEST(HighScoreTable, SpoiledFilesKeepWhatTheyCannotRead)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<int32_t> scores;   // the table after reading over a table of 7s
    };
    const std::string two = Record("a", 9) + Record("b", 8);
    const std::vector<int32_t> sevens(10, 7);
    // The cut record is 12 bytes long when whole: 4 of length, 4 of name, 4 of score. Keeping 9
    // leaves one byte of the score, so the name is complete but row 2 stays 7.
    const std::vector<Case> cases = {
        {"two records, then the end", FileImage(two), {9, 8, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"stated length beyond the file", FileImage(two, 1), sevens},
        {"foreign tag", "HISK" + FileImage(two).substr(4), sevens},
        {"shorter than a header", "HISC", sevens},
        {"a name above 256 bytes stops", FileImage(Record("a", 9) + Record(std::string(257, 'x'), 1)),
         {9, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"a name of 256 bytes is read", FileImage(Record(std::string(256, 'x'), 3)),
         {3, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"a record cut short stops", FileImage(Record("a", 9) + Record("bbbb", 8).substr(0, 9)),
         {9, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"a huge length stops", FileImage(Record("a", 9) + U32(0xFFFFFFFF)), {9, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        HighScore_Init();
        // Fills every row with 7, so a row the reader did not touch can be told from one it set.
        for (int32_t i = 0; i < kHighScoreRows; ++i) HighScore_Add("seven", 7);
        HighScore_Decode(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size());
        EXPECT_EQ(Scores(), c.scores) << c.what;
        HighScore_Shutdown();
    }
}

// The run's table lines and markers: lines of a name and a number, "adding" and "clearing".
std::vector<std::string> TableLines(const GameRun& run)
{
    // "zero 0" and "minus -5" are listed although no expected table has them: if the game let such
    // a score in, its line would show up and fail the comparison.
    std::vector<std::string> only = {"adding", "clearing", "<nobody> 0", "<none> 0", "DEFAULT 1234", "bbbbb 70",
                                     "a 50", "cccccccc 50", "zero 0", "minus -5"};
    return GameLines(run, only);
}

TEST(HighScoreGame, TableSurvivesRunsAndAClearIsNotSaved)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    // Made before the first run and kept to the end, as both runs must share one home for the
    // saved table to be found.
    ScratchHome home;
    const std::vector<std::string> fresh(10, "<nobody> 0");
    const std::vector<std::string> added = {"DEFAULT 1234", "bbbbb 70", "a 50", "cccccccc 50", "<nobody> 0",
                                            "<nobody> 0",   "<nobody> 0", "<nobody> 0", "<nobody> 0", "<nobody> 0"};
    const GameRun first = PlayGame("high_scores", {"-noerrors"});
    ASSERT_EQ(first.status, 0) << first.output;
    // The first run prints its table twice, fresh and after adding, with the marker between.
    std::vector<std::string> expected = fresh;
    expected.push_back("adding");
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(TableLines(first), expected);

    const std::string file = home.path + "/.config/high_scores/hiscore.dat";
    const std::string saved = FileText(file);
    ASSERT_NE(saved, "<missing>");
    EXPECT_EQ(saved.substr(0, 4), "HISC");
    // These 16 bytes are the first record: 4 of length, "DEFAULT" with one byte of padding, and 4
    // of score.
    EXPECT_EQ(saved.substr(8, 16), U32(7) + "DEFAULT\xF0" + U32(1234));

    const GameRun second = PlayGame("high_scores", {"-noerrors"});
    ASSERT_EQ(second.status, 0) << second.output;
    expected = added;
    expected.push_back("clearing");
    expected.insert(expected.end(), 10, "<none> 0");
    EXPECT_EQ(TableLines(second), expected);
    EXPECT_EQ(FileText(file), saved) << "a clear alone is never written";
}

}  // namespace
