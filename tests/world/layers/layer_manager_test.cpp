// The layer manager on plain rooms: depth order and depth moves, pool refills, the rooms' id
// maps, and element walks that stay valid while elements are recycled under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/containers/open_hash_map.h"
#include "world/layers/layer_links.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room.h"

namespace {

std::vector<int32_t> Order(const CRoom& room)
{
    std::vector<int32_t> ids;
    for (const CLayer* l = room.layerHead; l != nullptr; l = l->next)
        ids.push_back(l->id);
    return ids;
}

TEST(LayerManager, EqualDepthsKeepTheirOrderAndMovesLandAtTheEnds)
{
    CRoom room;
    CLayer* l1 = CLayerManager::CreateLayer(&room, 100, "L1");
    CLayer* l2 = CLayerManager::CreateLayer(&room, 100, "L2");
    CLayer* l3 = CLayerManager::CreateLayer(&room, 100, "L3");
    CLayer* shallow = CLayerManager::CreateLayer(&room, 0, nullptr);
    CLayer* deep = CLayerManager::CreateLayer(&room, 200, nullptr);
    EXPECT_EQ(Order(room), (std::vector<int32_t>{shallow->id, l1->id, l2->id, l3->id, deep->id}));
    CLayerManager::SetLayerDepth(&room, shallow, 100);   // after L3
    EXPECT_EQ(Order(room), (std::vector<int32_t>{l1->id, l2->id, l3->id, shallow->id, deep->id}));
    CLayerManager::SetLayerDepth(&room, deep, 100);      // before L1
    EXPECT_EQ(Order(room), (std::vector<int32_t>{deep->id, l1->id, l2->id, l3->id, shallow->id}));
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, "l2"), l2);
    room.FreeLayers();
    EXPECT_EQ(room.layerHead, nullptr);
}

TEST(LayerManager, PoolsRefillWithDoublingBatches)
{
    CLayerManager::Init();
    CRoom room;
    const int32_t made = LayerPools_Made(0);
    // Take every pooled layer, then one more: a batch of 32; after those, one of 64.
    std::vector<CLayer*> layers;
    while (LayerPools_Made(0) == made)
        layers.push_back(CLayerManager::CreateLayer(&room, 0, nullptr));
    const int32_t first = LayerPools_Made(0) - made;
    while (LayerPools_Made(0) == made + first)
        layers.push_back(CLayerManager::CreateLayer(&room, 0, nullptr));
    const int32_t second = LayerPools_Made(0) - made - first;
    EXPECT_EQ(second, 2 * first);
    EXPECT_GE(first, 32);
    // Returned layers are handed out again, the last returned first.
    CLayer* last = layers.back();
    CLayerManager::DestroyLayer(&room, last->id);
    EXPECT_EQ(CLayerManager::CreateLayer(&room, 5, nullptr), last);
    room.FreeLayers();
}

TEST(LayerManager, RoomMapsGrowBeforeThe78thEntryAndKeepFarKeysApart)
{
    OpenHashMap<int32_t, int32_t> map(128);
    for (int32_t k = 0; k < 77; ++k)
        map.Insert(k, k);
    EXPECT_EQ(map.Capacity(), 128);
    map.Insert(77, 77);
    EXPECT_EQ(map.Capacity(), 256);
    OpenHashMap<int32_t, int32_t> homes(128);
    homes.Insert(0, 1);
    homes.Insert(127, 2);
    EXPECT_EQ(homes.EntryAt(1).key, 0);
    EXPECT_EQ(homes.EntryAt(0).key, 127);
    // Keys 2^31 apart share a hash but stay two keys.
    homes.Insert(int32_t(0x80000000u), 3);
    EXPECT_EQ(*homes.Find(0), 1);
    EXPECT_EQ(*homes.Find(int32_t(0x80000000u)), 3);
    homes.Remove(0);
    EXPECT_EQ(homes.Find(0), nullptr);
    EXPECT_EQ(*homes.Find(int32_t(0x80000000u)), 3);
}

TEST(LayerManager, WalksDoNotFollowRecycledElements)
{
    CRoom room;
    CLayer* layer = CLayerManager::CreateLayer(&room, 0, nullptr);
    CLayer* other = CLayerManager::CreateLayer(&room, 1, nullptr);
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(CLayerManager::AddElement(&room, layer, CLayerManager::GetNewSpriteElement(), true));
    CLayerElement* first = layer->first;
    CLayerElement* next = first->next;
    const int32_t nextId = next->id;
    const uint32_t stamp = g_Layers.structureStamp;
    // Game code removes the next element and its item is reused on another layer at once.
    CLayerManager::RemoveElement(&room, nextId, false, false);
    const int32_t reused = CLayerManager::AddElement(&room, other, CLayerManager::GetNewSpriteElement(), true);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, reused), next);   // the same item, recycled
    EXPECT_EQ(Layer_NextAfterCode(&room, layer, next, nextId, stamp), nullptr);
    // Nothing changed: the saved link is followed as it is.
    const uint32_t now = g_Layers.structureStamp;
    EXPECT_EQ(Layer_NextAfterCode(&room, layer, first->next, first->next->id, now), first->next);
    // An element removed with the destroy flag whose instance id is -14 destroys nothing, and
    // a dynamic layer emptied on request goes.
    CLayer* dynamic = CLayerManager::CreateDynamicLayer(&room, 7);
    CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
    e->instanceId = -14;
    const int32_t id = CLayerManager::AddElement(&room, dynamic, e, false);
    const int32_t dynamicId = dynamic->id;
    CLayerManager::RemoveElement(&room, id, true, true);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, dynamicId), nullptr);
    room.FreeLayers();
}

}  // namespace

namespace {

// The frame counts and tile sets the animation reads, as the sprites and backgrounds answer.
int32_t FourFrames(int32_t sprite) { return sprite == 1 ? 4 : -1; }
bool ThreeFrameTiles(int32_t index, TileSetInfo* out)
{
    if (index > 1)
        return false;
    *out = TileSetInfo{16, 16, 0, 0, 4, 3, 8, index == 0 ? 0 : 1000000 / 25, nullptr};
    return true;
}

TEST(LayerManager, UpdateScrollsAndAnimatesUntilADeactivatedInstance)
{
    const LayerAssetLink saved = g_LayerAssets;
    g_LayerAssets = {};
    g_LayerAssets.spriteFrames = FourFrames;
    g_LayerAssets.tileSet = ThreeFrameTiles;
    CRoom room;
    CLayer* layer = CLayerManager::CreateLayer(&room, 0, nullptr);
    layer->hspeed = 2;
    CLayerSpriteElement* forward = CLayerManager::GetNewSpriteElement();
    forward->sprite = 1;
    forward->imageSpeed = 0.5f;
    forward->speedType = 1;
    CLayerSpriteElement* backward = CLayerManager::GetNewSpriteElement();
    backward->sprite = 1;
    backward->imageSpeed = -1;
    backward->speedType = 1;
    CLayerTilemapElement* still = CLayerManager::GetNewTilemapElement();
    still->tileset = 0;   // frame time 0: no animation
    CLayerTilemapElement* moving = CLayerManager::GetNewTilemapElement();
    moving->tileset = 1;
    for (CLayerElement* e : std::vector<CLayerElement*>{moving, still, backward, forward})
        CLayerManager::AddElement(&room, layer, e, true);
    std::vector<float> seen;
    float highestFrame = 0;
    for (int step = 0; step < 9; ++step) {
        room.UpdateLayers();
        seen.push_back(forward->imageIndex);
        highestFrame = std::max(highestFrame, moving->frame);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 0, 0.5f}));
    EXPECT_EQ(layer->x, 18.0f);
    EXPECT_EQ(still->frame, 0.0f);
    EXPECT_LT(highestFrame, 3.0f);
    EXPECT_GT(moving->frame, 0.0f);
    // From index 0 a speed of -1 wraps to 3 and goes on down.
    EXPECT_EQ(backward->imageIndex, 3.0f);
    room.FreeLayers();
    g_LayerAssets = saved;
}

}  // namespace
