// The room save record: views saved as whole numbers, tiles keeping their ids without moving
// the tile id counter, layers with background elements written before a tilemap between them,
// and sprite and tile element records word by word, read back under their own layer ids with
// fresh element ids.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/memory.h"
#include "data/buffer.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"

namespace {

int32_t S32At(const IBuffer& b, int64_t at)
{
    int32_t v;
    std::memcpy(&v, b.data + at, 4);
    return v;
}

// Offsets with alignment 1 and empty caption and code texts (one byte each).
constexpr int64_t kViewsAt = 1 + 6 * 4 + 1 + 8 * 13 * 4 + 4;
constexpr int64_t kTilesAt = kViewsAt + 8 * 17 * 4;
constexpr int64_t kLayersAt = kTilesAt + 4;   // with no tiles

TEST(RoomSave, ViewsAreWholeNumbersAndTilesKeepTheirIds)
{
    CRoom room;
    room.views[0].viewX = 10.75f;
    room.views[0].viewY = -3.5f;
    CRoomTile tile{};
    tile.visible = true;
    tile.depth = 5;
    for (int32_t id : {7, 9}) {
        const int32_t index = room.InsertTile(tile);
        room.tiles[index].id = id;
    }
    Room_SetLastTileID(20);

    IBuffer b(16, eBuffer_Grow, 1);
    room.Serialise(&b);
    EXPECT_EQ(S32At(b, kViewsAt + 4), 10);
    EXPECT_EQ(S32At(b, kViewsAt + 8), -3);
    EXPECT_EQ(S32At(b, kTilesAt), 2);

    b.position = 0;
    CRoom back;
    back.Deserialise(&b, false);
    EXPECT_EQ(back.views[0].viewX, 10.0f);
    EXPECT_EQ(back.views[0].viewY, -3.0f);
    EXPECT_GE(back.FindTile(7), 0);
    EXPECT_GE(back.FindTile(9), 0);
    EXPECT_EQ(g_RoomLastTileId, 20) << "the next tile_add answers what it would have before";
    EXPECT_EQ(b.position, int32_t(b.used));
}

TEST(RoomSave, BackgroundsGoBeforeTheTilemapAndLayersKeepTheirIds)
{
    CLayerManager::Init();
    CRoom room;
    CLayer* layer = CLayerManager::CreateLayer(&room, 100, "Ground");
    auto background = [&](int32_t sprite) {
        CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
        e->record = static_cast<CLayerBackgroundRecord*>(MEMORY_ALLOC(sizeof(CLayerBackgroundRecord)));
        *e->record = CLayerBackgroundRecord{};
        e->record->sprite = sprite;
        return CLayerManager::AddElement(&room, layer, e, false);
    };
    const int32_t first = background(11);
    CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
    map->tileset = 4;
    map->width = 2;
    map->height = 1;
    map->data = static_cast<uint32_t*>(MEMORY_ALLOC(2 * sizeof(uint32_t)));
    map->data[0] = 0x10;
    map->data[1] = 0x20;
    CLayerManager::AddElement(&room, layer, map, false);
    background(12);

    IBuffer b(16, eBuffer_Grow, 1);
    room.Serialise(&b);
    int64_t at = kLayersAt;
    EXPECT_EQ(S32At(b, at), 1);
    EXPECT_EQ(S32At(b, at + 4), layer->id);
    at += 8 + 7;   // id, count; "Ground" and its terminator
    at += 10 * 4;  // the layer's settings
    EXPECT_EQ(S32At(b, at), 2) << "two background elements first";
    // Elements are linked at the front: the list runs 12, tilemap, 11.
    EXPECT_EQ(S32At(b, at + 4 + 2 * 4), 12);
    EXPECT_EQ(S32At(b, at + 4 + 13 * 4 + 2 * 4), 11);
    at += 4 + 2 * 13 * 4;
    EXPECT_EQ(S32At(b, at), 1) << "then the tilemap";
    EXPECT_EQ(S32At(b, at + 4), 4);

    b.position = 0;
    CRoom back;
    back.Deserialise(&b, false);
    ASSERT_EQ(back.layerCount, 1);
    CLayer* loaded = back.layerHead;
    EXPECT_EQ(loaded->id, layer->id);
    std::vector<int32_t> types;
    for (CLayerElement* e = loaded->first; e != nullptr; e = e->next) {
        types.push_back(e->type);
        EXPECT_GT(e->id, first + 2) << "loaded elements take fresh ids";
    }
    EXPECT_EQ(types, (std::vector<int32_t>{kLayerElementBackground, kLayerElementBackground, kLayerElementTilemap}));
    auto* loadedMap = static_cast<CLayerTilemapElement*>(loaded->last);
    EXPECT_EQ(loadedMap->data[1], 0x20u);
    back.FreeLayers();
    room.FreeLayers();
}

// Sprite and legacy tile elements: their records word by word (the sprite's image index is not
// written, the tile's reserved word is 0), and read back with their values under fresh ids.
TEST(RoomSave, SpriteAndTileElementsKeepTheirRecordLayout)
{
    CLayerManager::Init();
    CRoom room;
    CLayer* layer = CLayerManager::CreateLayer(&room, 0, "L");
    CLayerSpriteElement* sprite = CLayerManager::GetNewSpriteElement();
    sprite->sprite = 3, sprite->imageIndex = 2, sprite->imageSpeed = 0.5f, sprite->speedType = 1;
    sprite->xscale = 2, sprite->yscale = 3, sprite->angle = 45, sprite->blend = 0xFF00FF, sprite->alpha = 0.5f;
    sprite->x = 10, sprite->y = 20;
    CLayerManager::AddElement(&room, layer, sprite, false);
    CLayerTileElement* tile = CLayerManager::GetNewTileElement();
    tile->visible = true, tile->sprite = 4, tile->x = 1, tile->y = 2, tile->width = 8, tile->height = 9;
    tile->xscale = 1.5f, tile->yscale = 2.5f, tile->blend = 0x123456, tile->alpha = 0.25f, tile->left = 3, tile->top = 4;
    const int32_t tileId = CLayerManager::AddElement(&room, layer, tile, false);

    IBuffer b(16, eBuffer_Grow, 1);
    room.Serialise(&b);
    const int64_t counts = kLayersAt + 8 + 2 + 10 * 4;   // layer count and id, "L", the settings
    EXPECT_EQ(S32At(b, counts), 0) << "no backgrounds";
    EXPECT_EQ(S32At(b, counts + 4), 0) << "no tilemaps";
    EXPECT_EQ(S32At(b, counts + 8), 1) << "one sprite";
    auto f = [](float v) {
        int32_t n;
        std::memcpy(&n, &v, 4);
        return n;
    };
    const std::vector<int32_t> words = {
        3, f(0.5f), 1, f(2), f(3), f(45), 0xFF00FF, f(0.5f), f(10), f(20),            // the sprite
        1,                                                                            // one tile
        1, 4, f(1), f(2), 8, 9, f(1.5f), f(2.5f), 0, 0x123456, f(0.25f), 3, 4,        // the tile
    };
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(S32At(b, counts + 12 + 4 * int64_t(i)), words[i]) << "word " << i;

    b.position = 0;
    CRoom back;
    back.Deserialise(&b, false);
    ASSERT_EQ(back.layerCount, 1);
    const CLayerElement* e = back.layerHead->first;
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->type, kLayerElementSprite);
    const auto* s = static_cast<const CLayerSpriteElement*>(e);
    EXPECT_EQ(s->imageIndex, 0.0f) << "the image index starts again";
    EXPECT_EQ(s->angle, 45.0f);
    EXPECT_EQ(s->blend, 0xFF00FF);
    EXPECT_GT(s->id, tileId);
    ASSERT_NE(e->next, nullptr);
    ASSERT_EQ(e->next->type, kLayerElementTile);
    const auto* t = static_cast<const CLayerTileElement*>(e->next);
    EXPECT_EQ(t->top, 4);
    EXPECT_EQ(t->blend, 0x123456u);
    EXPECT_GT(t->id, tileId) << "legacy tiles take fresh ids too";
    EXPECT_NE(t->id, s->id);
    back.FreeLayers();
    room.FreeLayers();
}

}  // namespace
