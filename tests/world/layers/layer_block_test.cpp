// The ROOM record's layer block: builder-made rooms read into stored rooms, copied into
// running rooms, and spoiled blocks refused before any room is built.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/game_file.h"
#include "world/gamefile/header.h"
#include "world/layers/layer_manager.h"
#include "world/gamefile/loader.h"
#include "world/rooms/room.h"
#include "world/room_support.h"
#include "world/rooms/room_table.h"

namespace {

// The tests build a file from kLayered, load it and look at the stored room, at running rooms
// copied from it, or at the refusal after one word was spoiled. The two static helpers flatten a
// layer's element list into a vector, so that a whole walk order is compared at once.
class LayerBlockTest : public RoomTest {
public:
    void SetUp() override
    {
        RoomTest::SetUp();
        Layers_Install();
    }
    void TearDown() override
    {
        RoomTest::TearDown();
        // The header is a global that outlives the test, so the flag is cleared here to keep it
        // from reaching later tests in the same process.
        g_GameHeader.version2 = false;
    }

    static std::vector<int32_t> InstanceIds(const CLayer* layer)
    {
        // The type is tested before the cast, since a layer's list may mix element kinds and only
        // instance elements have an instanceId.
        std::vector<int32_t> ids;
        for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
            if (e->type == kLayerElementInstance)
                ids.push_back(static_cast<const CLayerInstanceElement*>(e)->instanceId);
        return ids;
    }
    static std::vector<int32_t> Types(const CLayer* layer)
    {
        std::vector<int32_t> types;
        for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
            types.push_back(e->type);
        return types;
    }
};

// The layers of rm_one are listed out of depth order, so the reader has to sort them. The highest
// layer id, 25, is in rm_two, which matters for the ids given to layers made later.
const char* const kLayered = R"(name layered
major 2
object obj_a
end
room rm_one
  instance obj_a 10 10 id 100001
  instance obj_a 20 10 id 100002
  instance obj_a 30 10 id 100003
  layer Backdrop background 300 id 10 offset 4 5 speed 1 0
  layer_background 3 tile 1 0 colour 0x80FF0000 index 2 speed 0.5 speed_type 1
  layer Things instances 0 id 3
  layer_instances 100001 100002 100003
  layer Art assets -50 id 7
  asset_tile 2 8 9 1 2 16 17 scale 2 3 colour 0x40112233
  asset_sprite Star 5 40 50 scale 1.5 1 colour 0xFF00FF00 speed 2 speed_type 1 index 1 angle 90
  layer Ground tiles 100 id 4
  tilemap 1 3 2
  cells 0 1 2 0x10000003
  cells 1 4
  layer Empty assets 10 id 8
  layer Odd 9 20 id 9
end
room rm_two
  layer Top instances -10 id 25
end
)";

TEST_F(LayerBlockTest, StoredRoomReadsEveryLayerType)
{
    Build(kLayered);
    ASSERT_TRUE(Load()) << GameFile_Error();
    CRoom* room = Room_Data(0);
    // All six layers count, including Odd, whose type 9 the reader does not know: it is kept as a
    // layer without elements.
    ASSERT_EQ(room->layerCount, 6);
    // Depth order, and each layer under its id.
    std::vector<int32_t> order;
    for (CLayer* l = room->layerHead; l != nullptr; l = l->next)
        order.push_back(l->id);
    // By depth these are -50, 0, 10, 20, 100 and 300, smallest first.
    EXPECT_EQ(order, (std::vector<int32_t>{7, 3, 8, 9, 4, 10}));
    for (int32_t id : order)
        EXPECT_EQ(CLayerManager::GetLayerFromID(room, id)->id, id);

    // The name in the file is Backdrop, so the lookup must ignore case.
    CLayer* back = CLayerManager::GetLayerFromName(room, "BACKDROP");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->x, 4.0f);
    EXPECT_EQ(back->hspeed, 1.0f);
    auto* bg = static_cast<CLayerBackgroundElement*>(back->first);
    ASSERT_EQ(bg->type, kLayerElementBackground);
    EXPECT_STREQ(bg->name, "Backdrop");
    // The colour 0x80FF0000 is split: the low 24 bits are the blend, 0xFF0000, and the top byte,
    // 0x80 or 128, becomes the alpha 128 / 255, about 0.502.
    EXPECT_EQ(bg->record->blend, 0xFF0000);
    EXPECT_FLOAT_EQ(bg->record->alpha, 128.0f / 255.0f);
    EXPECT_TRUE(bg->record->htiled);
    EXPECT_FALSE(bg->record->vtiled);
    EXPECT_EQ(bg->record->sprite, 3);
    EXPECT_EQ(bg->record->speedType, 1);
    EXPECT_EQ(bg->record->xscale, 1.0f);

    // A stored layer walks its elements in the reverse of file order, unbuilt.
    CLayer* things = CLayerManager::GetLayerFromID(room, 3);
    EXPECT_EQ(InstanceIds(things), (std::vector<int32_t>{100003, 100002, 100001}));
    EXPECT_FALSE(things->first->built);
    EXPECT_EQ(CLayerManager::GetInstanceLayerId(room, 100002), 3);

    CLayer* art = CLayerManager::GetLayerFromID(room, 7);
    // The tile is described first and the sprite second; the stored walk is reversed, so the
    // sprite is at layer->first and the tile at layer->last, as the casts below rely on.
    EXPECT_EQ(Types(art), (std::vector<int32_t>{kLayerElementSprite, kLayerElementTile}));
    auto* star = static_cast<CLayerSpriteElement*>(art->first);
    EXPECT_STREQ(star->name, "Star");
    EXPECT_EQ(star->x, 40.0f);
    EXPECT_EQ(star->blend, 0x00FF00);
    EXPECT_EQ(star->alpha, 1.0f);
    EXPECT_EQ(star->angle, 90.0f);
    EXPECT_EQ(star->imageIndex, 1.0f);
    auto* tile = static_cast<CLayerTileElement*>(art->last);
    EXPECT_EQ(tile->sprite, 2);
    EXPECT_EQ(tile->width, 16);
    EXPECT_EQ(tile->yscale, 3.0f);
    EXPECT_EQ(tile->blend, 0x112233u);
    EXPECT_TRUE(tile->visible);
    EXPECT_EQ(tile->name, nullptr);

    auto* map = static_cast<CLayerTilemapElement*>(CLayerManager::GetLayerFromID(room, 4)->first);
    ASSERT_EQ(map->type, kLayerElementTilemap);
    EXPECT_EQ(map->tileset, 1);
    EXPECT_EQ(map->width, 3);
    EXPECT_EQ(map->height, 2);
    // The stored room does not copy the cells; its data points into the loaded game file and is
    // valid only as long as that is.
    EXPECT_TRUE(IsWadPointer(map->data));
    EXPECT_EQ(map->data[2], 0x10000003u);
    // Cells are stored row by row, so row 1, column 0 of a map three wide is at 1 * 3 + 0 = 3.
    EXPECT_EQ(map->data[3], 4u);
    EXPECT_EQ(map->mask, kTileDefaultMask);

    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 8)->elementCount, 0);   // both lists absent
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 9)->elementCount, 0);   // unknown type

    // Layers made later take ids above every file layer id of every room.
    CLayer* made = CLayerManager::CreateLayer(room, 0, nullptr);
    // The highest id in this room is 10, but rm_two has a layer 25, so the next free id is 26.
    EXPECT_EQ(made->id, 26);
}

TEST_F(LayerBlockTest, RunningCopyWalksInFileOrderWithOwnTiles)
{
    Build(kLayered);
    ASSERT_TRUE(Load()) << GameFile_Error();
    CRoom* stored = Room_Data(0);
    CRoom first, second;
    first.CopyFrom(stored, false, false);
    second.CopyFrom(stored, false, false);
    for (CRoom* copy : {&first, &second}) {
        CLayer* things = CLayerManager::GetLayerFromID(copy, 3);
        // Copying walks the reversed stored list and reverses it again, which brings back the file
        // order.
        EXPECT_EQ(InstanceIds(things), (std::vector<int32_t>{100001, 100002, 100003}));
        // Element ids are the stored room's.
        for (CLayerElement* e = things->first; e != nullptr; e = e->next)
            EXPECT_EQ(CLayerManager::GetElementFromID(stored, e->id)->type, kLayerElementInstance);
        auto* map = static_cast<CLayerTilemapElement*>(CLayerManager::GetLayerFromID(copy, 4)->first);
        // Each running room needs cells of its own: if it kept the file pointer, a changed tile
        // would show in the stored room and in later copies.
        EXPECT_FALSE(IsWadPointer(map->data));
        EXPECT_EQ(map->data[2], 0x10000003u);
    }
    first.FreeLayers();
    second.FreeLayers();
    EXPECT_EQ(first.layerCount, 0);
    // FreeLayers must clear the id map along with the list, or this lookup would return a layer
    // that is no longer in the room.
    EXPECT_EQ(CLayerManager::GetLayerFromID(&first, 3), nullptr);
}

TEST_F(LayerBlockTest, SpoiledBlocksAreRefused)
{
    // Each case finds a word of the built file through its decoded layers and spoils it.
    struct Case {
        const char* what;
        // Gives the position in the built file of the word to overwrite.
        uint32_t (*where)(const gb::FileRoom& room);
        uint32_t value;
        const char* message;
    };
    auto layer = [](const gb::FileRoom& r, int32_t id) {
        for (const gb::FileLayer& l : r.layers)
            if (l.id == id)
                return l;
        return gb::FileLayer{};
    };
    // The lambdas in the table become plain function pointers and so cannot capture. A static
    // local can be used without a capture, which is how they reach the helper.
    static decltype(layer) find = layer;
    // Layers are numbered in the messages by their place in the file, not by id: id 3 is layer 1,
    // id 7 is layer 2 and id 4 is layer 3. Counts and sizes are read as signed, so 0xFFFFFFFE is a
    // width of -2, while offsets are shown unsigned. For the huge map, 3 * 2147483647 is
    // 6442450941, more than 32 bits hold, so the size check needs wider arithmetic.
    const Case cases[] = {
        {"layer count", [](const gb::FileRoom& r) { return r.layer_list; }, 0x40000000,
         "its layer list counts 1073741824 layers, more than the game file holds"},
        {"layer offset", [](const gb::FileRoom& r) { return r.layer_list + 4; }, 0x7FFFFFF0,
         "its layer 0 at offset 2147483632 is not inside the game file"},
        {"layer name", [](const gb::FileRoom& r) { return find(r, 10).at; }, 0xFFFFFF00,
         "the name of its layer 0 is not a text inside the game file"},
        {"instance count", [](const gb::FileRoom& r) { return find(r, 3).at + 36; }, 0xFFFFFFFF,
         "its instance layer 1 lists -1 instances"},
        {"many instances", [](const gb::FileRoom& r) { return find(r, 3).at + 36; }, 0x10000000,
         "its instance layer 1 lists 268435456 instances"},
        {"tile list", [](const gb::FileRoom& r) { return find(r, 7).at + 36; }, 0x7FFFFFFF,
         "its asset tile list at offset 2147483647 is not inside the game file"},
        {"sprite record", [](const gb::FileRoom& r) { return find(r, 7).sprite_list + 4; }, 0xFFFFFFF0,
         "its asset sprite 0 at offset 4294967280 is not inside the game file"},
        {"negative width", [](const gb::FileRoom& r) { return find(r, 4).at + 40; }, 0xFFFFFFFE,
         "its tile layer 3 has a negative size (-2 x 2)"},
        {"huge map", [](const gb::FileRoom& r) { return find(r, 4).at + 44; }, 0x7FFFFFFF,
         "the 3 x 2147483647 tiles of its tile layer 3 are not inside the game file"},
        {"zero layer offset", [](const gb::FileRoom& r) { return r.layer_list + 4; }, 0,
         nullptr},   // a zero offset is skipped
    };
    for (const Case& c : cases) {
        // Built anew for each case, as Put changes the image and one spoiled word must not hide
        // the next.
        Build(kLayered);
        const gb::GameFile file(built_);
        // The position is taken while the file is still intact; a spoiled one might not decode.
        const uint32_t at = c.where(gb::read_rooms(file)[0]);
        Put(at, c.value);
        const std::string refusal = Refusal();
        // A null message marks the case that has to load: a layer offset of zero is passed over
        // and not refused.
        if (c.message == nullptr) {
            EXPECT_EQ(refusal, "") << c.what;
        } else {
            EXPECT_NE(refusal.find(c.message), std::string::npos) << c.what << ": " << refusal;
            EXPECT_NE(refusal.find("room 0 (rm_one)"), std::string::npos) << c.what;
            EXPECT_EQ(Room_Number(), 0) << c.what;
        }
        // Runs after refused and accepted files alike, so that the next case does not load on top
        // of this one's data.
        Loader_FreeGameData();
    }
}

} // namespace
