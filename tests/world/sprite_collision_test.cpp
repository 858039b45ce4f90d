// Instances colliding through real sprites: builder-made sprites with stored masks and
// sprites given frames at run time stand behind the instance tests, in place of the doubles.
#include <gtest/gtest.h>

#include "assets/sprite.h"
#include "world/run/sprite_link.h"
#include "assets/sprite_table.h"
#include "core/memory/memory.h"
#include "gamebuild/description.h"
#include "render/images/bitmap32.h"
#include "world/run/frame_step.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"

namespace {

class SpriteCollisionTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        Sprites_Install();
    }
    void TearDown() override
    {
        Sprite_Free();
        WorldTest::TearDown();
    }

    // A game holding sprites with stored masks given as bits (rows of (w + 7) / 8 bytes).
    void LoadMasks(std::vector<gb::Sprite> sprites)
    {
        gb::Game g;
        g.sprites = std::move(sprites);
        Build(g);
        ASSERT_TRUE(Load()) << Refusal();
    }
    static gb::Sprite Masked(int32_t w, int32_t h, std::vector<uint8_t> bits, int32_t frames = 1)
    {
        gb::Sprite s;
        s.name = "spr_" + std::to_string(w) + "x" + std::to_string(h);
        s.width = w;
        s.height = h;
        s.right = w - 1;
        s.bottom = h - 1;
        s.frames.assign(size_t(frames), -1);
        s.masks.push_back(std::move(bits));
        return s;
    }

    // A run-time sprite whose frames are bitmaps of w x h pixels, each pixel from pixel(f, x, y).
    template <typename F>
    CSprite* RunTime(int32_t frames, int32_t w, int32_t h, F pixel)
    {
        CSprite* s = Sprite_Data(Sprite_AddEmpty());
        s->width = w;
        s->height = h;
        s->frameCount = s->bitmapCount = frames;
        s->bitmaps = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*) * size_t(frames)));
        for (int32_t f = 0; f < frames; ++f) {
            s->bitmaps[f] = new CBitmap32(w, h, 0u);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    s->bitmaps[f]->GetData()[y * w + x] = pixel(f, x, y);
        }
        return s;
    }
};

std::vector<uint8_t> Solid(int32_t w, int32_t h) { return std::vector<uint8_t>(size_t((w + 7) / 8 * h), 0xFF); }

TEST_F(SpriteCollisionTest, BoxModesOfBuilderAndRunTimeSprites)
{
    Build(gb::parse_description(R"(name boxes
sprite spr_auto
  frames images/dot_a.png images/dot_b.png
end
sprite spr_full
  frames images/dot_a.png images/dot_b.png
  bbox_mode 1
end
)", TEST_GAMES_DIR "/boxes.game"));
    ASSERT_TRUE(Load()) << Refusal();
    CInstance* autoBox = NewInstance(NewObject(-1, 0), 100, 100);
    EXPECT_TRUE(autoBox->Collision_Point(103, 102, false));
    EXPECT_TRUE(autoBox->Collision_Point(105.5f, 106.5f, false));
    EXPECT_FALSE(autoBox->Collision_Point(102.5f, 102, false));
    CInstance* full = NewInstance(NewObject(-1, 1), 100, 100);
    EXPECT_TRUE(full->Collision_Point(100, 100, false));
    EXPECT_TRUE(full->Collision_Point(107.5f, 107.5f, false));

    // Frames made at run time: one opaque pixel at (3, 2), then at (5, 6).
    CSprite* s = RunTime(2, 8, 8, [](int f, int x, int y) {
        return (f == 0 && x == 3 && y == 2) || (f == 1 && x == 5 && y == 6) ? 0xFF0000FFu : 0u;
    });
    const struct {
        int32_t mode;
        bool transparent;
        BoundingBox box;
    } cases[] = {{0, true, {3, 2, 5, 6}}, {1, true, {0, 0, 7, 7}}, {0, false, {0, 0, 7, 7}}};
    for (const auto& c : cases) {
        s->bboxMode = c.mode;
        s->transparent = c.transparent;
        s->ComputeBoundingBox();
        EXPECT_EQ((std::vector<int32_t>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
                  (std::vector<int32_t>{c.box.left, c.box.top, c.box.right, c.box.bottom}))
            << c.mode << " " << c.transparent;
    }
    s->transparent = true;
    s->ComputeBoundingBox();
    for (int32_t mode : {3, -1}) {
        s->SetBBoxMode(mode);
        EXPECT_EQ(s->bboxMode, 0) << mode;
    }
    s->SetBBox(1, 1, 2, 2);
    EXPECT_EQ(s->bboxRight, 5) << "a manual box needs mode 2";
}

TEST_F(SpriteCollisionTest, StoredMasksUnpackMostSignificantBitFirst)
{
    // Width 10: two bytes a row; 0x80 makes pixel 0 solid and pixel 1 empty. One stored mask
    // serves all three frames.
    gb::Sprite row = Masked(10, 1, {0x80, 0x40}, 3);
    LoadMasks({row});
    CSprite* s = Sprite_Data(0);
    const BoundingBox box{0, 0, 9, 0};
    const struct {
        int32_t px;
        bool solid;
    } cases[] = {{0, true}, {1, false}, {9, true}, {8, false}};
    for (int32_t frame : {0, 1, 2})
        for (const auto& c : cases)
            EXPECT_EQ(s->CollisionRectangle(frame, box, 0, 0, 1, 1, 0, {c.px, 0, c.px, 0}), c.solid)
                << "frame " << frame << " pixel " << c.px;
    EXPECT_EQ(s->maskCount, 1);
}

TEST_F(SpriteCollisionTest, PointsMapThroughScaleAndAngle)
{
    LoadMasks({Masked(1, 1, {0x80})});
    CSprite* s = Sprite_Data(0);
    const struct {
        float xscale, yscale, angle;
        int32_t px, py;
        bool hit;
    } cases[] = {
        {1, 1, 0, 5, 5, true},      // at the position: u = floor(0.5) = 0
        {1, 1, 0, 4, 5, false},     // one pixel to the left
        {-1, 1, 0, 4, 5, true},     // mirrored: u = floor(-0.5 / -1) = 0
        {-1, 1, 0, 5, 5, false},
        {0, 1, 0, 5, 5, false},     // a scale of 0 maps nowhere
        {1, 1, 180, 4, 4, true},    // turned half round
    };
    for (const auto& c : cases)
        EXPECT_EQ(s->CollisionPoint(0, 5, 5, c.xscale, c.yscale, c.angle, c.px, c.py), c.hit)
            << c.xscale << " " << c.angle << " " << c.px;
}

TEST_F(SpriteCollisionTest, EllipsesRoundAtUnitScaleAndLinesStraightAreRectangles)
{
    std::vector<uint8_t> dot(8, 0);
    dot[2] = 0x10;   // one solid pixel at (3, 2) of an 8 x 8 sprite
    LoadMasks({Masked(11, 11, Solid(11, 11)), Masked(8, 8, dot)});
    CSprite* s = Sprite_Data(0);
    const BoundingBox oval{0, 0, 10, 10};
    // Pixel (10, 7): ex = 1, ey = 0.4, ex² + ey² = 1.16, in only through the rounding.
    const BoundingBox pixel{10, 7, 10, 7};
    EXPECT_TRUE(s->CollisionEllipse(0, pixel, 0, 0, 1, 1, 0, oval));
    EXPECT_FALSE(s->CollisionEllipse(0, pixel, 0, 0, 1, 1, 10, oval)) << "rotated: up to 1 only";
    EXPECT_TRUE(s->CollisionEllipse(0, {10, 5, 10, 5}, 0, 0, 1, 1, 10, oval)) << "(10, 5) lies on it";
    // (10, 9): 1 + 0.64 = 1.64 rounds to 2.
    EXPECT_FALSE(s->CollisionEllipse(0, {10, 9, 10, 9}, 0, 0, 1, 1, 0, oval));

    s = Sprite_Data(1);
    const BoundingBox box{0, 0, 7, 7};
    EXPECT_TRUE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 2, 20, 2));
    EXPECT_FALSE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 3, 20, 3));
    EXPECT_TRUE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 0, 6, 4)) << "a shallow segment through (3, 2)";
    EXPECT_TRUE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 1, -1, 5, 5)) << "a steep one";
    EXPECT_FALSE(s->CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 4, 6, 7));
}

TEST_F(SpriteCollisionTest, InstancesCollidePixelByPixel)
{
    LoadMasks({Masked(1, 1, {0x80}), Masked(4, 4, {0x80, 0, 0, 0x10})});
    const int32_t dotObject = NewObject(-1, 0), cornerObject = NewObject(-1, 1);
    CInstance* a = NewInstance(dotObject, 10, 10);
    CInstance* b = NewInstance(dotObject, 10, 10);
    EXPECT_TRUE(a->Collision_Instance(b, true));
    b->i_x = 11;
    b->i_bboxdirty = true;
    EXPECT_FALSE(a->Collision_Instance(b, true));
    // The 4 x 4 sprite is solid at (0, 0) and (3, 3) only: its box overlaps the dot at (11, 11)
    // without a common solid pixel, and at (13, 13) with one.
    CInstance* corner = NewInstance(cornerObject, 10, 10);
    CInstance* probe = NewInstance(dotObject, 11, 11);
    EXPECT_FALSE(corner->Collision_Instance(probe, true));
    EXPECT_TRUE(corner->Collision_Instance(probe, false)) << "the boxes alone do overlap";
    probe->i_x = probe->i_y = 13;
    probe->i_bboxdirty = true;
    EXPECT_TRUE(corner->Collision_Instance(probe, true));
    corner->i_imagescalex = 2;     // scaled: (13, 13) is image pixel (1, 3), empty
    corner->i_bboxdirty = true;
    EXPECT_FALSE(corner->Collision_Instance(probe, true));
}

TEST_F(SpriteCollisionTest, MasksMadeOnRequest)
{
    // Kind 2 on a 9 x 9 sprite in mode 1: centre (4, 4), radii 4.5.
    CSprite* s = RunTime(1, 9, 9, [](int, int, int) { return 0xFF00FF00u; });
    s->SetCollisionMask(false, 1, {0, 0, 0, 0}, 2, 0);
    ASSERT_TRUE(s->masksBuilt);
    EXPECT_EQ(s->masks[0][4 * 9 + 4], 1);
    EXPECT_EQ(s->masks[0][0], 0);
    EXPECT_EQ(s->masks[0][4 * 9 + 0], 1) << "(0, 4): ex = -4 / 4.5";

    // Tolerance 200 against alpha 0 and 1: exactly the pixels of alpha 1.
    CSprite* t = RunTime(1, 4, 1, [](int, int x, int) { return x % 2 ? 0x01FFFFFFu : 0x00FFFFFFu; });
    t->SetCollisionMask(true, 1, {0, 0, 0, 0}, 0, 200);
    EXPECT_EQ((std::vector<uint8_t>(t->masks[0], t->masks[0] + 4)), (std::vector<uint8_t>{0, 1, 0, 1}));

    // Shared masks: a later frame also holds frame 0's pixels; separate ones keep their own.
    CSprite* u = RunTime(2, 2, 1, [](int f, int x, int) { return f == x ? 0xFF000000u : 0u; });
    u->SetCollisionMask(false, 1, {0, 0, 0, 0}, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>(u->masks[1], u->masks[1] + 2)), (std::vector<uint8_t>{1, 1}));
    u->SetCollisionMask(true, 1, {0, 0, 0, 0}, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>(u->masks[1], u->masks[1] + 2)), (std::vector<uint8_t>{0, 1}));

    // Game-file frames have no bitmaps to make masks of: the request leaves none.
    LoadMasks({Masked(1, 1, {0x80})});
    CSprite* file = Sprite_Data(0);
    file->SetCollisionMask(true, 1, {0, 0, 0, 0}, 1, 0);
    EXPECT_FALSE(file->masksBuilt);
}

TEST_F(SpriteCollisionTest, OriginChangesReachTheNextQuery)
{
    LoadMasks({Masked(4, 4, Solid(4, 4))});
    CInstance* a = NewInstance(NewObject(-1, 0), 10, 10);
    EXPECT_TRUE(a->Collision_Point(13, 13, false));
    EXPECT_FALSE(a->Collision_Point(9, 9, false));
    Sprite_Data(0)->xOrigin = Sprite_Data(0)->yOrigin = 2;
    markDirtyCalls = 0;
    InvalidateSpriteInstances(0);
    EXPECT_TRUE(a->i_bboxdirty);
    EXPECT_EQ(markDirtyCalls, 1);
    EXPECT_TRUE(a->Collision_Point(8, 8, false)) << "the box moved with the origin";
    EXPECT_FALSE(a->Collision_Point(12, 12, false));
}

TEST_F(SpriteCollisionTest, VersionTwoSpritesAnimateAtTheirOwnSpeed)
{
    gb::Sprite perFrame = Masked(1, 1, {0x80}, 10);
    perFrame.layout = gb::Sprite::Layout::Special;
    perFrame.speed = 2;
    perFrame.speed_type = 1;
    gb::Game g;
    g.header.major = 2;
    g.sprites = {perFrame};
    Build(g);
    ASSERT_TRUE(Load()) << Refusal();
    g_GameHeader.version2 = true;
    CInstance* a = NewInstance(NewObject(-1, 0), 0, 0);
    a->i_imagespeed = 0.5f;
    CInstance_Animate(a);
    EXPECT_FLOAT_EQ(a->i_imageindex, 1.0f);
    g_GameHeader.version2 = false;
}

}  // namespace
