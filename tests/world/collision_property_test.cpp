// Random scenes of plain, rotated and precise instances, some marked, some deactivated, moved,
// turned and rescaled between queries: with the collision tree on and off, the list queries
// find the same instances and the single queries find a hit in the same cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "world/collision_query.h"
#include "world/collision_tree.h"
#include "world/instance.h"
#include "world/instance_support.h"
#include "world/object.h"
#include "world/options.h"

namespace {

class CollisionPropertyTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        Collision_Install();
        // Boxes round the same way in both modes.
        g_GameOptions.switches |= option_bit::BoundingBoxes;
        TreeOn(true);
        const int32_t square = NewSprite({0, 0, 9, 9}, 5, 5);
        const int32_t rotated = NewSprite({0, 0, 15, 7}, 8, 4, 1, false, true);
        const int32_t precise = NewSprite({2, 2, 13, 13}, 0, 0, 2, true);
        objects = {NewObject(-1, square), -1, NewObject(-1, precise)};
        objects[1] = NewObject(objects[0], rotated);
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        Collision_ResetTree();
        Collision_DeleteTree();
    }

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
        for (CInstance* i : live)
            if (i->i_bboxdirty)
                i->Compute_BoundingBox(true);
    }

    template <typename Query>
    void Compare(const char* what, Query query)
    {
        Settle();
        ASSERT_TRUE(Collision_TreeInUse());
        CollisionHits onHits, offHits;
        const bool on = query(&onHits);
        TreeOn(false);
        const bool off = query(&offHits);
        TreeOn(true);
        std::vector<CInstance*> a(onHits.items, onHits.items + onHits.count);
        std::vector<CInstance*> b(offHits.items, offHits.items + offHits.count);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << what;
        EXPECT_EQ(on, off) << what;
        ++compared;
        hits += on;
    }

    std::vector<int32_t> objects;
    std::vector<CInstance*> live;
    int compared = 0;
    int hits = 0;
};

} // namespace

TEST_F(CollisionPropertyTest, TreeAndListsFindTheSameInstances)
{
    std::mt19937 rng(2029);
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
            switch (pick(6)) {
            case 0: i->SetPosition(coord(), coord()); break;
            case 1: i->SetImageAngle(float(pick(360))); break;
            case 2: i->SetImageScaleX(float(pick(5) - 2) * 0.75f + 0.25f); break;
            case 3:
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
        const int32_t targets[] = {-3, objects[0], objects[1], objects[2], live[size_t(pick(int(live.size())))]->i_id};
        const int32_t target = targets[pick(5)];
        const bool precise = pick(2) == 0, notMe = pick(2) == 0;
        const float x1 = coord(), y1 = coord(), x2 = x1 + coord() / 4, y2 = y1 + coord() / 4;
        SCOPED_TRACE(testing::Message() << "round " << round << " target " << target);

        Compare("rectangle list", [&](CollisionHits* h) {
            Command_CollisionRectangle(self, x1, y1, x2, y2, target, precise, notMe, h);
            return Command_CollisionRectangle(self, x1, y1, x2, y2, target, precise, notMe, nullptr) != nullptr;
        });
        Compare("line list", [&](CollisionHits* h) {
            Command_CollisionLine(self, x1, y1, x2, y2, target, precise, notMe, h);
            return Command_CollisionLine(self, x1, y1, x2, y2, target, precise, notMe, nullptr) != nullptr;
        });
        Compare("place list", [&](CollisionHits* h) {
            Command_InstancePlace(self, x1, y1, target, h);
            return Command_PlaceMeeting(self, x1, y1, target);
        });
        Compare("place_free", [&](CollisionHits*) { return Command_PlaceFree(self, x1, y1); });
        Compare("place_empty", [&](CollisionHits*) { return Command_PlaceEmpty(self, x1, y1); });
        Compare("position_meeting", [&](CollisionHits*) {
            return Collision_PositionMeeting(float(int(x1)), float(int(y1)), target);
        });
    }
    EXPECT_EQ(compared, 1200);
    EXPECT_GT(hits, 200) << "the scenes must meet often enough to tell the searches apart";
}
