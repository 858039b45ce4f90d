// Drawing of layer elements: background fills and tiled or stretched backgrounds, sprite and
// legacy tile elements, tilemaps (mirror, flip, rotate, animation frame, masks) and single
// tiles. Room drawing walks the layers deepest first (room->layerTail towards layerHead,
// through CLayer::prev) and hands each visible layer to LayerDraw_Elements.
#pragma once

#include <cstdint>

#include "render/state/graphics_frame.h"

class CInstance;
class CRoom;
struct CLayer;
struct CLayerElement;
struct CLayerTilemapElement;

// How instance elements are drawn: draw(instance, data); a null draw draws none.
struct LayerInstanceDraw {
    void (*draw)(CInstance* instance, void* data);
    void* data;
};

// Draws one element of the layer by its type. Instance elements go to drawInstance; particle
// system elements to the particle hook (nothing until particles exist).
void LayerDraw_Element(CLayer* layer, CLayerElement* element, const CullRect& cull,
                       const LayerInstanceDraw& drawInstance);

// Draws the layer's elements in list order; the walk ends at the element of a deactivated
// instance. Safe when drawInstance runs game code that adds or removes layers or elements:
// a link whose element left the layer meanwhile ends the walk instead of being followed.
void LayerDraw_Elements(CRoom* room, CLayer* layer, const CullRect& cull, const LayerInstanceDraw& drawInstance);

// A tilemap with its top-left corner at the layer's offset plus its position (layer given) at
// the current drawing depth, or at (x, y) and depth (no layer: draw_tilemap).
void LayerDraw_Tilemap(const CullRect& cull, const CLayer* layer, const CLayerTilemapElement* map, float x, float y,
                       float depth);
// One tile word of the tile set in the frame (taken modulo the frames per tile) at (x, y):
// draw_tile.
void LayerDraw_Tile(int32_t tileset, uint32_t word, int32_t frame, float x, float y, float depth);

// Particle systems drawn for a layer element (installed by the particle systems).
extern void (*g_LayerDrawParticleSystem)(int32_t system);
