// Random scenes of plain, rotated and precise instances (builder-made sprites with real masks),
// some marked, some deactivated, moved, turned, rescaled and animated between queries: with
// the collision tree on and off, the list queries find the same instances in the same order
// and the single queries give the same answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "world/run/sprite_link.h"
#include "assets/sprite_table.h"
#include "gamebuild/game.h"
#include "world/collision/collision_query.h"
#include "world/collision/collision_tree.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/object.h"
#include "world/gamefile/options.h"

namespace {

// Checks two ways of searching against each other, so no expected answers have to be worked out by
// hand. The fixture builds three sprites in memory, makes an object for each and keeps the
// instances in live. The test changes that scene in rounds and hands its queries to Compare as
// lambdas. Compare settles the boxes, runs the lambda with the tree on and then off, and leaves
// the tree on for the next change of scene. The counters it keeps let the test fail when the
// scenes were too sparse to prove much.
class CollisionPropertyTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        Sprites_Install();
        Collision_Install();
        gb::Game game;
        // The order of this list gives the sprite numbers 0, 1 and 2 passed to NewObject below.
        // The last sprite has two masks and so two frames, which lets a change of image index
        // change its shape.
        game.sprites = {Sprite("spr_square", 10, 10, 0, 5, 5, {Solid(10, 10)}),
                        Sprite("spr_turned", 16, 8, 2, 8, 4, {Solid(16, 8)}),
                        Sprite("spr_precise", 14, 14, 1, 0, 0, {Ring(14), Diagonal(14)})};
        Build(game);
        ASSERT_TRUE(Load()) << Refusal();
        // Boxes round the same way in both modes.
        g_GameOptions.switches |= option_bit::BoundingBoxes;
        TreeOn(true);
        objects = {NewObject(-1, 0), -1, NewObject(-1, 2)};
        // This call needs the id in objects[0], so it waits until the list is filled; the -1 only
        // held its place.
        objects[1] = NewObject(objects[0], 1);
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        Sprite_Free();
        Collision_ResetTree();
        Collision_DeleteTree();
    }

    // A sprite of w x h pixels with one stored mask a frame; collision 0 plain, 1 precise,
    // 2 rotated box.
    static gb::Sprite Sprite(const char* name, int32_t w, int32_t h, int32_t collision, int32_t ox, int32_t oy,
                             std::vector<std::vector<uint8_t>> masks)
    {
        gb::Sprite s;
        s.name = name;
        s.width = w;
        s.height = h;
        // The edges are inclusive: a sprite 10 wide has left 0 and right 9.
        s.right = w - 1;
        s.bottom = h - 1;
        s.collision = collision;
        s.origin_x = ox;
        s.origin_y = oy;
        // One frame entry for each mask, counted before the masks are moved away on the next line.
        s.frames.assign(masks.size(), -1);
        s.masks = std::move(masks);
        return s;
    }
    // Mask bits, rows of (w + 7) / 8 bytes, from a pixel rule.
    template <typename F>
    static std::vector<uint8_t> Mask(int32_t w, int32_t h, F set)
    {
        const int32_t row = (w + 7) / 8;
        std::vector<uint8_t> bits(size_t(row * h), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (set(x, y))
                    bits[size_t(y * row + x / 8)] |= uint8_t(0x80 >> (x % 8));
        return bits;
    }
    static std::vector<uint8_t> Solid(int32_t w, int32_t h)
    {
        return Mask(w, h, [](int32_t, int32_t) { return true; });
    }
    static std::vector<uint8_t> Ring(int32_t n)
    {
        return Mask(n, n, [n](int32_t x, int32_t y) {
            // Distances are doubled so that the centre of an even-sized mask stays a whole number.
            // For n = 14 the kept range is 64 to 196: pixel (6, 6) gives 2 and stays clear as part
            // of the hole, (0, 6) gives 170 and is set, and the corner (0, 0) gives 338 and is
            // clear.
            const int32_t d = (2 * x - n + 1) * (2 * x - n + 1) + (2 * y - n + 1) * (2 * y - n + 1);
            return d >= (n - 6) * (n - 6) && d <= n * n;
        });
    }
    static std::vector<uint8_t> Diagonal(int32_t n)
    {
        return Mask(n, n, [](int32_t x, int32_t y) { return x - y >= -1 && x - y <= 1; });
    }

    // Flips only the option bit and leaves the other switches and the tree's contents alone.
    static void TreeOn(bool on)
    {
        if (on)
            g_GameOptions.switches |= option_bit::CollisionTree;
        else
            g_GameOptions.switches &= ~option_bit::CollisionTree;
    }

    // Every box up to date and the tree holding it, before the mode is switched.
    void Settle()
    {
        Collision_UpdateDirty();
        // Catches boxes still dirty after the update. Since live also keeps marked and deactivated
        // instances, theirs are computed here too.
        for (CInstance* i : live)
            if (i->i_bboxdirty)
                i->Compute_BoundingBox(true);
    }

    // The query runs once in each mode and must depend only on values fixed beforehand: a lambda
    // that drew random numbers itself would ask two different questions. A failed assert leaves
    // only this function, not the test, but compared then falls short of the total checked at the
    // end.
    template <typename Query>
    void Compare(const char* what, Query query)
    {
        Settle();
        ASSERT_TRUE(Collision_TreeInUse());
        CollisionHits onHits, offHits;
        const auto on = query(&onHits);
        TreeOn(false);
        const auto off = query(&offHits);
        TreeOn(true);
        // The same hits in the same order, and the same single answer.
        std::vector<CInstance*> a(onHits.items, onHits.items + onHits.count);
        std::vector<CInstance*> b(offHits.items, offHits.items + offHits.count);
        EXPECT_EQ(a, b) << what;
        EXPECT_EQ(on, off) << what;
        ++compared;
        // Counts answers that differ from the zero value of the query's own return type, whether
        // that is a bool or something else.
        hits += on != decltype(on){};
        several += a.size() > 1;
    }

    std::vector<int32_t> objects;
    // Instances are added and never taken out, so a random pick may be a marked or deactivated
    // one.
    std::vector<CInstance*> live;
    int compared = 0;
    int hits = 0;
    int several = 0;   // queries with more than one hit, where the order shows
};

} // namespace

TEST_F(CollisionPropertyTest, TreeAndListsFindTheSameInstances)
{
    // The fixed seed makes a failing round come back on the next run of the same build.
    std::mt19937 rng(2029);
    // Steps of a tenth from -200.0 to 200.0, so many positions fall between pixels.
    auto coord = [&] { return float(std::uniform_int_distribution<int>(-2000, 2000)(rng)) / 10.0f; };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    for (int n = 0; n < 120; ++n) {
        CInstance* i = NewInstance(objects[size_t(pick(3))], coord(), coord());
        i->i_solid = pick(2) == 0;
        Collision_AddInstance(i);
        live.push_back(i);
    }
    for (int round = 0; round < 200; ++round) {
        // Change the scene: moves, turns, scales, marks, deactivations and new instances.
        for (int k = 0; k < 15; ++k) {
            CInstance* i = live[size_t(pick(int(live.size())))];
            // Seven equally likely changes; 5 is the one without a label of its own and reaches
            // default, which adds an instance.
            switch (pick(7)) {
            case 0: i->SetPosition(coord(), coord()); break;
            case 6: i->i_imageindex = float(pick(2)); break;
            case 1: i->SetImageAngle(float(pick(360))); break;
            // Gives -1.25, -0.5, 0.25, 1 or 1.75: mirrored, shrunk and enlarged, but never a scale
            // of 0.
            case 2: i->SetImageScaleX(float(pick(5) - 2) * 0.75f + 0.25f); break;
            case 3:
                // One step in 35 marks an instance while one in 7 adds one, so the scene does not
                // run out of unmarked instances.
                if (pick(5) == 0)
                    i->i_marked = true;   // marked instances never come back
                break;
            case 4:
                if (!i->i_deactivated && pick(3) == 0)
                    Deactivate(i);
                break;
            default: {
                CInstance* fresh = NewInstance(objects[size_t(pick(3))], coord(), coord());
                Collision_AddInstance(fresh);
                live.push_back(fresh);
            }
            }
        }
        CInstance* self = live[size_t(pick(int(live.size())))];
        // The last choice is the id of a single instance, which may be self.
        const int32_t targets[] = {-3, objects[0], objects[1], objects[2], live[size_t(pick(int(live.size())))]->i_id};
        const int32_t target = targets[pick(5)];
        const bool precise = pick(2) == 0, notMe = pick(2) == 0;
        // The second corner lies up to 50 away on either side, so the corners come in any order.
        const float x1 = coord(), y1 = coord(), x2 = x1 + coord() / 4, y2 = y1 + coord() / 4;
        SCOPED_TRACE(testing::Message() << "round " << round << " target " << target);

        // The first call fills the list and the second, without one, gives the single answer.
        // Compare checks both.
        Compare("rectangle", [&](CollisionHits* h) {
            Command_CollisionRectangle(self, x1, y1, x2, y2, target, precise, notMe, h);
            return Command_CollisionRectangle(self, x1, y1, x2, y2, target, precise, notMe, nullptr);
        });
        Compare("line", [&](CollisionHits* h) {
            Command_CollisionLine(self, x1, y1, x2, y2, target, precise, notMe, h);
            return Command_CollisionLine(self, x1, y1, x2, y2, target, precise, notMe, nullptr);
        });
        Compare("place", [&](CollisionHits* h) {
            Command_InstancePlace(self, x1, y1, target, h);
            return Command_InstancePlace(self, x1, y1, target, nullptr);
        });
        // From here on the queries take no list, so only their answers are compared and they
        // cannot add to several.
        Compare("place_meeting", [&](CollisionHits*) { return Command_PlaceMeeting(self, x1, y1, target); });
        Compare("place_free", [&](CollisionHits*) { return Command_PlaceFree(self, x1, y1); });
        Compare("place_empty", [&](CollisionHits*) { return Command_PlaceEmpty(self, x1, y1); });
        Compare("position_meeting", [&](CollisionHits*) {
            // The casts drop the fraction towards zero, so 12.7 becomes 12 and -3.7 becomes -3.
            return Collision_PositionMeeting(float(int(x1)), float(int(y1)), target);
        });
    }
    // Seven queries in each of 200 rounds.
    EXPECT_EQ(compared, 1400);
    EXPECT_GT(hits, 200) << "the scenes must meet often enough to tell the searches apart";
    EXPECT_GT(several, 50) << "and often enough with several hits to tell their orders apart";
}
