// Mapping lines: the parser's fields, platforms, repeats and bad values, whole texts with
// comments and line-end runs, the lookup by identity and the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/input/gamepad_mapping.h"

namespace {

// A line is the identity in hex, a name, then control:value fields. In the values, b is a button,
// a an axis, and h0.4 is hat 0 with mask 4. The comma at the end adds no field.
const char kX360[] =
    "030000005e0400008e02000014010000,X360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Linux,";

// These are the hex digits of kX360 taken in pairs in text order, without swapping bytes: "5e04"
// becomes 0x5e, 0x04.
const uint8_t kX360Guid[16] = {0x03, 0, 0, 0, 0x5e, 0x04, 0, 0, 0x8e, 0x02, 0, 0, 0x14, 0x01, 0, 0};

// The mappings live in one list shared by the whole process. Clearing it on both sides keeps a
// line parsed in one test from being found in another.
class GamepadMapping : public testing::Test {
protected:
    void SetUp() override { GamepadMapping_Clear(); }
    void TearDown() override { GamepadMapping_Clear(); }
};

// Turns an entry back into the notation of the mapping line so that tables can compare text. An
// unmapped entry gives "-" only when both index and mask are -1; a half-reset one gives "?" and
// fails the comparison.
std::string Entry(const GamepadMappingEntry& e)
{
    switch (e.kind) {
    case kEntryAxis: return "a" + std::to_string(e.index);
    case kEntryButton: return "b" + std::to_string(e.index);
    case kEntryHat: return "h" + std::to_string(e.index) + "." + std::to_string(e.hatMask);
    default: return e.index == -1 && e.hatMask == -1 ? "-" : "?";
    }
}

TEST_F(GamepadMapping, TheShippedLineReadsEveryControl)
{
    CGamepadMapping* m = GamepadMapping_Parse(kX360);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->guid, "030000005e0400008e02000014010000");
    EXPECT_EQ(m->name, "X360 Controller");
    EXPECT_EQ(m->platform, 6);
    // The order is that of the control numbers, not of the fields in the line: the triggers sit at
    // 6 and 7, and back comes last at 20. A change to the control numbering has to be repeated
    // here.
    const char* expected[kPadControlCount] = {"b0", "b1", "b2", "b3", "b4", "b5", "a2", "a5", "b8", "b7", "b9",
                                              "b10", "h0.1", "h0.4", "h0.8", "h0.2", "a0", "a1", "a3", "a4", "b6"};
    for (int c = 0; c < kPadControlCount; ++c)
        EXPECT_EQ(Entry(m->entries[c]), expected[c]) << kGamepadControlNames[c];
    // The lookup returns the very object that the parser returned, so the pointers can be
    // compared.
    EXPECT_EQ(GamepadMapping_Find(kX360Guid), m);
}

TEST_F(GamepadMapping, FieldsByTable)
{
    // In the platform column, 6 is Linux and 1 is Mac OS X, 0 is a name that is not known, and -1
    // means the line had no platform field.
    struct Case {
        const char* line;
        int control;
        const char* entry;
        int platform;
    } cases[] = {
        {"g,n,dpdown:h0.0,dpdown:h0.4", kPadDpDown, "h0.4", -1},   // the last repeat wins
        {"g,n,A:b3,platform:LINUX", kPadA, "b3", 6},                // keys and platform in any case
        {"g,n,a:b3,platform:mac os x", kPadA, "b3", 1},
        {"g,n,a:b3,platform:Amiga", kPadA, "b3", 0},
        {"g,n,a:b3,a:", kPadA, "-", -1},                            // empty value unmaps
        {"g,n,a:+a1", kPadA, "-", -1},                              // bad values stay unmapped
        {"g,n,a:a2~", kPadA, "-", -1},
        {"g,n,a:b", kPadA, "-", -1},
        {"g,n,a:x4", kPadA, "-", -1},
        {"g,n,a:h0", kPadA, "-", -1},
        {"g,n,a:h0.", kPadA, "-", -1},
        {"g,n,a:b99999999999", kPadA, "-", -1},
        {"g,n,a:b1,stop,b:b2", kPadB, "-", -1},                     // a field without ':' ends the line
        {"g,n,a:b1,stop,b:b2", kPadA, "b1", -1},
        {"g,n,unknown:b4,b:b2", kPadB, "b2", -1},
    };
    for (const Case& c : cases) {
        GamepadMapping_Clear();
        CGamepadMapping* m = GamepadMapping_Parse(c.line);
        ASSERT_NE(m, nullptr) << c.line;
        EXPECT_EQ(Entry(m->entries[c.control]), c.entry) << c.line;
        EXPECT_EQ(m->platform, c.platform) << c.line;
    }
    // A guid and a name with no field after them make no mapping, so the parser returns null.
    EXPECT_EQ(GamepadMapping_Parse("guid,name only"), nullptr);
    EXPECT_EQ(GamepadMapping_Parse(""), nullptr);
}

TEST_F(GamepadMapping, TextsSkipCommentsAndLineEndRunsAndCountSuccesses)
{
    // Two lines count: the X360 line and "x,y,a:b1". The comment, the empty lines and "bad line"
    // add nothing, and a refused line does not stop those after it.
    const std::string text = std::string("# comment\r\n\r\n") + kX360 + "\r\r\nbad line\n\nx,y,a:b1\n";
    EXPECT_EQ(GamepadMapping_ParseText(text.data(), text.size()), 2);
    // New mappings go to the front of the list, so the last line taken is its head.
    EXPECT_EQ(GamepadMapping_Head()->guid, "x");
    EXPECT_NE(GamepadMapping_Find(kX360Guid), nullptr);
    // Fixed length: what follows the length is not read.
    GamepadMapping_Clear();
    // The first 20 characters end inside the guid, before any comma, so no mapping can come of
    // them.
    EXPECT_EQ(GamepadMapping_ParseText(kX360, 20), 0);
}

TEST_F(GamepadMapping, LookupTakesTheNewestLinuxLineInAnyCase)
{
    // The capital E in the guid must not matter, since the lookup starts from raw bytes that have
    // no letter case.
    GamepadMapping_Parse("030000005E0400008E02000014010000,Upper,a:b1,platform:Linux");
    EXPECT_STREQ(GamepadMapping_Find(kX360Guid)->name.c_str(), "Upper");
    GamepadMapping_Parse("030000005e0400008e02000014010000,Later,a:b2,platform:linux");
    EXPECT_STREQ(GamepadMapping_Find(kX360Guid)->name.c_str(), "Later");
    // Without "platform:Linux" a line is kept but never found.
    GamepadMapping_Parse("030000005e0400008e02000014010000,None,a:b3");
    // Both of these lines are newer than "Later" with the same guid, yet they must not hide it:
    // the search passes over them to the newest Linux line.
    GamepadMapping_Parse("030000005e0400008e02000014010000,Windows,a:b3,platform:Windows");
    EXPECT_STREQ(GamepadMapping_Find(kX360Guid)->name.c_str(), "Later");
}

TEST_F(GamepadMapping, TheWriterListsNewestFirstWithPlatformNames)
{
    EXPECT_EQ(GamepadMapping_WriteAll(), "");
    GamepadMapping_Parse("g1,First,platform:Linux,back:b6,a:b0,dpup:h0.1,leftx:a0");
    GamepadMapping_Parse("g2,Second,b:b1");
    GamepadMapping_Parse("g3,Third,platform:Mac OS X");
    // Each line puts the platform first and then the controls in number order, so the "back" that
    // led the input of g1 comes out last. A line without a platform, like g2, is written as
    // Windows.
    EXPECT_EQ(GamepadMapping_WriteAll(),
              "g3,Third,platform:Mac OS X,\n"
              "g2,Second,platform:Windows,b:b1,\n"
              "g1,First,platform:linux,a:b0,dpup:h0.1,leftx:a0,back:b6,\n");
    // Written text reads back to the same lines.
    const std::string written = GamepadMapping_WriteAll();
    GamepadMapping_Clear();
    EXPECT_EQ(GamepadMapping_ParseText(written.data(), written.size()), 3);
    const std::string again = GamepadMapping_WriteAll();
    // Written text is newest first, so reading it back makes g1 the newest and reverses the list.
    // The second text therefore differs from the first as a whole, and only a single line is
    // looked for.
    EXPECT_NE(again.find("g1,First,platform:linux,a:b0,dpup:h0.1,leftx:a0,back:b6,\n"), std::string::npos);
}

// The shipped texts: every row is taken (none refused), and all are Linux rows, which the
// lookup on this platform can find.
TEST_F(GamepadMapping, EveryShippedRowIsTaken)
{
    // Rows are counted here without the parser, as non-empty lines that do not start with '#', so
    // that a row the parser refuses shows up as a difference.
    size_t rows = 0;
    for (const char* text : {kGamepadBuiltinMappings, kGamepadDatabase}) {
        const std::string all(text);
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos)
                end = all.size();
            if (end > at && all[at] != '#')
                ++rows;
            // If the last row has no line end, end is the text size and this step moves past it,
            // which ends the loop.
            at = end + 1;
        }
    }
    // This fixed count has to be updated whenever rows are added to or removed from the shipped
    // texts.
    EXPECT_EQ(rows, 735u);
    const size_t taken = size_t(GamepadMapping_AddShipped());
    EXPECT_EQ(rows - taken, 0u) << "rows refused";
    EXPECT_NE(GamepadMapping_Find(kX360Guid), nullptr);
    // The fixture emptied the list beforehand, so this walk meets only shipped rows.
    for (const CGamepadMapping* m = GamepadMapping_Head(); m; m = m->next)
        EXPECT_EQ(m->platform, 6) << m->guid;
}

}  // namespace
