// Layers through a room's life: the running copy of a stored room's layers, and the per-frame
// layer update (scrolling, sprite and background animation, tile animation).
#include <cmath>
#include <cstring>

#include "core/memory/memory.h"
#include "core/system/timing.h"
#include "script/value.h"
#include "assets/game_file.h"
#include "world/instances/instance.h"
#include "world/layers/layer_links.h"
#include "world/layers/layer_manager.h"
#include "world/layers/layer_pools.h"
#include "world/rooms/room.h"

// Gives a running room its own set of layers and moves them on each frame. CopyRoomLayers empties
// the target, then walks the source's layers in order; CopyElement takes a pool item of the same
// type for each element and duplicates what the copy must own, after which the copy is linked and
// indexed under its old id. UpdateLayers works on such lists: it scrolls each layer and hands
// sprite and background indices to Animate and tilemaps to AnimateTilemap. Both ask g_LayerAssets
// for frame data; without those links a sprite counts as having 0 frames and tilemaps stand still.
LayerAssetLink g_LayerAssets = {};

namespace {

// T must be the struct that belongs to from->type, because the type alone picks the pool and so
// the size of the item. The assignment copies pointers as they are, so CopyElement has to replace
// those the copy may not share.
template <typename T>
T* CopyOf(const CLayerElement* from)
{
    auto* copy = static_cast<T*>(LayerPools_Take(from->type));
    if (copy != nullptr)
        *copy = *static_cast<const T*>(from);
    return copy;
}

// A copy of one element with the same id and name, not linked; null to skip it.
CLayerElement* CopyElement(const CLayerElement* from)
{
    CLayerElement* copy = nullptr;
    switch (from->type) {
    case kLayerElementBackground: {
        const auto* source = static_cast<const CLayerBackgroundElement*>(from);
        if (source->record == nullptr)
            return nullptr;
        auto* e = CopyOf<CLayerBackgroundElement>(from);
        if (e == nullptr)
            return nullptr;
        // The record holds the running imageIndex, which Animate changes in place; a shared record
        // would animate the source's background too.
        e->record = static_cast<CLayerBackgroundRecord*>(MEMORY_ALLOC_OR_END(sizeof(CLayerBackgroundRecord)));
        if (e->record != nullptr)
            *e->record = *source->record;
        copy = e;
        break;
    }
    case kLayerElementInstance: {
        auto* e = CopyOf<CLayerInstanceElement>(from);
        // Only the pointer is dropped. The copied instanceId still tells which instance the
        // element stands for.
        if (e != nullptr)
            e->instance = nullptr;
        copy = e;
        break;
    }
    case kLayerElementTilemap: {
        const auto* source = static_cast<const CLayerTilemapElement*>(from);
        auto* e = CopyOf<CLayerTilemapElement>(from);
        if (e == nullptr)
            return nullptr;
        e->mask = kTileDefaultMask;
        // Cleared before the size test, so a map without cells does not keep pointing at the
        // source's array.
        e->data = nullptr;
        const int64_t cells = Tilemap_CellCount(source->width, source->height);
        if (source->data != nullptr && cells > 0) {
            e->data = static_cast<uint32_t*>(MEMORY_ALLOC_OR_END(size_t(cells) * sizeof(uint32_t)));
            if (e->data != nullptr)
                std::memcpy(e->data, source->data, size_t(cells) * sizeof(uint32_t));
        }
        copy = e;
        break;
    }
    case kLayerElementSprite:
        copy = CopyOf<CLayerSpriteElement>(from);
        break;
    case kLayerElementParticleSystem:
        copy = CopyOf<CLayerParticleElement>(from);
        break;
    case kLayerElementTile:
        copy = CopyOf<CLayerTileElement>(from);
        break;
    default:
        return nullptr;
    }
    if (copy != nullptr) {
        // ownsName was copied as true, so the copy needs its own text; otherwise two elements
        // would own the same one. A name that is not owned stays shared.
        if (from->ownsName)
            copy->name = DuplicateString(from->name);
        // These values describe the source's place in its own list; CopyRoomLayers sets the links
        // anew.
        copy->built = false;
        copy->layer = nullptr;
        copy->next = copy->prev = nullptr;
    }
    return copy;
}

// Advances an animation index by its speed and wraps it once into the sprite's frames.
void Animate(float& index, float speed, int32_t speedType, int32_t sprite, float fps)
{
    // Speed type 1 is frames per call, anything else frames per second: speed 15 at 60 fps adds
    // 0.25.
    index += speedType == 1 ? speed : speed / fps;
    int32_t frames = g_LayerAssets.spriteFrames ? g_LayerAssets.spriteFrames(sprite) : -1;
    if (frames < 0)
        frames = 0;
    // With 8 frames, 7.9 + 0.25 = 8.15 becomes 0.15, and -0.15 becomes 7.85. With 0 frames the
    // index is left as it is.
    const float n = float(frames);
    if (index >= n)
        index -= n;
    else if (index < 0)
        index += n;
}

void AnimateTilemap(CLayerTilemapElement* map, float fps)
{
    TileSetInfo set;
    if (g_LayerAssets.tileSet == nullptr || !g_LayerAssets.tileSet(map->tileset, &set))
        return;
    // A frame time of 0 does not animate; 0 frames per tile keeps frame 0.
    if (set.frameTime <= 0 || set.framesPerTile <= 0)
        return;
    // The frame time is in microseconds: 100000 gives 10 frames per second, about 0.167 per call
    // at 60 fps.
    map->frame += float(1000000.0 / double(set.frameTime) / double(fps));
    map->frame = std::fmod(map->frame, float(set.framesPerTile));
    // fmod keeps the sign of its first argument and passes NaN on; the negated test catches both.
    if (!(map->frame >= 0))
        map->frame = 0;
}

} // namespace

void CLayerManager::CopyRoomLayers(CRoom* target, const CRoom* source)
{
    if (target == nullptr)
        return;
    // Runs before the source is checked, so a null source leaves the target without layers.
    CleanUpRoomLayers(target);
    if (source == nullptr)
        return;
    for (const CLayer* from = source->layerHead; from != nullptr; from = from->next) {
        CLayer* layer = GetNewLayer();
        if (layer == nullptr)
            return;
        layer->id = from->id;
        layer->depth = from->depth;
        layer->x = from->x;
        layer->y = from->y;
        layer->hspeed = from->hspeed;
        layer->vspeed = from->vspeed;
        layer->visible = from->visible;
        layer->beginScript = from->beginScript;
        layer->endScript = from->endScript;
        layer->shader = from->shader;
        // A name inside the game file is shared without being owned; any other text is duplicated,
        // so that the copy does not depend on the source layer's name.
        if (from->name != nullptr && !IsWadPointer(from->name)) {
            layer->name = DuplicateString(from->name);
            layer->ownsName = true;
        } else {
            layer->name = from->name;
        }
        if (layer->beginScript != -1 || layer->endScript != -1)
            EnsureLayerScriptInstance();
        for (const CLayerElement* e = from->first; e != nullptr; e = e->next) {
            CLayerElement* copy = CopyElement(e);
            if (copy == nullptr)
                continue;
            // Linking at the front reverses the list: source elements A, B, C end up as C, B, A.
            // The layers themselves are appended at the tail and keep their order.
            copy->prev = nullptr;
            copy->next = layer->first;
            if (layer->first != nullptr)
                layer->first->prev = copy;
            else
                layer->last = copy;
            layer->first = copy;
            copy->layer = layer;
            ++layer->elementCount;
            IndexElement(target, copy);
        }
        layer->prev = target->layerTail;
        if (target->layerTail != nullptr)
            target->layerTail->next = layer;
        else
            target->layerHead = layer;
        target->layerTail = layer;
        if (!target->layerMap.Insert(layer->id, layer))
            MemoryManager::OnRefused();
        ++target->layerCount;
    }
}

void CLayerManager::UpdateLayers(CRoom* room)
{
    if (room == nullptr)
        return;
    double rate = g_GameTimer.GetFPS();
    // Animation divides by this value, so a rate of 0 or less counts as 1.
    const float fps = rate > 0 ? float(rate) : 1.0f;
    for (CLayer* layer = room->layerHead; layer != nullptr; layer = layer->next) {
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
            switch (e->type) {
            case kLayerElementBackground:
                if (CLayerBackgroundRecord* r = static_cast<CLayerBackgroundElement*>(e)->record)
                    Animate(r->imageIndex, r->imageSpeed, r->speedType, r->sprite, fps);
                break;
            case kLayerElementSprite: {
                auto* s = static_cast<CLayerSpriteElement*>(e);
                Animate(s->imageIndex, s->imageSpeed, s->speedType, s->sprite, fps);
                break;
            }
            case kLayerElementTilemap:
                AnimateTilemap(static_cast<CLayerTilemapElement*>(e), fps);
                break;
            case kLayerElementInstance: {
                CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
                // A deactivated instance ends the walk of this layer for the frame: elements
                // behind it are not animated, though the layer has already scrolled.
                if (instance != nullptr && instance->i_deactivated)
                    goto nextLayer;
                break;
            }
            default:
                break;
            }
        }
    nextLayer:;
    }
}

void CRoom::UpdateLayers() { CLayerManager::UpdateLayers(this); }
