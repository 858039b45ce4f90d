// The depth order of a legacy room's content through recording drawing links: tiles, instances
// and a fake particle system merged deepest first (at equal depth instance, particles, tile;
// of two instances the later-placed first), view following along one axis, and the port scale
// of the visible views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/state/graphics_frame.h"
#include "render/draw/surfaces.h"
#include "render/state/window_mapping.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/rooms/room_draw_link.h"
#include "world/room_support.h"
#include "world/rooms/room_table.h"

namespace {

// The recorders below append here in call order, so this is the draw sequence a test compares: i,
// t or p for instance, tile or particles, then the sprite, the background or, for particles, the
// depth cut to a whole number.
std::vector<std::string> g_Drawn;
std::vector<float> g_ParticleDepths;   // deepest first

bool AnyBackground(int32_t) { return true; }
bool AnySprite(int32_t) { return true; }
void RecordSprite(int32_t sprite, int32_t, float, float) { g_Drawn.push_back("i" + std::to_string(sprite)); }
void RecordTile(int32_t background, float, float, float, float, float, float, float, float, uint32_t, float)
{
    g_Drawn.push_back("t" + std::to_string(background));
}
// The list is kept deepest first, so its front is the maximum. With no particles the answer is
// -1e9, far below each depth used here.
float MaxDepth() { return g_ParticleDepths.empty() ? -1e9f : g_ParticleDepths.front(); }
// Strictly below: with depths 120 and -20, asking below 120 gives -20 and asking below -20 gives
// -1e9. Returning an equal depth would offer the same particles again.
float DepthBelow(float depth)
{
    for (float d : g_ParticleDepths)
        if (d < depth)
            return d;
    return -1e9f;
}
void RecordParticles(float depth) { g_Drawn.push_back("p" + std::to_string(int(depth))); }

class RoomDrawOrder : public RoomTest {
protected:
    // The links are globals, so the ones found here are kept for TearDown. Starting from an empty
    // link leaves just the recorders and fakes set below.
    void SetUp() override
    {
        RoomTest::SetUp();
        savedLink_ = g_RoomDrawLink;
        savedExists_ = g_RoomBackgroundExists;
        g_RoomDrawLink = RoomDrawLink{};
        g_RoomDrawLink.spriteExists = AnySprite;
        g_RoomDrawLink.drawSpriteSimple = RecordSprite;
        g_RoomDrawLink.drawBackgroundPart = RecordTile;
        g_RoomDrawLink.particleMaxDepth = MaxDepth;
        g_RoomDrawLink.particleDepthBelow = DepthBelow;
        g_RoomDrawLink.particleDrawAtDepth = RecordParticles;
        g_RoomBackgroundExists = AnyBackground;
        g_Drawn.clear();
        g_ParticleDepths.clear();
    }
    void TearDown() override
    {
        g_RoomDrawLink = savedLink_;
        g_RoomBackgroundExists = savedExists_;
        room_.ClearActiveList();
        RoomTest::TearDown();
    }
    // An instance drawing sprite `mark` at that depth.
    void Instance(float depth, int32_t mark, bool visible = true)
    {
        CInstance* i = Make(depth, &room_);
        i->i_spriteindex = mark;
        i->i_visible = visible;
    }
    // A tile of background `mark` at that depth.
    void Tile(float depth, int32_t mark, bool visible = true)
    {
        // The fields go by position: the third is the background, 8 by 8 is the size, then comes
        // the depth, and visible is last.
        room_.InsertTile(CRoomTile{0, 0, mark, 0, 0, 8, 8, depth, 0, 1, 1, 0xFFFFFF, 1, visible});
    }
    std::vector<std::string> Draw()
    {
        // Tiles are inserted in the order a test lists them, 50 before 200 in the second test, so
        // they are sorted before the merge.
        room_.SortTiles();
        // The tiles lie at (0, 0), well inside this rectangle, so none is left out for its
        // position.
        Room_DrawLegacyMerged(&room_, CullRect{-1000, -1000, 1000, 1000});
        return g_Drawn;
    }

    CRoom room_;
    RoomDrawLink savedLink_;
    bool (*savedExists_)(int32_t) = nullptr;
};

using Order = std::vector<std::string>;

TEST_F(RoomDrawOrder, AtEqualDepthInstanceThenParticlesThenTile)
{
    Tile(100, 1);
    Instance(100, 2);
    g_ParticleDepths = {100};
    EXPECT_EQ(Draw(), (Order{"i2", "p100", "t1"}));
}

// By depth: tile 200, instance 150, particles 120, tile 50, the two instances at 5, particles -20.
// The tile at 7 and the instance at 60 are invisible and must leave no entry.
TEST_F(RoomDrawOrder, DeepestFirstAcrossTheThreeSequences)
{
    Instance(5, 1);
    Instance(5, 2);   // placed later: drawn first
    Tile(50, 3);
    Tile(200, 4);
    Tile(7, 5, false);
    Instance(150, 6);
    Instance(60, 7, false);
    g_ParticleDepths = {120, -20};
    EXPECT_EQ(Draw(), (Order{"t4", "i6", "p120", "t3", "i2", "i1", "p-20"}));
}

// The instance at 600 with border 32 in a 400 wide view needs 600 + 32 - 400 = 232; at 990 that
// gives 622, held to 1000 - 400 = 600. The limit at the far edge wins over the one at 0, so a 1200
// wide view ends at 1000 - 1200 = -200. Speed -1 jumps to the target, while 4 moves at most four
// toward it, from 100 to 104 or 96.
TEST_F(RoomDrawOrder, FollowingOneAxis)
{
    const struct {
        const char* what;
        float i, v, size, border, room, speed, want;
    } cases[] = {
        {"borders of half the view keep it centred", 1000, 0, 640, 320, 2000, -1, 680},
        {"never below 0", 10, 100, 400, 32, 1000, -1, 0},
        {"inside the borders it stays", 200, 100, 400, 32, 1000, -1, 100},
        {"right border pushes", 600, 100, 400, 32, 1000, -1, 232},
        {"ends at the room's far edge", 990, 100, 400, 32, 1000, -1, 600},
        {"a view wider than the room", 10, 0, 1200, 32, 1000, -1, -200},
        {"speed 4 to the right", 600, 100, 400, 32, 1000, 4, 104},
        {"speed 4 to the left", 10, 100, 400, 32, 1000, 4, 96},
        {"speed 0 holds it", 600, 100, 400, 32, 1000, 0, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Room_FollowAxis(c.i, c.v, c.size, c.border, c.room, c.speed), c.want) << c.what;
}

// The scale is the application surface over the port: 640 / 320 and 480 / 240 give 2. A hidden
// view or a port side of 0 leaves 1, so there is no division by zero.
TEST_F(RoomDrawOrder, PortScaleStaysOneWithoutAnExtent)
{
    int savedW = 0, savedH = 0;
    GR_Surface_GetApplicationSize(&savedW, &savedH);
    GR_Surface_SetApplicationSize(640, 480);
    room_.viewsEnabled = true;
    const struct {
        bool visible;
        int32_t portW, portH;
        float scaleX, scaleY;
    } cases[] = {{true, 320, 240, 2, 2}, {false, 320, 240, 1, 1}, {true, 0, 0, 1, 1}, {true, 640, 0, 1, 1}};
    for (const auto& c : cases) {
        room_.views[0].visible = c.visible;
        room_.views[0].portW = c.portW;
        room_.views[0].portH = c.portH;
        Room_UpdateViews(&room_);
        EXPECT_EQ(g_WindowMappingInputs.portScaleX, c.scaleX) << c.portW;
        EXPECT_EQ(g_WindowMappingInputs.portScaleY, c.scaleY) << c.portH;
        EXPECT_EQ(g_WindowState.mappings[0].inUse, c.visible);
    }
    // The last case left view 0 visible with its mapping in use, so this shows that turning views
    // off releases it.
    room_.viewsEnabled = false;
    Room_UpdateViews(&room_);
    EXPECT_FALSE(g_WindowState.mappings[0].inUse);
    GR_Surface_SetApplicationSize(savedW, savedH);
    // The surface size and the port scales are global and would carry over into later tests.
    g_WindowMappingInputs.portScaleX = g_WindowMappingInputs.portScaleY = 1;
}

}  // namespace
