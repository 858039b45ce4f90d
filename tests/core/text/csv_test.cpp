// CSV reading: line ends, quoting, column count from the first line, byte-order mark, and
// reading from a game file.
#include "core/text/csv.h"
#include "core/stream_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Grid = std::vector<std::vector<std::string>>;
// Keeps a field the line did not have apart from one that is present but empty.
const char* const kNone = "<none>";

// The table as rows of cells, kNone where a short line gave no field.
Grid Cells(const CsvTable& t)
{
    Grid grid(size_t(t.rows), std::vector<std::string>(size_t(t.columns)));
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.columns; ++c) {
            // CsvTable_Cell takes the column before the row, while the grid is indexed by row
            // first.
            const char* cell = CsvTable_Cell(&t, c, r);
            grid[size_t(r)][size_t(c)] = cell ? cell : kNone;
        }
    return grid;
}

} // namespace

TEST(Csv, ReadsLinesAndFields)
{
    struct Case { const char* name; std::string text; Grid expected; };
    // A field that starts with a quote may hold commas, and a doubled quote in it stands for one.
    // Elsewhere commas still split, and quotes alternate along the line between dropped and kept:
    // of the three in ab"c,x"y"z only the second survives, giving abc and x"yz. The first line
    // fixes the width at three, so the 4 is cut and the line with only 5 is filled up with missing
    // cells.
    const Case cases[] = {
        {"CR LF", "1,2\r\nx,y\r\n", {{"1", "2"}, {"x", "y"}}},
        {"LF and CR", "a\nb\rc\r\n", {{"a"}, {"b"}, {"c"}}},
        {"last line without end", "1,2\r\nx,y", {{"1", "2"}, {"x", "y"}}},
        {"one line without end", "only", {{"only"}}},
        {"empty lines", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"quoted comma", "\"a,b\",c\n", {{"a,b", "c"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",d\n", {{"say \"hi\"", "d"}}},
        {"stray quotes pair up across the line", "ab\"c,x\"y\"z\n", {{"abc", "x\"yz"}}},
        {"quote not at field start", " \"a,b\"\n", {{" a", "b\""}}},
        {"width from first line", "a,b,c\n1,2,3,4\n5\n",
         {{"a", "b", "c"}, {"1", "2", "3"}, {"5", kNone, kNone}}},
        {"empty fields", ",\n,x\n", {{"", ""}, {"", "x"}}},
        {"byte-order mark", "\xEF\xBB\xBF\"a,b\",c\r\n", {{"a,b", "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvTable table;
        ASSERT_TRUE(CSV_ReadText(c.text.data(), int64_t(c.text.size()), &table));
        EXPECT_EQ(Cells(table), c.expected);
        CsvTable_Free(&table);
        // Freeing also clears the pointer, so the table does not keep an address that is no longer
        // valid.
        EXPECT_EQ(table.cells, nullptr);
    }
}

TEST(Csv, EmptyTextGivesNoTable)
{
    CsvTable table;
    EXPECT_FALSE(CSV_ReadText("", 0, &table));
    // A byte-order mark alone counts as empty text: after its three bytes nothing is left to form
    // a row.
    EXPECT_FALSE(CSV_ReadText("\xEF\xBB\xBF", 3, &table));
    EXPECT_EQ(table.rows, 0);
}

TEST(Csv, ReadsGameFiles)
{
    TempHome home;
    WriteFileBytes(home.File("scores.csv"), "name,score\r\n\"Smith, J\",10\r\n");
    WriteFileBytes(home.File("empty.csv"), "");
    CsvTable table;
    ASSERT_TRUE(CSV_ReadFile(home.File("scores.csv").c_str(), &table));
    // The parentheses around the grid are needed because the macro would otherwise split its
    // arguments at the commas inside the braces.
    EXPECT_EQ(Cells(table), (Grid{{"name", "score"}, {"Smith, J", "10"}}));
    CsvTable_Free(&table);
    EXPECT_FALSE(CSV_ReadFile(home.File("empty.csv").c_str(), &table));
    EXPECT_FALSE(CSV_ReadFile(home.File("missing.csv").c_str(), &table));
}
