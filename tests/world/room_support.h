// Rooms for the room, instance-list and tile tests: games made by our builder and loaded
// through both passes, stored rooms from the room table, running rooms made from them, and
// instances placed by hand. The room's neighbours (layers, tree, physics, events) are
// recorded through the room's world link.
#pragma once

#include <string>
#include <vector>

#include "world/loader_support.h"
#include "world/rooms/room.h"

class CInstance;

// What the room told its neighbours.
struct RoomCalls {
    std::vector<std::string> layerBlocks;   // rooms whose layer block was handed over
    int treeDeletes = 0, treeRebuilds = 0;
    bool treeMode = false;
    std::vector<float> worlds;              // pixels to metres, update speed, gravity x, gravity y
    std::vector<std::pair<int32_t, int32_t>> events;   // instance id, event type
};
extern RoomCalls g_RoomCalls;

class RoomTest : public LoaderTest {
public:
    void SetUp() override;
    void TearDown() override;

    // A loose instance (no object) of that depth with the next id; room, when given, places it.
    CInstance* Make(float depth, CRoom* room = nullptr);
    // Ids of a list from the head.
    static std::vector<int32_t> Ids(const CInstance* head);

private:
    int32_t nextId_ = 100001;
};
