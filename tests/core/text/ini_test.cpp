// INI files: the lenient parser, lookups and changes, the written form, and that what is
// written reads back as the same sections and keys; files go through a temporary HOME.
#include "core/text/ini.h"
#include "core/memory/memory.h"
#include "core/stream_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

// Sections in list order with their keys: "[b]x=1,y=2|[a]...".
std::string Dump(const IniFile& ini)
{
    std::string out;
    for (const IniSection* s = ini.GetFirstSection(); s; s = s->next) {
        if (!out.empty()) out += "|";
        out += "[" + std::string(s->name) + "]";
        for (const IniKey* k = s->firstKey; k; k = k->next)
            out += std::string(k == s->firstKey ? "" : ",") + k->name + "=" + k->value;
    }
    return out;
}

std::string Parsed(const std::string& text)
{
    IniFile ini;
    ini.LoadFromString(text.c_str());
    return Dump(ini);
}

std::string FlushText(IniFile& ini)
{
    char* text = ini.Flush();
    std::string out = text ? text : "<null>";
    MemoryManager::Free(text);
    return out;
}

} // namespace

TEST(Ini, ParsesLeniently)
{
    struct Case { const char* name; std::string text; std::string dump; };
    const Case cases[] = {
        {"sections and keys come newest first",
         "[a]\r\nx=1\r\ny = 2 ; note\r\n[b]\r\nx='q r' tail\r\n", "[b]x=q r|[a]y=2,x=1"},
        {"a key whose value is on no line is dropped", "[s]\nx=\ny=5", "[s]y=5"},
        {"a key at the very end has the empty value", "[s]\ny=5\nx=", "[s]x=,y=5"},
        {"blanks at the very end", "[s]\nx=  ", "[s]x="},
        {"byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "[s]k=v"},
        {"CR line ends", "[s]\rk=v\rj=w", "[s]j=w,k=v"},
        {"LF line ends", "[s]\nk=v\nj=w\n", "[s]j=w,k=v"},
        {"comments", "; top\n# top\n[s] ; c\n; c\nk = v # c\n", "[s]k=v"},
        {"double quotes keep ; and blanks", "[s]\na=\" x;y \" rest\n", "[s]a= x;y "},
        {"single quotes", "[s]\nb='say \"hi\"'\n", "[s]b=say \"hi\""},
        {"an open quote runs to the line end", "[s]\nc=\"open\nd=  spaced value  \n",
         "[s]d=spaced value,c=open"},
        {"trailing blanks, ; and # leave the key name", "[s]\nkey ;#=v\n", "[s]key=v"},
        {"duplicates are all kept", "[s]\nk=1\nk=2\n[s]\nj=3\n", "[s]j=3|[s]k=2,k=1"},
        {"a line without = is ignored", "[s]\ngarbage\n[t]\nk=v\n", "[t]k=v|[s]"},
        {"an unterminated header ends parsing", "[s]\nk=v\n[broken\nx=1\n", "[s]k=v"},
        {"keys before any section are skipped", "k=v\n[s]\n", "[s]"},
        {"empty text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parsed(c.text), c.dump);
    }
}

TEST(Ini, LookupsTakeTheFirstMatchAndCompareExactly)
{
    IniFile ini;
    ini.LoadFromString("[A]\nk=upper\n[s]\nk=1\nk=2\nn= 42abc\nm=-7\nbig=99999999999\nx=x\n[s]\nj=3\n");
    EXPECT_EQ(ini.GetSection("a"), nullptr);
    EXPECT_STREQ(ini.ReadString("A", "k", "def"), "upper");
    // The later section of a name hides the earlier one; the later key likewise.
    EXPECT_STREQ(ini.ReadString("s", "j", "def"), "3");
    EXPECT_STREQ(ini.ReadString("s", "k", "def"), "def");
    ini.DeleteSection("s");
    EXPECT_STREQ(ini.ReadString("s", "k", "def"), "2");

    struct Case { const char* key; int value; };
    const Case cases[] = {{"n", 42}, {"m", -7}, {"big", INT_MAX}, {"x", 0}, {"missing", 5}};
    for (const Case& c : cases) EXPECT_EQ(ini.ReadInt("s", c.key, 5), c.value) << c.key;
}

TEST(Ini, WritesAndDeletes)
{
    IniFile ini;
    EXPECT_EQ(ini.WriteString("s", nullptr, "v"), 0);
    EXPECT_EQ(ini.WriteString(nullptr, "k", "v"), 0);
    EXPECT_TRUE(ini.IsChanged());

    ini.Clear();
    EXPECT_FALSE(ini.IsChanged());
    EXPECT_EQ(ini.WriteString("s", "a", "1"), 1);
    EXPECT_EQ(ini.WriteString("s", "b", nullptr), 1);
    EXPECT_EQ(ini.WriteString("t", "a", "x"), 1);
    EXPECT_EQ(ini.WriteString("s", "a", "2"), 1);
    EXPECT_EQ(Dump(ini), "[t]a=x|[s]b=,a=2");
    EXPECT_EQ(ini.WriteString("SYSTEM_COMMAND", "anything", "v"), 1);
    EXPECT_EQ(ini.GetSection("SYSTEM_COMMAND"), nullptr);

    EXPECT_EQ(ini.DeleteKey("s", "zz"), 0);
    EXPECT_EQ(ini.DeleteKey("s", "a"), 1);
    EXPECT_EQ(ini.DeleteSection("zz"), 0);
    EXPECT_EQ(ini.DeleteSection("t"), 1);
    EXPECT_EQ(Dump(ini), "[s]b=");
}

TEST(Ini, WrittenFormReversesTheReadOrder)
{
    IniFile ini;
    ini.LoadFromString("[a]\nx=1\ny = 2 ; note\n[b]\nx='q r' tail\n");
    EXPECT_EQ(FlushText(ini), "[b]\r\nx=\"q r\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
    EXPECT_FALSE(ini.IsChanged());   // nothing was written or deleted
}

TEST(Ini, WrittenValuesReadBackWithoutInjectingEntries)
{
    struct Case { const char* name; std::string value; std::string line; std::string readBack; };
    const Case cases[] = {
        {"plain", "v 1;#", "k=\"v 1;#\"", "v 1;#"},
        {"double quote: single quotes", "say \"hi\"", "k='say \"hi\"'", "say \"hi\""},
        {"both quotes: cut at the first double quote", "it's \"x\"", "k=\"it's \"x\"\"", "it's "},
        {"line breaks become spaces", "a\r\n[evil]\r\nz=1\nb\rc", "k=\"a [evil] z=1 b c\"",
         "a [evil] z=1 b c"},
        {"leading and trailing blanks", "  v  ", "k=\"  v  \"", "  v  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        ini.WriteString("s", "k", c.value.c_str());
        const std::string text = FlushText(ini);
        EXPECT_EQ(text, "[s]\r\n" + c.line + "\r\n");
        IniFile back;
        back.LoadFromString(text.c_str());
        EXPECT_EQ(Dump(back), "[s]k=" + c.readBack);
    }

    // A key name with a line break cannot start a section either.
    IniFile ini;
    ini.WriteString("s", "k\n[evil]", "v");
    IniFile back;
    back.LoadFromString(FlushText(ini).c_str());
    EXPECT_EQ(Dump(back), "[s]k [evil]=v");
}

TEST(Ini, DuplicatesKeepTheirValuesThroughAWriteBack)
{
    const char* texts[] = {"[s]\r\nk=1\r\nk=2\r\n", "[s]\nk=1\n[s]\nk=2\n", "[s]\nk=1\n[t]\nx=y\n[s]\nk=2\nj=3\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        IniFile ini;
        ini.LoadFromString(text);
        ASSERT_STREQ(ini.ReadString("s", "k", "?"), "2");
        IniFile back;
        back.LoadFromString(FlushText(ini).c_str());
        EXPECT_STREQ(back.ReadString("s", "k", "?"), "2");
        // A second round trip gives the same answers.
        IniFile again;
        again.LoadFromString(FlushText(back).c_str());
        EXPECT_STREQ(again.ReadString("s", "k", "?"), "2");
    }
}

TEST(Ini, FilesAreReadAndWrittenWhenChanged)
{
    TempHome home;
    const std::string path = home.File("saves/slot1/options.ini");

    IniFile missing(path.c_str(), false);
    EXPECT_EQ(missing.GetFirstSection(), nullptr);
    missing.WriteString("video", "fullscreen", "1");
    EXPECT_EQ(FlushText(missing), "[video]\r\nfullscreen=\"1\"\r\n");
    EXPECT_FALSE(missing.IsChanged());
    EXPECT_EQ(ReadFileBytes(path), "[video]\r\nfullscreen=\"1\"\r\n");

    // An unchanged file is not written again.
    IniFile loaded(path.c_str(), true);
    EXPECT_STREQ(loaded.ReadString("video", "fullscreen", "0"), "1");
    std::remove(path.c_str());
    FlushText(loaded);
    EXPECT_FALSE(ReadFileBytes(path).size());
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);

    // The flush command writes at once and stores nothing.
    loaded.WriteString("audio", "volume", "0.5");
    EXPECT_EQ(loaded.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"), 1);
    EXPECT_FALSE(loaded.IsChanged());
    EXPECT_EQ(ReadFileBytes(path), "[audio]\r\nvolume=\"0.5\"\r\n[video]\r\nfullscreen=\"1\"\r\n");

    // A file that cannot be written stays marked as changed.
    WriteFileBytes(home.File("blocker"), "x");
    IniFile blocked(home.File("blocker/sub.ini").c_str(), false);
    blocked.WriteString("s", "k", "v");
    testing::internal::CaptureStdout();
    EXPECT_EQ(FlushText(blocked), "[s]\r\nk=\"v\"\r\n");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(blocked.IsChanged());
}

namespace {

// One step of a run over an INI: r read (the value, "-" when missing), w write, k DeleteKey and
// s DeleteSection ("1" or "0"), f Flush (the text).
struct IniStep { char op; const char* section; const char* key; const char* value; const char* expected; };

// Test refusals reach the runner's threads only; this one is marked once.
struct RefusalScope {
    explicit RefusalScope(size_t above)
    {
        MemoryManager::MarkThread(false);
        MemoryManager::RefuseAbove(above);
    }
    ~RefusalScope() { MemoryManager::RefuseAbove(0); }
};

// Runs the step with blocks above refuseAbove bytes refused (0: none), the answer made after.
std::string Apply(IniFile& ini, const IniStep& step, size_t refuseAbove)
{
    const char* read = nullptr;
    char* text = nullptr;
    int done = 0;
    {
        RefusalScope refusal(refuseAbove);
        switch (step.op) {
        case 'r': read = ini.ReadString(step.section, step.key, "-"); break;
        case 'w': done = ini.WriteString(step.section, step.key, step.value); break;
        case 'k': done = ini.DeleteKey(step.section, step.key); break;
        case 's': done = ini.DeleteSection(step.section); break;
        default: text = ini.Flush(); break;
        }
    }
    const std::string answer = read ? read : text ? text : std::to_string(done);
    MemoryManager::Free(text);
    return answer;
}

} // namespace

// A name found twice answers its first list entry; once that entry is deleted the other one is
// found, written and flushed, and the text is the one the lists alone give. The same holds where
// the index's table is refused from the start (every list is walked) and where it is refused
// when it would grow (an index dropped while its list goes on): the last case's lists hold more
// names than a first table does. The texts stay small, so that only index tables are refused.
TEST(Ini, DuplicateNamesAnswerTheirFirstEntryThroughDeletesWithOrWithoutAnIndex)
{
    struct Case { const char* name; const char* text; std::vector<IniStep> steps; };
    const Case cases[] = {
        {"a key named twice", "[s]\nk=1\nj=0\nk=2\n", {
            {'r', "s", "k", nullptr, "2"},
            {'f', nullptr, nullptr, nullptr, "[s]\r\nk=\"2\"\r\nj=\"0\"\r\n"},
            {'k', "s", "k", nullptr, "1"},
            {'r', "s", "k", nullptr, "1"},
            {'w', "s", "k", "3", "1"},
            {'r', "s", "k", nullptr, "3"},
            {'f', nullptr, nullptr, nullptr, "[s]\r\nj=\"0\"\r\nk=\"3\"\r\n"},
            {'k', "s", "k", nullptr, "1"},
            {'r', "s", "k", nullptr, "-"},
            {'k', "s", "k", nullptr, "0"},
            {'w', "s", "k", "4", "1"},
            {'f', nullptr, nullptr, nullptr, "[s]\r\nk=\"4\"\r\nj=\"0\"\r\n"},
        }},
        {"a section named twice", "[s]\nk=1\n[t]\nx=y\n[s]\nk=2\nj=3\n", {
            {'r', "s", "k", nullptr, "2"},
            {'r', "s", "j", nullptr, "3"},
            {'f', nullptr, nullptr, nullptr, "[s]\r\nj=\"3\"\r\nk=\"2\"\r\n[t]\r\nx=\"y\"\r\n"},
            {'s', "s", nullptr, nullptr, "1"},
            {'r', "s", "k", nullptr, "1"},
            {'r', "s", "j", nullptr, "-"},
            {'w', "s", "k", "3", "1"},
            {'w', "s", "n", "4", "1"},
            {'f', nullptr, nullptr, nullptr, "[t]\r\nx=\"y\"\r\n[s]\r\nn=\"4\"\r\nk=\"3\"\r\n"},
            {'s', "s", nullptr, nullptr, "1"},
            {'r', "s", "k", nullptr, "-"},
            {'s', "s", nullptr, nullptr, "0"},
            {'w', "s", "k", "5", "1"},
            {'f', nullptr, nullptr, nullptr, "[s]\r\nk=\"5\"\r\n[t]\r\nx=\"y\"\r\n"},
        }},
        {"ten sections, nine keys in one, a section named twice",
         "[0]\na=0\n[1]\na=1\n[2]\na=2\n[3]\na=3\n[4]\na=4\n"
         "[5]\na=5\nb=5\nc=5\nd=5\ne=5\nf=5\ng=5\nh=5\ni=5\n"
         "[6]\na=6\n[7]\na=7\n[8]\na=8\n[3]\na=L\n", {
            {'r', "3", "a", nullptr, "L"},
            {'r', "5", "i", nullptr, "5"},
            {'r', "5", "a", nullptr, "5"},
            {'r', "8", "a", nullptr, "8"},
            {'s', "3", nullptr, nullptr, "1"},
            {'r', "3", "a", nullptr, "3"},
            {'k', "5", "e", nullptr, "1"},
            {'r', "5", "e", nullptr, "-"},
            {'w', "5", "e", "x", "1"},
            {'r', "5", "e", nullptr, "x"},
            {'s', "0", nullptr, nullptr, "1"},
            {'s', "0", nullptr, nullptr, "0"},
            {'k', "8", "a", nullptr, "1"},
            {'f', nullptr, nullptr, nullptr,
             "[8]\r\n[7]\r\na=\"7\"\r\n[6]\r\na=\"6\"\r\n[5]\r\ne=\"x\"\r\ni=\"5\"\r\nh=\"5\"\r\ng=\"5\"\r\n"
             "f=\"5\"\r\nd=\"5\"\r\nc=\"5\"\r\nb=\"5\"\r\na=\"5\"\r\n[4]\r\na=\"4\"\r\n[3]\r\na=\"3\"\r\n"
             "[2]\r\na=\"2\"\r\n[1]\r\na=\"1\"\r\n"},
        }},
    };
    // An index's first table holds 8 names in 192 bytes and its second 16 in 384: refusing
    // blocks above 191 bytes leaves every list without an index; above 383, a list's index is
    // made, cannot grow, and is dropped when its ninth name comes.
    for (const size_t refuseAbove : {size_t(0), size_t(191), size_t(383)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", refused above " + std::to_string(refuseAbove));
            IniFile ini;
            {
                RefusalScope refusal(refuseAbove);
                ini.LoadFromString(c.text);
            }
            for (size_t i = 0; i < c.steps.size(); ++i)
                EXPECT_EQ(Apply(ini, c.steps[i], refuseAbove), c.steps[i].expected) << "step " << i;
        }
    }
}
