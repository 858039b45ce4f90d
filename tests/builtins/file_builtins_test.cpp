// The file built-ins on real files: a temporary save area and bundle, text and binary
// handles, the legacy file, searches, INI files, archives, CSV grids, and names that try to
// leave the two places.
#include "builtins/math_support.h"
#include "platform/file_area_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "builtins/registration.h"
#include "core/memory/memory.h"
#include "platform/system/async_request.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"

namespace {

// Runs the file built-ins against real folders: a save area that games may write and a bundle that
// they only read. Tests put files in place with WriteTestFile, call built-ins through Run, Num or
// a Check table, and look at the disk with ReadTestFile, which answers "<missing>" for a file that
// is not there. Run gives an answer as text, with strings in quotes and numbers bare. The rows of
// a Check table depend on their order, because open handles, the legacy file, the search and the
// INI file keep their state from one row to the next.
class FileBuiltins : public MathBuiltins {
protected:
    // Both folders are emptied for each test, so no file of an earlier one can answer for a
    // missing one. The stars stand outside the quotes for the shell to expand, which leaves the
    // folders themselves in place.
    void SetUp() override
    {
        MathBuiltins::SetUp();
        InitWorkingDirectory();  // as the runner does once it found its game
        SaveArea_LinkGameFiles();  // as the runner links the core's INI and CSV readers
        std::system(("rm -rf '" + in_.area.savePrefix + "'* '" + in_.area.exeDir + "/assets/'*").c_str());
    }
    std::string Save(const std::string& name) { return in_.area.savePrefix + name; }
    std::string Bundle(const std::string& name) { return in_.area.exeDir + "/assets/" + name; }
    // For numeric answers only: a string answer begins with a quote, and std::stod throws on it.
    double Num(const char* name, std::vector<ScriptValue> args) { return std::stod(Run(name, std::move(args))); }

    // Hides the global S inside the fixture so that built names such as "b" + std::to_string(i)
    // can be passed; the :: is needed, or it would call itself.
    static ScriptValue S(const std::string& s) { return ::S(s.c_str()); }

    // A member, so the folders exist by the time SetUp asks for their paths.
    InFileArea in_;
};

TEST_F(FileBuiltins, TextFilesWriteLineEndsAndNumbersAndReadThemBack)
{
    // Names are put in lower case on the way to the disk: Save.TXT is found below as save.txt, and
    // LINES.txt opens lines.txt.
    const double out = Num("file_text_open_write", {S("Save.TXT")});
    ASSERT_GE(out, 1);
    Run("file_text_write_string", {R(out), S("x")});
    Run("file_text_writeln", {R(out)});
    Run("file_text_write_real", {R(out), R(2.5)});
    Run("file_text_close", {R(out)});
    // The line end is written as \r\n, and a real is followed by a space that parts it from the
    // next number.
    EXPECT_EQ(ReadTestFile(Save("save.txt")), "x\r\n2.5 ");

    WriteTestFile(Save("lines.txt"), "ab\r\ncd");
    const double in = Num("file_text_open_read", {S("LINES.txt")});
    // Reading a string stops in front of the line end, and readln passes over it and returns it,
    // or an empty string at the end of the file. A write refused on a reading handle leaves it
    // open, so the close after it succeeds; the same handle is then refused as not opened.
    Check({
        {"file_text_read_string", {R(in)}, "\"ab\""}, {"file_text_eoln", {R(in)}, "1"},
        {"file_text_readln", {R(in)}, "\"\r\n\""}, {"file_text_read_string", {R(in)}, "\"cd\""},
        {"file_text_eof", {R(in)}, "1"}, {"file_text_readln", {R(in)}, "\"\""},
        {"file_text_write_string", {R(in), S("no")}, "0", "File not opened for writing."},
        {"file_text_close", {R(in)}, "0"},
        {"file_text_read_string", {R(in)}, "0", "File is not opened for reading."},
        {"file_text_close", {R(40)}, "0", "Trying to close text file that has not been opened."},
    });
    EXPECT_NE(Run("file_text_open_read", {S("SAVE.txt")}), "-1");

    // A four-byte character goes to the file and comes back as its own four bytes.
    const double wide = Num("file_text_open_write", {S("wide.txt")});
    // The literal is split before the b because b is a hexadecimal digit and would be taken into
    // the \x80 escape.
    Run("file_text_write_string", {R(wide), S("a\xF0\x9F\x98\x80" "b")});
    Run("file_text_close", {R(wide)});
    EXPECT_EQ(ReadTestFile(Save("wide.txt")), "a\xF0\x9F\x98\x80" "b");
    const double back = Num("file_text_open_read", {S("wide.txt")});
    EXPECT_EQ(Run("file_text_read_string", {R(back)}), "\"a\xF0\x9F\x98\x80" "b\"");
    Run("file_text_close", {R(back)});
}

// The mark EF BB BF is dropped from a file but stays in a string. Byte FF equals -1 in a signed
// char, the usual value for the end of a file, and has to come back as text. Reading a real skips
// the spaces, takes 12.5e1 as 125 and leaves xyz for the next read.
TEST_F(FileBuiltins, TextReadsKeepByte255AndSkipTheMarkOnlyInFiles)
{
    WriteTestFile(Bundle("bom.txt"), "\xEF\xBB\xBFhi");
    const double file = Num("file_text_open_read", {S("bom.txt")});
    const double text = Num("file_text_open_from_string", {S("\xEF\xBB\xBFhi\n\xFFz")});
    const double numbers = Num("file_text_open_from_string", {S("  12.5e1xyz")});
    Check({
        {"file_text_read_string", {R(file)}, "\"hi\""},
        {"file_text_read_string", {R(text)}, "\"\xEF\xBB\xBFhi\""},
        {"file_text_readln", {R(text)}, "\"\n\""},
        {"file_text_read_string", {R(text)}, "\"\xFFz\""},
        {"file_text_read_real", {R(numbers)}, "125"},
        {"file_text_read_string", {R(numbers)}, "\"xyz\""},
        {"file_text_open_from_string", {R(3)}, "-1"},
    });
}

TEST_F(FileBuiltins, ThirtyOneHandlesOfEachKind)
{
    // Text and binary handles are numbered apart, each from 1, so both kinds give the same i in
    // every round and the 32nd of each is refused.
    for (int i = 1; i <= 31; ++i) {
        ASSERT_EQ(Num("file_text_open_from_string", {S("t")}), i);
        ASSERT_EQ(Num("file_bin_open", {S("b" + std::to_string(i)), R(1)}), i);
    }
    Check({
        {"file_text_open_from_string", {S("t")}, "-1", "Cannot open another file (maximum exceeded)."},
        {"file_bin_open", {S("x"), R(1)}, "-1", "Cannot open another file (maximum exceeded)."},
    });
}

TEST_F(FileBuiltins, BinaryFilesReachTheDiskAtCloseAndNeverWriteTheBundle)
{
    const double out = Num("file_bin_open", {S("new/Data.bin"), R(1)});
    // Only the low byte is kept: 0x141 is written as 0x41, the letter A.
    Run("file_bin_write_byte", {R(out), R(0x141)});
    Run("file_bin_write_byte", {R(out), R(7)});
    // Until the close the bytes are held in memory, where the size is already 2; the close also
    // makes the folder new.
    EXPECT_EQ(ReadTestFile(Save("new/data.bin")), "<missing>");
    Check({{"file_bin_size", {R(out)}, "2"}, {"file_bin_read_byte", {R(out)}, "0", "Error reading byte."}});
    Run("file_bin_close", {R(out)});
    EXPECT_EQ(ReadTestFile(Save("new/data.bin")), "A\x07");

    WriteTestFile(Bundle("only.bin"), "QR");
    const double in = Num("file_bin_open", {S("only.bin"), R(0)});
    // A write through a handle opened with mode 0 changes nothing: the next read still gives 81,
    // the Q at position 0, and the close leaves no copy in the save area.
    Run("file_bin_write_byte", {R(in), R(1)});
    Check({
        {"file_bin_read_byte", {R(in)}, "81"}, {"file_bin_position", {R(in)}, "1"},
        {"file_bin_seek", {R(in), R(0)}, "0"}, {"file_bin_read_byte", {R(in)}, "81"},
        {"file_bin_read_byte", {R(in)}, "82"}, {"file_bin_read_byte", {R(in)}, "0", "Error reading byte."},
        {"file_bin_close", {R(in)}, "0"},
        {"file_bin_close", {R(in)}, "0", "Trying to close unopened file."},
        {"file_bin_size", {R(0)}, "0", "File is not opened."},
        {"file_bin_rewrite", {R(32)}, "0", "Trying to rewrite unopened file."},
    });
    EXPECT_EQ(ReadTestFile(Save("only.bin")), "<missing>");

    // Read-and-write of a bundle file writes its changed copy into the save area.
    const double both = Num("file_bin_open", {S("only.bin"), R(2)});
    // The Z goes over the Q at position 0 and the R stays, so mode 2 begins with the file's old
    // bytes.
    Run("file_bin_write_byte", {R(both), R('Z')});
    Run("file_bin_close", {R(both)});
    EXPECT_EQ(ReadTestFile(Save("only.bin")), "ZR");
    EXPECT_EQ(ReadTestFile(Bundle("only.bin")), "QR");
}

TEST_F(FileBuiltins, AppendCopiesABundleFileIntoTheSaveAreaFirst)
{
    WriteTestFile(Bundle("log.txt"), "one\r\n");
    const double h = Num("file_text_open_append", {S("log.txt")});
    // The bare \n of this string reaches the file as \r\n, while the \r\n copied from the bundle
    // is not doubled.
    Run("file_text_write_string", {R(h), S("two\n")});
    Run("file_text_close", {R(h)});
    EXPECT_EQ(ReadTestFile(Save("log.txt")), "one\r\ntwo\r\n");
    EXPECT_EQ(ReadTestFile(Bundle("log.txt")), "one\r\n");
}

// These calls take no handle: one legacy file is open at a time, and each open call sets the file
// that the others work on.
TEST_F(FileBuiltins, LegacyFileIsWrittenInTheSaveAreaAndFoundAgain)
{
    Run("file_open_write", {S("Old.txt")});
    Run("file_write_string", {S("v")});
    Run("file_write_real", {R(3.5)});
    Run("file_writeln", {});
    Run("file_write_real", {R(-2)});
    Run("file_close", {});
    // A real takes ten places with four decimals, so 3.5 has four spaces before it and -2 has
    // three. The line end is a bare \n here, unlike that of the text handles.
    EXPECT_EQ(ReadTestFile(Save("old.txt")), "v    3.5000\n   -2.0000");
    Run("file_open_read", {S("old.txt")});
    // The real is read straight after the string with no readln between them, so reading a number
    // skips the line end.
    Check({
        {"file_read_string", {}, "\"v    3.5000\""}, {"file_read_real", {}, "-2"}, {"file_eof", {}, "1"},
        {"file_readln", {}, "\"\""},
        {"file_write_string", {S("x")}, "0", "File not opened for writing."},
    });
    Run("file_close", {});
    Check({
        {"file_read_string", {}, "0", "File not opened for reading."},
        {"file_eof", {}, "0", "File is not opened for reading."},
    });
}

TEST_F(FileBuiltins, ShutdownWritesBackFilesLeftOpenAndDropsPendingRequests)
{
    PostAsyncEvent(int32_t(Num("ds_map_create", {})), 72);
    // Shows that a request is really waiting; without it the null head after the shutdown would
    // prove nothing.
    ASSERT_NE(g_pHttpHead, nullptr);
    const double h = Num("file_text_open_write", {S("open.txt")});
    Run("file_text_write_string", {R(h), S("kept")});
    // There is no legacy.txt yet, so the append has to create it, and the shutdown writes it
    // beside the text file that is still open.
    Run("file_open_append", {S("legacy.txt")});
    Run("file_write_string", {S("too")});
    Function_File_Shutdown();
    EXPECT_EQ(ReadTestFile(Save("open.txt")), "kept");
    EXPECT_EQ(ReadTestFile(Save("legacy.txt")), "too");
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(FileBuiltins, FileSystemChangesOnlyTheSaveArea)
{
    WriteTestFile(Bundle("b.txt"), "bundle");
    WriteTestFile(Save("s.txt"), "save");
    mkdir(Save("dir").c_str(), 0755);
    // A copy answers 0 when it worked and -1 when it did not, whereas rename and delete answer 1
    // and 0. A bundle file can be the source of a copy but not be renamed or deleted. A folder
    // counts for file_exists, yet it cannot be copied as a file.
    Check({
        {"file_exists", {S("B.TXT")}, "1"}, {"file_exists", {S("dir")}, "1"}, {"file_exists", {S("none")}, "0"},
        {"file_delete", {S("b.txt")}, "0"}, {"file_rename", {S("b.txt"), S("c.txt")}, "0"},
        {"file_copy", {S("b.txt"), S("sub/copy.txt")}, "0"}, {"file_copy", {S("none"), S("x.txt")}, "-1"},
        {"file_copy", {S("dir"), S("x.txt")}, "-1"},
        {"file_rename", {S("s.txt"), S("t.txt")}, "1"}, {"file_delete", {S("t.txt")}, "1"},
        {"directory_exists", {S("DIR")}, "1"}, {"directory_create", {S("a/b")}, "1"},
        {"directory_exists", {S("a/b")}, "1"}, {"directory_destroy", {S("a")}, "0"},
        {"file_attributes", {S("b.txt"), R(0)}, "0"},
    });
    EXPECT_EQ(ReadTestFile(Bundle("b.txt")), "bundle");
    EXPECT_EQ(ReadTestFile(Save("sub/copy.txt")), "bundle");
    EXPECT_EQ(ReadTestFile(Save("x.txt")), "<missing>");
    EXPECT_EQ(ReadTestFile(Save("t.txt")), "<missing>");
}

// A file that is there but whose bytes memory refuses is neither a missing file nor the
// bundle's file of its name: each reader gives its failure answer with its line, and writes
// nothing. A reader whose failure answer is a missing file's ends the run instead (a game reads
// it as "no save yet" and writes a new game over the player's): the secure load, the text and
// binary reads, the CSV grid.
TEST_F(FileBuiltins, AFileThatCannotBeHeldIsNeitherMissingNorAnother)
{
    // 20000 bytes lie above the limit of 10000 set for each call. The two big.txt files hold
    // different letters, so the last check would show the bundle's bytes if they had replaced the
    // player's.
    const std::string big(20000, 'a');
    WriteTestFile(Save("big.txt"), big);
    WriteTestFile(Save("big.csv"), std::string(10000, 'x') + "," + std::string(10000, 'y') + "\n");
    WriteTestFile(Bundle("big.txt"), std::string(20000, 'b'));
    WriteTestFile(Bundle("only.txt"), big);
    struct Row {
        const char* name;
        std::vector<ScriptValue> args;
        std::string answer;
        bool ends = false;   // the run ends: a fatal "<name> :: out of memory"
    };
    std::vector<Row> rows;
    rows.push_back({"file_copy", {S("big.txt"), S("copy.txt")}, "-1"});
    rows.push_back({"file_text_open_append", {S("only.txt")}, "-1"});
    rows.push_back({"sprite_add", {S("big.txt"), R(1), R(0), R(0), R(0), R(0)}, "-1"});
    rows.push_back({"background_add", {S("big.txt"), R(0), R(0)}, "-1"});
    rows.push_back({"gamepad_add_hardware_mapping_from_file", {S("big.txt")}, "0"});
    rows.push_back({"ds_map_secure_load", {S("big.txt")}, "-1", true});
    rows.push_back({"file_text_open_read", {S("big.txt")}, "-1", true});
    rows.push_back({"file_bin_open", {S("big.txt"), R(0)}, "-1", true});
    // Mode 2 reports the failure and goes on, while mode 0 on the same file ends the run.
    rows.push_back({"file_bin_open", {S("big.txt"), R(2)}, "-1"});
    rows.push_back({"load_csv", {S("big.csv")}, "-1", true});
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Errors are collected over the whole test, so the list is emptied for each row to hold
        // that row's alone.
        errors().clear();
        MemoryManager::NewFrame();   // a line for each row
        // The limit covers the call alone: the row's arguments exist already, and it is lifted
        // again before the comparisons build their own strings.
        MemoryManager::RefuseAbove(10000);
        testing::internal::CaptureStdout();
        const std::string answer = Run(row.name, std::move(row.args));
        const std::string said = testing::internal::GetCapturedStdout();
        MemoryManager::RefuseAbove(0);
        EXPECT_EQ(answer, row.answer);
        const std::string line = std::string(row.name) + " :: out of memory";
        // A fatal message arrives in the error list, where it has to be the only one; the others
        // print their line and leave the list empty.
        if (row.ends) {
            ASSERT_EQ(errors().size(), 1u);
            EXPECT_EQ(errors()[0], line);
        } else {
            EXPECT_NE(said.find(line + "\n"), std::string::npos) << said;
            // The text after << is built only when the check fails, and then the list has a first
            // entry.
            EXPECT_TRUE(errors().empty()) << errors()[0];
        }
    }
    // A refused read must not leave a partial copy, nor an empty save file that would hide the
    // bundle's only.txt from then on.
    EXPECT_EQ(ReadTestFile(Save("copy.txt")), "<missing>");
    EXPECT_EQ(ReadTestFile(Save("only.txt")), "<missing>");
    EXPECT_EQ(ReadTestFile(Save("big.txt")), big);
}

TEST_F(FileBuiltins, SearchesListBothPlacesOnceInOrder)
{
    // b.txt is written first and a.txt exists in both places, so the expected a, b, c shows that
    // the listing does not follow the order of writing and gives a shared name once.
    WriteTestFile(Save("b.txt"), "");
    WriteTestFile(Save("a.txt"), "");
    WriteTestFile(Bundle("a.txt"), "");
    WriteTestFile(Bundle("c.txt"), "");
    WriteTestFile(Bundle("d.png"), "");
    // Asking for the next name gives an empty string before a search, after its last name however
    // often it is asked, and after the close.
    Check({
        {"file_find_next", {}, "\"\""},
        {"file_find_first", {S("*.TXT"), R(0)}, "\"a.txt\""}, {"file_find_next", {}, "\"b.txt\""},
        {"file_find_next", {}, "\"c.txt\""}, {"file_find_next", {}, "\"\""}, {"file_find_next", {}, "\"\""},
        {"file_find_close", {}, "0"}, {"file_find_next", {}, "\"\""},
        {"file_find_first", {S("*.zip"), R(0)}, "\"\""},
        // ".?" would match ".." of the save area and the bundle.
        {"file_find_first", {S(".?/*"), R(0)}, "\"\""},
    });
}

TEST_F(FileBuiltins, NamesThatLeaveTheSaveAreaAndBundleReachNothing)
{
    const std::string outside = in_.area.root + "/outside.txt";
    WriteTestFile(outside, "secret");
    // From the assets folder ../x is exactly this file, so the answer 0 below is a refusal and not
    // just a file that is missing.
    WriteTestFile(in_.area.exeDir + "/x", "beside");
    WriteTestFile(Save("in.txt"), "in");
    // Every name of the table lands in the area's root or the executable's directory.
    const std::vector<std::string> escapes = {"../x", "a/../../x", "..\\x", outside, "../../outside.txt",
                                              "../../../outside.txt", "/etc/passwd"};
    for (const std::string& name : escapes) {
        SCOPED_TRACE(name);
        // Where a call takes two names, the escaping one is tried on either side, so neither the
        // source nor the target can lead out. The answers are those of a missing file, with no
        // error message.
        Check({
            {"file_exists", {S(name)}, "0"}, {"file_delete", {S(name)}, "0"},
            {"file_rename", {S(name), S("r.txt")}, "0"}, {"file_rename", {S("in.txt"), S(name)}, "0"},
            {"file_copy", {S(name), S("c.txt")}, "-1"}, {"file_copy", {S("in.txt"), S(name)}, "-1"},
            {"directory_exists", {S(name)}, "0"}, {"directory_create", {S(name + "d")}, "0"},
            {"file_find_first", {S(name), R(0)}, "\"\""},
            {"zip_unzip", {S(name), S("z")}, "0"}, {"zip_unzip", {S("in.txt"), S(name)}, "0"},
            {"md5_file", {S(name)}, "\"\""}, {"sha1_file", {S(name)}, "\"\""}, {"load_csv", {S(name)}, "-1"},
            {"file_text_open_read", {S(name)}, "-1"}, {"file_text_open_write", {S(name)}, "-1"},
            {"file_text_open_append", {S(name)}, "-1"}, {"file_bin_open", {S(name), R(0)}, "-1"},
            {"file_bin_open", {S(name), R(1)}, "-1"}, {"file_bin_open", {S(name), R(2)}, "-1"},
        });
        // Opening gives no answer that is looked at here, so the test goes on to write and close:
        // a settings file under a refused name must not appear at the close.
        Run("ini_open", {S(name)});
        EXPECT_EQ(Run("ini_section_exists", {S("")}), "0");
        Run("ini_write_string", {S("s"), S("k"), S("v")});
        Run("ini_close", {});
        Run("file_open_read", {S(name)});
        // The bare 0 is the answer for no open file; a file that had been opened would give a
        // string in quotes.
        EXPECT_EQ(Run("file_read_string", {}), "0");
        Run("file_open_write", {S(name)});
        Run("file_write_string", {S("w")});
        Run("file_open_append", {S(name)});
        Run("file_write_string", {S("w")});
        Run("file_close", {});
    }
    // Checked after all names were tried, since the harm would be in the files: changed contents,
    // a renamed in.txt, or new files under the area's home folder.
    EXPECT_EQ(ReadTestFile(outside), "secret");
    EXPECT_EQ(ReadTestFile(in_.area.exeDir + "/x"), "beside");
    EXPECT_EQ(ReadTestFile(Save("in.txt")), "in");
    EXPECT_EQ(ReadTestFile(Save("r.txt")), "<missing>");
    EXPECT_EQ(ReadTestFile(in_.area.root + "/home/.config/x"), "<missing>");
    EXPECT_EQ(ReadTestFile(in_.area.root + "/home/.config/outside.txt"), "<missing>");
}

TEST_F(FileBuiltins, UnzipKeepsEntriesInsideTheTarget)
{
    const std::string archive = Save("pack.zip");
    // The script uses single quotes throughout because the shell gets it inside double quotes; the
    // line breaks are real ones within that argument. It needs python3 on the path.
    const std::string script = "import zipfile\nwith zipfile.ZipFile('" + archive +
                               "', 'w') as z:\n    z.writestr('../evil', 'bad')\n    z.writestr('ok.txt', 'good')\n";
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\"").c_str()), 0);
    // The answer counts both entries, the one named ../evil as well. The checks then look for that
    // one beside the folder out and a level above the save area.
    EXPECT_EQ(Num("zip_unzip", {S("pack.zip"), S("out")}), 2);
    EXPECT_EQ(ReadTestFile(Save("out/ok.txt")), "good");
    EXPECT_EQ(ReadTestFile(Save("evil")), "<missing>");
    EXPECT_EQ(ReadTestFile(in_.area.savePrefix + "../evil"), "<missing>");
    EXPECT_EQ(Num("zip_unzip", {S("none.zip"), S("out")}), 0);
}

TEST_F(FileBuiltins, IniFilesKeepSettingsInTheCNotation)
{
    // German notation writes a decimal comma, so a number formatted by the process locale would be
    // stored as 1,5 and could not be read on another machine.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Run("ini_open", {S("Settings.ini")});
    Run("ini_write_real", {S("s"), S("k"), R(1.5)});
    // A default for a string may be a number: 5 comes back as "5" and 2.5 with two decimals. The
    // close returns the text that is also written to the file.
    Check({
        {"ini_read_real", {S("s"), S("k"), R(0)}, "1.5"}, {"ini_read_real", {S("s"), S("no"), R(7)}, "7"},
        {"ini_read_string", {S("s"), S("no"), R(5)}, "\"5\""}, {"ini_read_string", {S("s"), S("no"), R(2.5)}, "\"2.50\""},
        {"ini_key_exists", {S("s"), S("k")}, "1"}, {"ini_section_exists", {S("t")}, "0"},
        {"ini_close", {}, "\"[s]\r\nk=\"1.500000\"\r\n\""},
    });
    // The locale holds for the whole process, so it is put back before other tests format numbers.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(ReadTestFile(Save("settings.ini")), "[s]\r\nk=\"1.500000\"\r\n");

    // There is no file behind this one, so the close only returns the text. Deleting a section
    // that does not exist is no error.
    Run("ini_open_from_string", {S("[a]\nx=1.5abc\ny=2\n")});
    Run("ini_key_delete", {S("a"), S("y")});
    Run("ini_section_delete", {S("none")});
    // A real is read as far as it makes a number, 1.5 from 1.5abc, while the stored text stays
    // whole. After the close a read gives its default together with the error, and a second close
    // gives an empty string.
    Check({
        {"ini_read_real", {S("a"), S("x"), R(0)}, "1.5"}, {"ini_close", {}, "\"[a]\r\nx=\"1.5abc\"\r\n\""},
        {"ini_close", {}, "\"\""},
        {"ini_read_real", {S("a"), S("x"), R(7)}, "7", "Trying to read from undefined INI file"},
        {"ini_write_string", {S("a"), S("x"), S("v")}, "0", "Trying to read from undefined INI file"},
        {"ini_section_delete", {S("a")}, "0", "Trying to change undefined INI file"},
    });
}

TEST_F(FileBuiltins, CsvFilesBecomeGrids)
{
    // The quoted field holds a comma, which does not part it, and doubled quotes, each pair
    // standing for one: its value is a,"b". The last row has no line end and still counts.
    WriteTestFile(Save("t.csv"), "1,\"a,\"\"b\"\"\"\r\nx,y");
    const double grid = Num("load_csv", {S("t.csv")});
    ASSERT_GE(grid, 0);
    // Cells are asked for by column and then row, so 1, 0 is the second field of the first line.
    Check({
        {"ds_grid_width", {R(grid)}, "2"}, {"ds_grid_height", {R(grid)}, "2"},
        {"ds_grid_get", {R(grid), R(1), R(0)}, "\"a,\"b\"\""}, {"ds_grid_get", {R(grid), R(1), R(1)}, "\"y\""},
        {"load_csv", {S("missing.csv")}, "-1"},
        {"load_csv", {R(1)}, "-1", "load_csv - parameter should be a filename"},
    });
}

TEST_F(FileBuiltins, FileNamesTakenApart)
{
    WriteTestFile(Bundle("here.txt"), "");
    // With an extension present the new one replaces it from the dot on, just as given, so png
    // makes namepng; without one a missing dot is added. The last dot is looked for in the whole
    // path, so d.x/name is cut to d. A bare name has a path only if its file is found, here in
    // assets.
    Check({
        {"filename_change_ext", {S("dir/name.txt"), S(".png")}, "\"dir/name.png\""},
        {"filename_change_ext", {S("dir/name.txt"), S("png")}, "\"dir/namepng\""},
        {"filename_change_ext", {S("dir/name"), S("png")}, "\"dir/name.png\""},
        {"filename_change_ext", {S("dir/name"), S(".png")}, "\"dir/name.png\""},
        {"filename_change_ext", {S("d.x/name"), S("")}, "\"d\""},
        {"filename_path", {S("a/b/c.txt")}, "\"a/b/\""}, {"filename_dir", {S("a/b/c.txt")}, "\"a/b\""},
        {"filename_name", {S("a\\b/c.txt")}, "\"c.txt\""}, {"filename_ext", {S("a/b/c.txt")}, "\".txt\""},
        {"filename_drive", {S("a/b/c.txt")}, "\"a/b/c.txt\""}, {"filename_ext", {S("abc")}, "\"\""},
        {"filename_path", {S("here.txt")}, "\"assets/\""}, {"filename_path", {S("nowhere.txt")}, "\"\""},
        {"filename_dir", {S("c.txt")}, "\"\""},
        {"parameter_string", {R(-1)}, "\"\""}, {"execute_program", {S("ls"), S(""), R(0)}, "-1"},
        {"execute_shell", {S("ls"), S("")}, "-1"},
    });
    // The count is also the last index or one past it, and the answer has to be empty there, as it
    // is for -1.
    EXPECT_EQ(Run("parameter_string", {R(Num("parameter_count", {}))}), "\"\"");
    setenv("RT_FILES_TEST", "v", 1);
    EXPECT_EQ(Run("environment_get_variable", {S("RT_FILES_TEST")}), "\"v\"");
    EXPECT_EQ(Run("environment_get_variable", {S("RT_FILES_UNSET")}), "\"\"");
}

TEST_F(FileBuiltins, DigestsAndBase64)
{
    // both.txt differs between the two places, and its digest below equals that of bundle.txt,
    // which holds abc: the save area is looked at first.
    WriteTestFile(Save("both.txt"), "abc");
    WriteTestFile(Bundle("both.txt"), "other");
    WriteTestFile(Bundle("bundle.txt"), "abc");
    Check({
        {"md5_string_utf8", {S("")}, "\"d41d8cd98f00b204e9800998ecf8427e\""},
        {"md5_string_utf8", {S("message digest")}, "\"f96b697d7cb7938d525a2f31aaf161d0\""},
        {"sha1_string_utf8", {S("")}, "\"da39a3ee5e6b4b0d3255bfef95601890afd80709\""},
        {"sha1_string_utf8", {S("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")},
         "\"84983e441c3bd26ebaae4aa1f95129e5e54670f1\""},
        // MD5 of 61 00, and of the two bytes E9 00 for one two-byte character.
        {"md5_string_unicode", {S("a")}, "\"4144e195f46de78a3623da7364d04f11\""},
        {"md5_string_unicode", {S("\xC3\xA9")}, "\"ed71e8ffd3d8c47c1a2e22c53cd384aa\""},
        {"sha1_string_unicode", {S("a")}, "\"0a04b971b03da607ce6c455184037b660ca89f78\""},
        // U+1F600 is its surrogate pair, 3D D8 00 DE.
        {"md5_string_unicode", {S("\xF0\x9F\x98\x80")}, "\"713b431f5caa0d142bea157989c96852\""},
        {"md5_file", {S("both.txt")}, "\"900150983cd24fb0d6963f7d28e17f72\""},
        {"md5_file", {S("bundle.txt")}, "\"900150983cd24fb0d6963f7d28e17f72\""},
        {"sha1_file", {S("both.txt")}, "\"a9993e364706816aba3e25717850c26c9cd0d89d\""},
        {"md5_file", {S("none.txt")}, "\"\""},
        {"base64_encode", {S("")}, "\"\""}, {"base64_encode", {S("f")}, "\"Zg==\""},
        {"base64_encode", {S("fo")}, "\"Zm8=\""}, {"base64_encode", {S("foo")}, "\"Zm9v\""},
        {"base64_encode", {S("foobar")}, "\"Zm9vYmFy\""},
        {"base64_decode", {S("Zm9vYg==")}, "\"foob\""}, {"base64_decode", {S("Zm9vYmE=")}, "\"fooba\""},
        {"base64_decode", {S("Zm9v")}, "\"foo\""}, {"base64_decode", {S("YQBi")}, "\"a\""},
    });
}

}  // namespace
