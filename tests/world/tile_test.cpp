// The runtime legacy tiles of a running room: ids, the array's growth and release, the depth
// order for drawing, and the tile-layer operations with their half-open tile rectangles.
#include <gtest/gtest.h>

#include <vector>

#include "world/rooms/room.h"
#include "world/room_support.h"
#include "world/rooms/room_table.h"

namespace {

class TileTest : public RoomTest {
protected:
    // A 16 x 16 tile at (x, y); answers its id.
    int32_t Add(float x, float y, float depth, float xscale = 1, float yscale = 1)
    {
        CRoomTile t{x, y, 0, 0, 0, 16, 16, depth, 0, xscale, yscale, 0xFFFFFF, 1.0f, true};
        const int32_t index = room_.InsertTile(t);
        return room_.tiles[index].id;
    }
    std::vector<int32_t> TileIds() const
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < room_.tileCount; ++i)
            ids.push_back(room_.tiles[i].id);
        return ids;
    }

    CRoom room_;
};

TEST_F(TileTest, IdsComeFromTheCounterAndTheArrayGrowsByTen)
{
    Room_SetLastTileID(41);
    EXPECT_EQ(Add(0, 0, 0), 42);
    EXPECT_EQ(g_RoomLastTileId, 42);
    EXPECT_EQ(room_.tileCapacity, 10);
    for (int i = 0; i < 10; ++i)
        Add(0, 0, 0);
    EXPECT_EQ(room_.tileCapacity, 20);

    EXPECT_EQ(room_.FindTile(45), 3);
    EXPECT_EQ(room_.cachedTile, 3);
    EXPECT_EQ(room_.FindTile(999), -1);
    EXPECT_EQ(room_.cachedTile, 3);
    room_.DeleteTile(0);
    room_.DeleteTile(-1);
    room_.DeleteTile(room_.tileCount);
    EXPECT_EQ(room_.FindTile(45), 2);   // the stale cache is not trusted

    // Deleting the last tile frees the array; the next tile makes a new one of ten.
    while (room_.tileCount > 0)
        room_.DeleteTile(0);
    EXPECT_EQ(room_.tiles, nullptr);
    EXPECT_EQ(room_.tileCapacity, 0);
    Add(0, 0, 0);
    EXPECT_EQ(room_.tileCapacity, 10);
}

TEST_F(TileTest, SortKeepsTheDeepestFirstAndEqualDepthsInOrder)
{
    Room_SetLastTileID(0);
    Add(0, 0, 1);
    Add(0, 0, 5);
    Add(0, 0, -2);
    Add(0, 0, 5);
    Add(0, 0, 3);
    room_.SortTiles();
    EXPECT_EQ(TileIds(), (std::vector<int32_t>{2, 4, 5, 1, 3}));
    room_.SortTiles();
    EXPECT_EQ(TileIds(), (std::vector<int32_t>{2, 4, 5, 1, 3}));
}

TEST_F(TileTest, FindInLayerUsesHalfOpenRectanglesAndTheNearestCentre)
{
    Room_SetLastTileID(0);
    Add(0, 0, 10);                // covers [0, 16) x [0, 16)
    Add(32, 0, 10, -1, 1);        // negative x scale: [16, 32) x [0, 16)
    Add(8, 0, 10);                // [8, 24): overlaps both
    Add(0, 0, 11);                // another depth
    struct Case {
        float x, y;
        int32_t id;   // 0: none
    };
    const Case cases[] = {
        {0, 0, 1},        // left and top edges belong to the tile
        {16, 8, 3},       // right edge of tile 1; tile 3's centre (16, 8) is nearer than tile 2's
        {8, 16, 0},       // bottom edge: nothing
        {18, 8, 3},
        {20, 8, 2},       // equally near to tile 2's (24, 8) and tile 3's (16, 8): the first wins
        {12, 8, 1},
        {31.5f, 8, 2},
        {32, 8, 0},
    };
    for (const Case& c : cases) {
        const int32_t index = room_.FindTileInLayer(10, c.x, c.y);
        EXPECT_EQ(index < 0 ? 0 : room_.tiles[index].id, c.id) << c.x << "," << c.y;
    }
}

TEST_F(TileTest, LayerOperationsTakeExactlyOneDepth)
{
    Room_SetLastTileID(0);
    Add(0, 0, 10);
    Add(16, 0, 10);
    Add(0, 0, 10.5f);
    Add(0, 0, 20);
    room_.HideTileLayer(10);
    EXPECT_FALSE(room_.tiles[0].visible);
    EXPECT_FALSE(room_.tiles[1].visible);
    EXPECT_TRUE(room_.tiles[2].visible);
    room_.ShowTileLayer(10);
    EXPECT_TRUE(room_.tiles[1].visible);
    room_.ShiftTileLayer(10, 4, -2);
    EXPECT_EQ(room_.tiles[1].x, 20.0f);
    EXPECT_EQ(room_.tiles[1].y, -2.0f);
    EXPECT_EQ(room_.tiles[2].x, 0.0f);
    room_.SetTileLayerDepth(20, 10.5f);
    room_.DeleteTileInLayer(10, 5, 5);          // tile 1 only (tile 2 now starts at 20)
    EXPECT_EQ(TileIds(), (std::vector<int32_t>{2, 3, 4}));
    room_.DeleteTileLayer(10.5f);
    EXPECT_EQ(TileIds(), (std::vector<int32_t>{2}));
    room_.DeleteTileLayer(10);
    EXPECT_EQ(room_.tileCount, 0);
    EXPECT_EQ(room_.tiles, nullptr);
}

} // namespace
