// Sprites of builder-made games: both record layouts, the special-kind block, stored masks,
// empty slots, the name map, and the SPRT records the reader refuses.
#include <gtest/gtest.h>

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "render/images/bitmap32.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "world/loader_support.h"
#include "world/rooms/render_install.h"

namespace {

class SpriteLoadTest : public LoaderTest {
public:
    void TearDown() override
    {
        // The sprites go first, while the loader's state that the base class tears down still
        // stands.
        Sprite_Free();
        LoaderTest::TearDown();
    }
    // Descriptions name their images relative to the test games' folder.
    void BuildIn(const std::string& description)
    {
        Build(gb::parse_description(description, TEST_GAMES_DIR "/sprites_test.game"));
    }
};

// Slots follow the order of the blocks: spr_block 0, the empty slot 1, spr_dots 2, spr_each 3. The
// tests below rely on these numbers, and the spoiled-record test patches slot 2.
const char* const kVersion1 = R"(name sprites
sprite spr_block
  frames images/block32x16.png images/block32x16.png
  collision 0
end
no_sprite
sprite spr_dots
  frames images/dot_a.png images/dot_b.png images/dot_a.png
  masks shared
  origin 4 4
end
sprite spr_each
  frames images/dot_a.png images/dot_b.png
  masks alpha
  layout special
  kind 0
end
)";

TEST_F(SpriteLoadTest, VersionOneRecords)
{
    BuildIn(kVersion1);
    ASSERT_TRUE(Load()) << Refusal();
    // The empty slot counts: three sprites and one gap.
    ASSERT_EQ(Sprite_Number(), 4);

    const CSprite* block = Sprite_Data(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->frameCount, 2);
    EXPECT_EQ(block->width, 32);
    EXPECT_EQ(block->height, 16);
    // The diagonal of 32 x 16 is about 35.8, rounded up.
    EXPECT_EQ(block->cullRadius, 36);
    EXPECT_FALSE(block->precise);
    EXPECT_EQ(block->storedMaskCount, 0);
    ASSERT_NE(block->FrameEntry(0), nullptr);
    EXPECT_EQ(block->FrameEntry(0)->Get(kTPE_Width), 32);
    // A negative frame wraps: -1 of two frames is the last one.
    EXPECT_EQ(block->FrameEntry(-1), block->FrameEntry(1));
    EXPECT_STREQ(block->name, "spr_block");

    EXPECT_FALSE(Sprite_Exists(1)) << "offset 0 leaves the slot empty";
    EXPECT_STREQ(Sprite_Name(1), "<undefined>");

    CSprite* dots = Sprite_Data(2);
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->frameCount, 3);
    // Shared masks mean one mask for all three frames, where spr_each below stores one for each of
    // its two.
    EXPECT_EQ(dots->storedMaskCount, 1);
    EXPECT_TRUE(dots->precise);
    EXPECT_EQ(dots->bboxLeft, 3);
    EXPECT_EQ(dots->bboxTop, 2);
    EXPECT_EQ(dots->bboxRight, 5);
    EXPECT_EQ(dots->bboxBottom, 6);

    // A special-kind block of kind 0 in an older game carries no frames, only the masks.
    const CSprite* each = Sprite_Data(3);
    ASSERT_NE(each, nullptr);
    EXPECT_EQ(each->frameCount, 0);
    EXPECT_EQ(each->storedMaskCount, 2);
    EXPECT_EQ(each->playbackSpeed, 30.0f);

    EXPECT_EQ(Sprite_Find("spr_dots"), 2);
    EXPECT_EQ(Sprite_Find("spr_none"), -1);
    // A new sprite goes to the end of the table even though slot 1 is free, and its generated name
    // carries its index.
    EXPECT_EQ(Sprite_AddEmpty(), 4);
    EXPECT_STREQ(Sprite_Name(4), "__newsprite4");
    EXPECT_EQ(Sprite_Find("__newsprite4"), 4);
    // Deleting also takes the name out of the map, but later indices do not move.
    EXPECT_TRUE(Sprite_Delete(2));
    EXPECT_EQ(Sprite_Find("spr_dots"), -1);
    EXPECT_FALSE(Sprite_Exists(2));
    EXPECT_EQ(Sprite_Number(), 5) << "a deleted sprite keeps its slot";
}

TEST_F(SpriteLoadTest, AssignedCopiesShareTheFramesAndMasks)
{
    BuildIn(kVersion1);
    ASSERT_TRUE(Load()) << Refusal();
    // The destination comes first. The table has slots 0 to 3, so 4 is the first index past it.
    EXPECT_FALSE(Sprite_Assign(4, 0)) << "past the table";
    EXPECT_FALSE(Sprite_Assign(0, 1)) << "an empty source";
    // An empty slot is a valid destination, though not a valid source.
    ASSERT_TRUE(Sprite_Assign(1, 2));
    CSprite* copy = Sprite_Data(1);
    const CSprite* dots = Sprite_Data(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frameCount, 3);
    // Comparing pointers shows that the entry is shared, not copied.
    EXPECT_EQ(copy->FrameEntry(2), dots->FrameEntry(2));
    EXPECT_EQ(copy->xOrigin, 4);
    EXPECT_EQ(copy->bboxRight, 5);
    // The stored mask serves the copy: (3, 2) is solid, (4, 2) is not.
    EXPECT_TRUE(copy->CollisionRectangle(1, {0, 0, 7, 7}, 4, 4, 1, 1, 0, {3, 2, 3, 2}));
    // With origin (4, 4) placed at (4, 4), room coordinates equal mask coordinates, so each
    // one-pixel rectangle tests a single mask bit. Frame 1 is asked for, yet the only stored mask
    // answers.
    EXPECT_FALSE(copy->CollisionRectangle(1, {0, 0, 7, 7}, 4, 4, 1, 1, 0, {4, 2, 4, 2}));
    // Masks stored for another size are never read for this one.
    copy->FreeMasks();
    // A wider sprite needs longer mask rows than those stored, so unpacking them would read past
    // their end. The masks were freed first, so the flag can only be set by the unpacking that
    // follows.
    copy->width = 64;
    copy->UnpackMasks();
    EXPECT_FALSE(copy->masksBuilt);
}

TEST_F(SpriteLoadTest, DuplicatesReadTheirFramesBackFromThePages)
{
    // The page holds the image at half the size it is drawn: 4 x 4 pixels drawn as 8 x 8.
    BuildIn(R"(name halves
texture_page images/strip3.png
texture_entry e_half 0 4 0 4 4 crop 8 8 frame 8 8
sprite spr_half
  entries e_half e_half
  size 8 8
end
)");
    Images_Install();   // texture slots for the pages (decoded on the CPU when read)
    ASSERT_TRUE(Load()) << Refusal();
    EXPECT_EQ(Sprite_Duplicate(5), -1);
    const int32_t index = Sprite_Duplicate(0);
    // The table held one sprite, so the duplicate is appended at 1.
    ASSERT_EQ(index, 1);
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    const CSprite* copy = Sprite_Data(index);
    // Both frames name the same entry, yet the copy holds a bitmap for each.
    ASSERT_EQ(copy->bitmapCount, 2);
    EXPECT_TRUE(copy->ownsEntries);
    EXPECT_EQ(copy->bitmaps[0]->GetWidth(), 4) << "read at the page's resolution";
    // Index 5 is pixel (1, 1) of a bitmap 4 wide. The entry starts at x 4 of the page, which is
    // the strip's second, green image.
    EXPECT_EQ(copy->bitmaps[0]->GetData()[5], 0xFF00FF00u) << "the page's green quarter";
    const TexturePageEntry* e = copy->FrameEntry(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Get(kTPE_Width), 4);
    // The source stays 4 wide while the drawn size stays 8, so the duplicate looks as large as the
    // original.
    EXPECT_EQ(e->Get(kTPE_CropWidth), 8) << "drawn at the entry's full size";
    EXPECT_EQ(e->Get(kTPE_FrameHeight), 8);
    EXPECT_TRUE(GR_Texture_Exists(e->Texture()));
    // Sprites are freed before the textures their entries refer to. TearDown calls Sprite_Free
    // again, so it must accept an already emptied table.
    Sprite_Free();
    GR_Texture_FreeAll();
}

TEST_F(SpriteLoadTest, VersionTwoRecords)
{
    BuildIn(R"(name sprites2
major 2
sprite spr_counted
  strip images/strip3.png 3
  layout counted
end
sprite spr_speed
  strip images/strip3.png 3
  layout special
  speed 12.5 1
  masks alpha
end
sprite spr_skeleton
  size 16 16
  layout special
  kind 2
  data 0 4 4 2 1 1  0x41414141 0x42424242 0x43434343
end
sprite spr_vector
  layout special
  kind 1
  data 4 0 0 0 0 0 0 0 0 0 0 0
end
)");
    ASSERT_TRUE(Load()) << Refusal();
    const CSprite* counted = Sprite_Data(0);
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted->frameCount, 3);
    EXPECT_EQ(counted->width, 4);
    const CSprite* speed = Sprite_Data(1);
    // With major 2 a special block of this kind carries its frames, unlike spr_each in the
    // version-one game.
    EXPECT_EQ(speed->frameCount, 3);
    EXPECT_EQ(speed->playbackSpeed, 12.5f);
    EXPECT_EQ(speed->playbackSpeedType, 1);
    EXPECT_EQ(speed->storedMaskCount, 3);
    const CSprite* skeleton = Sprite_Data(2);
    EXPECT_EQ(skeleton->kind, kSpriteSkeleton);
    // The count is the largest int32 and there is no entries array, so code must not walk the
    // entries of a skeleton up to frameCount.
    EXPECT_EQ(skeleton->frameCount, 0x7FFFFFFF);
    EXPECT_EQ(skeleton->entries, nullptr);
    const CSprite* vector = Sprite_Data(3);
    EXPECT_EQ(vector->kind, kSpriteVector);
    EXPECT_EQ(vector->frameCount, 0);
    // With no frames there is no texture to name, and -1 says so.
    EXPECT_EQ(vector->GetTexture(0), -1);
}

TEST_F(SpriteLoadTest, CullingRadiusFromTheOrigin)
{
    // The radius is the distance from the origin to the farthest corner, rounded up. For 10 x 10
    // with origin (-5, 0) that corner is 15 across and 10 down: the root of 325 is 18.03, so 19.
    // The last case squares 65535 twice over, a sum too large for 32 bits.
    const struct {
        int32_t w, h, ox, oy, radius;
    } cases[] = {{32, 16, 0, 0, 36}, {32, 16, 16, 8, 18}, {1, 1, 0, 0, 2}, {10, 10, -5, 0, 19},
                 {0, 0, 0, 0, 0}, {65535, 65535, 0, 0, 92681}};
    for (const auto& c : cases)
        EXPECT_EQ(Sprite_CullRadius(c.w, c.h, c.ox, c.oy), c.radius) << c.w << "x" << c.h << " " << c.ox << "," << c.oy;
}

TEST_F(SpriteLoadTest, SpoiledRecordsAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        uint32_t at;          // offset inside spr_dots's record (~0u: its slot offset)
        uint32_t value;
        const char* reason;   // the start of the refusal
    };
    // In this record the frame count is at 56, its three entries at 60, 64 and 68, and the mask
    // count at 72. Changing the number of frames of spr_dots moves the mask count.
    const Case cases[] = {
        {"a record outside the file", 0xFFFFFFFFu, 0x7FFFFFF0u, "a sprite record at offset"},
        {"a name outside the file", 0, 0x7FFFFFF0u, "a sprite's name at offset"},
        {"a negative width", 4, 0xFFFFFFFFu, "sprite spr_dots: negative size"},
        {"too many frames", 56, 0x10000000u, "sprite spr_dots: its 268435456 frames do not lie inside"},
        {"a frame outside TPAG", 60, 8, "sprite spr_dots: frame 0's texture page entry lies outside the TPAG chunk"},
        {"masks beyond the file", 72, 0x01000000u, "sprite spr_dots: its 16777216 masks do not lie inside"},
        {"a huge mask count", 72, 0xFFFFFFFFu, "sprite spr_dots: its 4294967295 masks do not lie inside"},
        {"a special block at the end", 56, 0xFFFFFFFFu, ""},
        {"masks of an empty image", 8, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildIn(kVersion1);
        const gb::ChunkInfo sprt = Chunk("SPRT");
        // The chunk begins with a count word followed by one offset per slot, so this reads the
        // offset of slot 2, spr_dots.
        const uint32_t record = Word(sprt.payload + 4 + 4 * 2);
        // This value marks the case that spoils the slot's offset itself instead of a word in the
        // record.
        if (c.at == 0xFFFFFFFFu) {
            Put(sprt.payload + 4 + 4 * 2, c.value);
        } else {
            Put(record + c.at, c.value);
        }
        // The word at 8 is the height; with 0 rows a mask takes no bytes.
        if (c.at == 8) {
            // Any count of masks of no bytes lies inside the file: none are kept.
            Put(record + 72, 0x7FFFFFFFu);
            ASSERT_EQ(Refusal(), "");
            EXPECT_EQ(Sprite_Data(2)->storedMaskCount, 0);
        } else if (c.reason[0] == '\0') {
            // The block's kind word is the first frame's entry: a kind without frames loads.
            EXPECT_EQ(Refusal(), "");
        } else {
            const std::string refusal = Refusal();
            // Finding the reason at position 0 means the refusal starts with it; the rest of the
            // text may vary.
            EXPECT_EQ(refusal.rfind(c.reason, 0), 0u) << refusal;
        }
        // Each case needs a fresh loader. The fixture itself sets up only before the first and
        // tears down only after the last.
        TearDown();
        SetUp();
    }
}

}  // namespace
