// The walk over a room's active list that performs an event on every instance: each instance
// present at its start is visited once; one made during the visit of such an instance (a
// helper) is visited when it lands further on; one made during a helper's visit is not, also
// when it lands between the helpers, or is made by a walk nested in the helper's visit. One table
// of scripted visits, the instances of each case named by the order they were made (from 1).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "world/events/instance_walk.h"
#include "world/instances/instance.h"
#include "world/room_support.h"
#include "world/rooms/room.h"

namespace {

class InstanceWalkTest : public RoomTest {
protected:
    void TearDown() override
    {
        room_.Clear();
        RoomTest::TearDown();
    }

public:
    // What visiting an instance does: make instances of these depths, then, when nested is set,
    // walk the room again with that script.
    struct Visit {
        std::vector<float> makes;
        const std::map<int, Visit>* nested = nullptr;
    };
    using Script = std::map<int, Visit>;

    // Walks the room with the script; answers the names visited, in order.
    std::vector<int> Walk(const Script& script)
    {
        std::vector<int> visited;
        InstanceWalk_List(
            room_.activeHead, [](const CInstance*) { return true; },
            [&](CInstance* instance) {
                const int name = instance->i_id - first_ + 1;
                visited.push_back(name);
                auto found = script.find(name);
                if (found == script.end())
                    return;
                for (float depth : found->second.makes)
                    Make(depth, &room_);
                if (found->second.nested != nullptr)
                    nested_.push_back(Walk(*found->second.nested));
            });
        return visited;
    }

    CRoom room_;
    int32_t first_ = 0;                      // the id of the case's first instance
    std::vector<std::vector<int>> nested_;   // what the nested walks visited, in order
};

// Walks nested in a visit: every instance visited makes one more at the tail.
const InstanceWalkTest::Script kEachMakesOne = [] {
    InstanceWalkTest::Script s;
    for (int name = 1; name <= 20; ++name)
        s[name] = {{500}};
    return s;
}();

TEST_F(InstanceWalkTest, VisitsThoseAtTheStartAndTheirHelpersOnly)
{
    struct Case {
        const char* name;
        std::vector<float> depths;                  // the instances at the start, made in order
        InstanceWalkTest::Script script;
        std::vector<int> visited;
        std::vector<std::vector<int>> nested;
    };
    const Case cases[] = {
        // Each makes one of its kind at the tail: the helpers are visited, theirs are not.
        {"own kind at the tail", {0, 0, 0}, {{1, {{0}}}, {2, {{0}}}, {3, {{0}}}, {4, {{0}}}, {5, {{0}}}, {6, {{0}}}},
         {1, 2, 3, 4, 5, 6}, {}},
        // One made ahead of the walker (toward the head) is not reached.
        {"made ahead of the walker", {5, 5}, {{1, {{0}}}, {2, {{0}}}}, {1, 2}, {}},
        // Helpers land between the instances of the start: 6 (made by helper 4), 8 and 9 (by
        // helpers 5 and 7) are passed over; 7, made by 3 after helper 4's visit, is a helper.
        {"helpers between the start",
         {0, 1, 2},
         {{1, {{1.5}}}, {2, {{20}}}, {4, {{30}}}, {3, {{40}}}, {5, {{60}}}, {7, {{70}}}},
         {1, 2, 4, 3, 5, 7},
         {}},
        // A walk nested in helper 4's visit: all it makes (5 to 12, at the tail) is the helper's
        // making, passed over by the outer walk.
        {"nested in a helper's visit",
         {0, 1, 100},
         {{1, {{5}}}, {4, {{}, &kEachMakesOne}}},
         {1, 2, 4, 3},
         {{1, 2, 4, 3, 5, 6, 7, 8}}},
        // A walk nested in the visit of 1, an instance of the start: all it makes, its own
        // helpers' making too, are helpers of the outer walk.
        {"nested in a start instance's visit",
         {0, 100},
         {{1, {{}, &kEachMakesOne}}},
         {1, 2, 3, 4, 5, 6},
         {{1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        room_.Clear();
        nested_.clear();
        for (float depth : c.depths) {
            CInstance* made = Make(depth, &room_);
            if (room_.activeCount == 1)
                first_ = made->i_id;
        }
        EXPECT_EQ(Walk(c.script), c.visited) << c.name;
        EXPECT_EQ(nested_, c.nested) << c.name;
    }
}

} // namespace
