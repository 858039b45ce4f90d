// The BGND reader over builder-made games: the record of each layout (five words, six words,
// six words and a tile set), backgrounds without an image, and the spoiled records it refuses.
#include <gtest/gtest.h>

#include <string>

#include "assets/background.h"
#include "assets/background_table.h"
#include "render/draw/texture_page_entry.h"
#include "world/loader_support.h"

namespace {

// Builds small games with three backgrounds, loads their BGND chunk and checks the table that
// comes out, then spoils one word at a time and expects the load to be refused. Game writes the
// build script, Record finds a background's record in the built image, and Refusal gives the
// reason, empty when the load succeeded. Both tests run several games in one body, so they call
// TearDown and SetUp themselves between passes.
std::string Game(int major)
{
    return "name bgs\nmajor " + std::to_string(major) + "\ntexture_page " TEST_GAMES_DIR
           "/images/quad.png\ntexture_entry e 0 0 0 8 8 frame 10 12\n"
           "background bg_a e transparent preload\n"
           "background bg_none none smooth\n"
           "background bg_tiles e tiles 4 4 1 2 2 3 2 5000000000 frames 0 1 2 3 4 5\n";
}

class BackgroundChunkTest : public LoaderTest {
public:
    void TearDown() override
    {
        Background_Free();
        LoaderTest::TearDown();
    }
    // File offset of background i's record.
    uint32_t Record(uint32_t i) { return Word(Chunk("BGND").payload + 4 + 4 * i); }
};

TEST_F(BackgroundChunkTest, EachLayoutReadsItsRecord)
{
    for (int major : {1, 2}) {
        SCOPED_TRACE(major);
        Build(Game(major));
        // The records of backgrounds 0 and 1 follow one another, so the difference of their
        // offsets is the size of one.
        EXPECT_EQ(Record(1) - Record(0), major == 1 ? 20u : 24u) << "five words, or six in version 2";
        ASSERT_EQ(Refusal(), "");
        ASSERT_EQ(Background_Number(), 3);
        const CBackground* a = Background_Data(0);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(Background_Name(0), "bg_a");
        EXPECT_EQ(a->width, 10) << "the entry's frame size";
        EXPECT_EQ(a->height, 12);
        EXPECT_TRUE(a->transparent);
        EXPECT_FALSE(a->smooth);
        EXPECT_TRUE(a->preload);
        ASSERT_NE(a->entry, nullptr);
        EXPECT_FALSE(a->ownsEntry);
        EXPECT_EQ(a->tileCount, 0);

        const CBackground* none = Background_Data(1);
        EXPECT_EQ(none->entry, nullptr);
        EXPECT_EQ(none->width, 0);
        EXPECT_TRUE(none->smooth);

        const CBackground* t = Background_Data(2);
        if (major == 1) {
            EXPECT_EQ(t->tileCount, 0) << "older games carry no tile set";
        } else {
            EXPECT_EQ(t->tileWidth, 4);
            EXPECT_EQ(t->tileBorderX, 1);
            EXPECT_EQ(t->tileBorderY, 2);
            EXPECT_EQ(t->tileColumns, 2);
            EXPECT_EQ(t->framesPerTile, 3);
            EXPECT_EQ(t->tileCount, 2);
            // Too large for 32 bits, so a reader that cut the frame time to one word would fail
            // here.
            EXPECT_EQ(t->frameTime, 5000000000);
            ASSERT_NE(t->tileFrames, nullptr);
            // Indexed in bytes: 2 tiles of 3 frames make six entries of four bytes, and the last
            // begins at byte 20.
            EXPECT_EQ(t->tileFrames[4 * 5], 5) << "the last of tile count x frames per tile, in place";
        }
        EXPECT_EQ(Background_Find("bg_tiles"), 2);
        EXPECT_EQ(Background_Find("BG_TILES"), -1);
        // The test framework tears down once more at the end, so each TearDown here needs the
        // SetUp after it.
        TearDown();
        SetUp();
    }
}

TEST_F(BackgroundChunkTest, SpoiledRecordsAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        uint32_t background;   // whose record is spoiled (~0u: the chunk's count)
        // ~0u spoils the slot in the chunk's list that holds the record's offset, not a word of
        // the record.
        uint32_t at;           // word offset in the record
        uint32_t value;
        const char* reason;    // the start of the refusal
    };
    // The values are chosen for the check they should trip: those with the top bit set are
    // negative as signed words, and 0x10000000 frames per tile times the 2 tiles gives the
    // 536870912 in the message.
    const Case cases[] = {
        {"a name outside the file", 0, 0, 0x7FFFFFF0u, "background 0's name points at offset"},
        {"no name", 1, 0, 0, "background 1's name has no text"},
        {"an entry outside TPAG", 0, 16, 8, "background 0's texture page entry lies outside the TPAG chunk"},
        {"a negative tile count", 2, 48, 0xFFFFFFFFu, "background 2's tile set has a negative size or count"},
        {"a negative tile width", 2, 24, 0x80000000u, "background 2's tile set has a negative size or count"},
        {"tile frames outside the file", 2, 44, 0x10000000u, "background 2's 536870912 tile frames lie outside"},
        {"a record outside the file", 2, ~0u, 0x7FFFFFF0u, "background 2's record at offset"},
        {"more slots than the chunk holds", ~0u, 0, 0x01000000u, "the BGND chunk counts 16777216 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needs version 2, as version 1 records have no tile set to spoil.
        Build(Game(2));
        const uint32_t payload = Chunk("BGND").payload;
        if (c.background == ~0u)
            Put(payload, c.value);
        else if (c.at == ~0u)
            Put(payload + 4 + 4 * c.background, c.value);
        else
            Put(Record(c.background) + c.at, c.value);
        const std::string refusal = Refusal();
        // Compares the start only, so a reason may end before the offsets that depend on the built
        // file.
        EXPECT_EQ(refusal.rfind(c.reason, 0), 0u) << refusal;
        EXPECT_EQ(Background_Number(), 0) << "a refused table is left empty";
        TearDown();
        SetUp();
    }
}

}  // namespace
