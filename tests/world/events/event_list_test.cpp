// Per-event object lists and the collision pair list, built from builder-made objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "world/events/event_list.h"
#include "world/gamefile/header.h"
#include "world/input/input_dispatch.h"
#include "world/instance_support.h"
#include "world/instances/object.h"
#include "world/gamefile/options.h"

namespace {

// step_heir has no events but its parent has a step event; watcher collides with base (so
// with base's child too); child's own collision event for watcher adds no second pair.
const char* const kGame = R"(name lists
object stepper
  event step
    exit.i
  end
  event draw 77
    exit.i
  end
  event draw 78
    exit.i
  end
end
object step_heir
  parent stepper
end
object keyer
  event keypress 160
    exit.i
  end
  event keyboard 222
    exit.i
  end
  event keyrelease 255
    exit.i
  end
  event mouse 129
    exit.i
  end
end
object watcher
  event collision base
    exit.i
  end
end
object base
end
object child
  parent base
  event collision watcher
    exit.i
  end
end
)";

std::vector<int32_t> List(int32_t type, int32_t subtype)
{
    const int32_t* objects = EventList_Objects(type, subtype);
    return std::vector<int32_t>(objects, objects + EventList_Count(type, subtype));
}

std::vector<std::pair<int32_t, int32_t>> Pairs()
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t k = 0; k < g_CollisionPairs.count; ++k)
        out.emplace_back(g_CollisionPairs.pairs[k].firstIndex, g_CollisionPairs.pairs[k].secondIndex);
    return out;
}

class EventListTest : public WorldTest {
public:
    void SetUp() override
    {
        WorldTest::SetUp();
        Build(Parse(kGame));
        ASSERT_EQ(Refusal(), "");
        stepper = Object_Find("stepper");
        heir = Object_Find("step_heir");
        base = Object_Find("base");
        child = Object_Find("child");
        watcher = Object_Find("watcher");
    }

    int32_t stepper = -1, heir = -1, base = -1, child = -1, watcher = -1;
};

} // namespace

TEST_F(EventListTest, ListsHoldOwnAndInheritedEventsWithinTheBuiltSubtypes)
{
    Object_BuildEventLists();
    EXPECT_EQ(List(kEventStep, 0), (std::vector<int32_t>{stepper, heir}));
    EXPECT_EQ(List(kEventDraw, 77), (std::vector<int32_t>{stepper, heir}));
    EXPECT_EQ(EventList_Count(kEventDraw, 78), 0) << "draw lists stop at 77";
    EXPECT_EQ(EventList_Count(kEventCollision, base), 0) << "collisions use the pair list";
    EXPECT_EQ(EventList_Count(kEventCreate, 0), 0);

    // Every key code reaches the key events; the other types stop at 128.
    const int32_t keyer = Object_Find("keyer");
    EXPECT_EQ(List(kEventKeyPress, 160), (std::vector<int32_t>{keyer}));
    EXPECT_EQ(List(kEventKeyboard, 222), (std::vector<int32_t>{keyer}));
    EXPECT_EQ(List(kEventKeyRelease, 255), (std::vector<int32_t>{keyer}));
    EXPECT_EQ(EventList_Count(kEventMouse, 129), 0);
}

TEST_F(EventListTest, CollisionPairsAreListedOnceWithTheOwnerFirst)
{
    Object_BuildEventLists();
    // watcher's event for base also covers child; child's own event for watcher adds nothing.
    EXPECT_EQ(Pairs(), (std::vector<std::pair<int32_t, int32_t>>{{watcher, base}, {watcher, child}}));
    EXPECT_EQ(g_CollisionPairs.pairs[1].first, Object_Data(watcher));
    EXPECT_EQ(g_CollisionPairs.pairs[1].second, Object_Data(child));
    EXPECT_TRUE(g_CollisionPairs.pairs[0].active);
}

TEST_F(EventListTest, PairsFollowTheTreeModeTheFeatureBitAndDeletedObjects)
{
    // Collision-tree mode without physics and with feature bit 57 clear: no pair list.
    g_GameOptions.switches |= option_bit::CollisionTree;
    const uint64_t features = g_GameHeader.featureBits;
    g_GameHeader.featureBits = features & ~(uint64_t(1) << 57);
    Object_BuildCollisionPairs();
    EXPECT_EQ(g_CollisionPairs.count, 0);
    g_GameHeader.featureBits = features | (uint64_t(1) << 57);
    Object_BuildCollisionPairs();
    EXPECT_EQ(g_CollisionPairs.count, 2);
    g_GameOptions.switches = 0;

    // An event for an object that no longer exists pairs with nothing.
    ASSERT_TRUE(Object_Delete(watcher));
    Object_BuildCollisionPairs();
    EXPECT_EQ(g_CollisionPairs.count, 0);
}
