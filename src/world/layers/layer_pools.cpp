// The recycling pools of layers and elements: each hands out the item most recently returned
// to it; an empty pool makes a batch of new items and doubles the batch for its next refill.
// Items are never given back to the memory manager while the program runs.
#include <vector>

#include "core/memory/memory.h"
#include "world/layers/layer_manager.h"
#include "world/layers/layer_pools.h"

namespace {

struct Pool {
    size_t itemSize;
    int32_t batch;
    int32_t made;
    std::vector<void*> free;   // LIFO
};

// Index 0 layers, then by element type (3, tile blocks, is never pooled).
Pool s_pools[kLayerElementTypeCount] = {
    {sizeof(CLayer), 32, 0, {}},
    {sizeof(CLayerBackgroundElement), 32, 0, {}},
    {sizeof(CLayerInstanceElement), 256, 0, {}},
    {0, 0, 0, {}},
    {sizeof(CLayerSpriteElement), 64, 0, {}},
    {sizeof(CLayerTilemapElement), 32, 0, {}},
    {sizeof(CLayerParticleElement), 32, 0, {}},
    {sizeof(CLayerTileElement), 1024, 0, {}},
};

void MakeBatch(Pool& pool, int32_t count)
{
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(pool.itemSize * size_t(count)));
    if (block == nullptr)
        return;
    pool.made += count;
    pool.free.reserve(size_t(pool.made));
    // The first item of the batch is handed out first.
    for (int32_t i = count - 1; i >= 0; --i)
        pool.free.push_back(block + size_t(i) * pool.itemSize);
}

} // namespace

void LayerPools_MakeFirstBatches()
{
    for (Pool& pool : s_pools)
        if (pool.itemSize != 0 && pool.made == 0)
            MakeBatch(pool, pool.batch);
}

void* LayerPools_Take(int32_t kind)
{
    Pool& pool = s_pools[kind];
    if (pool.free.empty()) {
        MakeBatch(pool, pool.batch);
        pool.batch *= 2;
        if (pool.free.empty())
            return nullptr;
    }
    void* item = pool.free.back();
    pool.free.pop_back();
    return item;
}

void LayerPools_Give(int32_t kind, void* item)
{
    if (item != nullptr)
        s_pools[kind].free.push_back(item);
}

int32_t LayerPools_Made(int32_t kind)
{
    return kind >= 0 && kind < kLayerElementTypeCount ? s_pools[kind].made : 0;
}

void ResetLayer(CLayer* layer)
{
    *layer = CLayer{};
    layer->id = -1;
    layer->visible = true;
    layer->beginScript = layer->endScript = layer->shader = -1;
}

void ResetElement(CLayerElement* element, int32_t type)
{
    switch (type) {
    case kLayerElementBackground:
        *static_cast<CLayerBackgroundElement*>(element) = CLayerBackgroundElement{};
        break;
    case kLayerElementInstance: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        *e = CLayerInstanceElement{};
        e->instanceId = -1;
        break;
    }
    case kLayerElementSprite: {
        auto* e = static_cast<CLayerSpriteElement*>(element);
        *e = CLayerSpriteElement{};
        e->sprite = -1;
        e->imageSpeed = e->xscale = e->yscale = e->alpha = 1.0f;
        e->blend = -1;
        break;
    }
    case kLayerElementTilemap: {
        auto* e = static_cast<CLayerTilemapElement*>(element);
        *e = CLayerTilemapElement{};
        e->tileset = -1;
        e->mask = kTileDefaultMask;
        break;
    }
    case kLayerElementParticleSystem: {
        auto* e = static_cast<CLayerParticleElement*>(element);
        *e = CLayerParticleElement{};
        e->system = -1;
        break;
    }
    case kLayerElementTile: {
        auto* e = static_cast<CLayerTileElement*>(element);
        *e = CLayerTileElement{};
        e->sprite = -1;
        e->xscale = e->yscale = e->alpha = 1.0f;
        e->blend = 0xFFFFFFFFu;
        break;
    }
    default:
        break;
    }
    element->type = type;
    element->id = -1;
}
