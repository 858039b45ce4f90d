// File handles of the file built-ins, on real files in a temporary save area and bundle.
#include <gtest/gtest.h>

#include "platform/files/bundle.h"
#include "platform/file_area_support.h"
#include "platform/files/file_handles.h"

namespace {

std::string ReadAll(LoadSaveFile* f)
{
    std::string s;
    // c is an int so that a 0xFF byte stays distinct from the -1 that ends the loop.
    for (int c; (c = LoadSave_fgetc(f)) != -1;) s += static_cast<char>(c);
    return s;
}

}  // namespace

TEST(FileHandles, ByteOrderMarkIsSkippedInTextModeOnly)
{
    // The area lasts for the whole process, so files of one test remain for the next; each test
    // uses file names of its own.
    InFileArea in;
    WriteTestFile(in.area.savePrefix + "bom.txt", "\xEF\xBB\xBFhi");
    WriteTestFile(in.area.savePrefix + "short.txt", "\xEF\xBB");
    LoadSaveFile* text = LoadSave_fopen("bom.txt", "rt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ReadAll(text), "hi");
    EXPECT_TRUE(LoadSave_fclose(text));
    LoadSaveFile* bin = LoadSave_fopen("bom.txt", "rb");
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(ReadAll(bin), "\xEF\xBB\xBFhi");
    LoadSave_fclose(bin);
    LoadSaveFile* shortText = LoadSave_fopen("short.txt", "rt");
    // Two of the mark's three bytes are no mark: nothing is skipped and the position stays 0.
    EXPECT_EQ(LoadSave_ftell(shortText), 0u);
    LoadSave_fclose(shortText);
}

TEST(FileHandles, BytesReadAsZeroTo255AndOnlyTheEndIsMinusOne)
{
    InFileArea in;
    // The length is given because the contents hold a zero byte, where a plain literal would end.
    WriteTestFile(in.area.savePrefix + "high.bin", std::string("\xE9\xFF\x00\x41", 4));
    LoadSaveFile* f = LoadSave_fopen("high.bin", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_fgetc(f), 0xE9);
    EXPECT_EQ(LoadSave_fgetc(f), 0xFF);
    EXPECT_EQ(LoadSave_fgetc(f), 0);
    EXPECT_FALSE(LoadSave_feof(f));
    EXPECT_EQ(LoadSave_fgetc(f), 'A');
    EXPECT_TRUE(LoadSave_feof(f));
    EXPECT_EQ(LoadSave_fgetc(f), -1);
    // Four bytes moved the position to 4; the read that answered -1 moved it to 5.
    EXPECT_EQ(LoadSave_ftell(f), 5u);  // reading at the end still moves one further
    EXPECT_TRUE(LoadSave_IsLineEnd(f));
    // Whence outside 0..2 changes nothing; seeks are clamped to the contents.
    EXPECT_EQ(LoadSave_fseek(f, 1, 0), 1u);
    EXPECT_EQ(LoadSave_fseek(f, 2, 5), 1u);
    // With 4 bytes, one before the end is 3; from there -10 stops at 0, and 10 past the end stops
    // at 4.
    EXPECT_EQ(LoadSave_fseek(f, -1, 2), 3u);
    EXPECT_EQ(LoadSave_fseek(f, -10, 1), 0u);
    EXPECT_EQ(LoadSave_fseek(f, 10, 2), 4u);
    LoadSave_fclose(f);
    EXPECT_EQ(LoadSave_fopen("missing.bin", "r"), nullptr);
}

TEST(FileHandles, AppendWriteAndUpdateModes)
{
    InFileArea in;
    WriteTestFile(in.area.savePrefix + "ten.bin", "0123456789");
    LoadSaveFile* a = LoadSave_fopen("ten.bin", "a");
    ASSERT_NE(a, nullptr);
    // Append loads the ten existing bytes and starts behind them.
    EXPECT_EQ(LoadSave_ftell(a), 10u);
    EXPECT_EQ(LoadSave_fwrite("abcde", 1, 5, a), 5u);
    EXPECT_TRUE(LoadSave_fclose(a));
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "ten.bin"), "0123456789abcde");

    // "w" starts empty even when the file exists, and writes nothing until closed.
    LoadSaveFile* w = LoadSave_fopen("ten.bin", "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "ten.bin"), "0123456789abcde");
    EXPECT_TRUE(LoadSave_fclose(w));
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "ten.bin"), "");

    // "a" on a missing file starts empty; "r+" reads and writes back.
    LoadSaveFile* fresh = LoadSave_fopen("Sub\\Fresh.txt", "at");
    ASSERT_NE(fresh, nullptr);
    LoadSave_fputs(fresh, "xy");
    LoadSave_fclose(fresh);
    // The file made as "Sub\Fresh.txt" is found as "sub/fresh.txt": the name is lower-cased, the
    // backslash becomes a slash, and the directory was created on the way.
    LoadSaveFile* upd = LoadSave_fopen("sub/fresh.txt", "r+");
    ASSERT_NE(upd, nullptr);
    EXPECT_EQ(LoadSave_fgetc(upd), 'x');
    // Reads and writes share one position: after 'x' is read, 'Z' replaces the 'y' at offset 1.
    LoadSave_fwrite("Z", 1, 1, upd);
    LoadSave_fclose(upd);
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "sub/fresh.txt"), "xZ");
}

TEST(FileHandles, TextWritesUseCarriageReturnLineFeed)
{
    InFileArea in;
    LoadSaveFile* f = LoadSave_fopen("lines.txt", "wt");
    ASSERT_NE(f, nullptr);
    // The count is of bytes stored, not passed: a, CR, LF, b makes 4.
    EXPECT_EQ(LoadSave_fputs(f, "a\nb"), 4u);
    // A line feed that already has its carriage return is not given a second, so this is 4 as
    // well.
    EXPECT_EQ(LoadSave_fputs(f, "c\r\nd"), 4u);
    EXPECT_EQ(LoadSave_fputs(f, "\n"), 2u);
    EXPECT_EQ(LoadSave_fputs(f, ""), 0u);
    LoadSave_fclose(f);
    // Nothing is put between calls, so the "b" of the first and the "c" of the second share a
    // line.
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "lines.txt"), "a\r\nbc\r\nd\r\n");
}

TEST(FileHandles, ReadRealAndLineEnds)
{
    InFileArea in;
    WriteTestFile(in.area.savePrefix + "nums.txt", "  1.5e2xyz\r\n-3\n\t0x10 .25");
    LoadSaveFile* f = LoadSave_fopen("nums.txt", "rt");
    ASSERT_NE(f, nullptr);
    double v = -1;
    // The count covers the number's own characters, "1.5e2", and leaves out the two spaces skipped
    // before it.
    EXPECT_EQ(LoadSave_ReadReal(f, &v), 5u);
    EXPECT_EQ(v, 150.0);
    EXPECT_EQ(LoadSave_ReadReal(f, &v), 0u);  // "xyz" is no number
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(LoadSave_IsLineEnd(f));
    // The failed read left the position at 'x', so three forward lands on the carriage return.
    LoadSave_fseek(f, 3, 1);
    EXPECT_TRUE(LoadSave_IsLineEnd(f));
    // Line breaks count as leading space: the read passes "\r\n" and takes "-3"; the next passes
    // "\n\t" and takes "0x10" as hexadecimal.
    EXPECT_EQ(LoadSave_ReadReal(f, &v), 2u);
    EXPECT_EQ(v, -3.0);
    EXPECT_EQ(LoadSave_ReadReal(f, &v), 4u);
    EXPECT_EQ(v, 16.0);
    EXPECT_EQ(LoadSave_ReadReal(f, &v), 3u);  // ends at the end of the file
    EXPECT_EQ(v, 0.25);
    EXPECT_TRUE(LoadSave_feof(f));
    LoadSave_fclose(f);
}

TEST(FileHandles, WrittenBundleFileIsSavedIntoTheSaveArea)
{
    InFileArea in;
    InitWorkingDirectory();
    WriteTestFile(in.area.exeDir + "/assets/config.ini", "old");
    LoadSaveFile* f = LoadSave_fopen("config.ini", "a");
    ASSERT_NE(f, nullptr);
    // The append starts from the bundle's "old", and closing stores the joined text under the save
    // prefix.
    LoadSave_fwrite("+new", 1, 4, f);
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(ReadTestFile(in.area.exeDir + "/assets/config.ini"), "old");
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "config.ini"), "old+new");
    // A handle whose write-back fails says so.
    LoadSaveFile* bad = LoadSave_fopen("config.ini/below", "w");
    // "config.ini" is now a plain file in the save area, so nothing can be created below it.
    // Opening with "w" still succeeds because the disk is written only on closing, which is where
    // the failure shows. This step relies on the file saved above.
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(LoadSave_fclose(bad));
}
