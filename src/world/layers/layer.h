// Room layers and the elements on them: plain records. A layer is either pooled (id -1, no
// links) or on exactly one room's depth-ordered list and in that room's maps; an element is
// pooled or on exactly one layer's list. Walks over a layer start at its first element (the
// most recently added) and follow the next links.
#pragma once

#include <cstdint>

class CInstance;
struct CLayer;

enum LayerElementType : int32_t {
    kLayerElementBackground = 1,
    kLayerElementInstance = 2,
    kLayerElementTileBlock = 3,     // no loader or built-in makes one; never pooled here
    kLayerElementSprite = 4,
    kLayerElementTilemap = 5,
    kLayerElementParticleSystem = 6,
    kLayerElementTile = 7,
};
constexpr int32_t kLayerElementTypeCount = 8;   // indexable by type

// The head every element starts with.
struct CLayerElement {
    int32_t type;
    int32_t id;               // -1 while pooled
    bool built;               // run-time data bound (instance elements: the instance found)
    const char* name;         // text of the game file or of the element's layer, or an owned copy
    bool ownsName;            // the name is a copy freed with the element (a loaded game's map)
    CLayer* layer;            // null while pooled
    CLayerElement* next;      // towards the layer's last element
    CLayerElement* prev;      // towards the layer's first element
};

// What a background element shows; owned by its element.
struct CLayerBackgroundRecord {
    bool visible;
    bool foreground;
    int32_t sprite;
    bool htiled, vtiled;
    float xscale, yscale;
    bool stretch;
    int32_t blend;            // low 24 bits
    float alpha;
    float imageIndex;
    float imageSpeed;
    int32_t speedType;        // 0 frames per second, 1 frames per game step
};

struct CLayerBackgroundElement : CLayerElement {
    CLayerBackgroundRecord* record;   // null in a fresh element
};

struct CLayerInstanceElement : CLayerElement {
    int32_t instanceId;       // -1 pooled
    CInstance* instance;      // null until built
};

struct CLayerSpriteElement : CLayerElement {
    int32_t sprite;
    float imageIndex;
    float imageSpeed;
    int32_t speedType;
    float xscale, yscale;
    float angle;
    int32_t blend;
    float alpha;
    float x, y;               // relative to the layer's offset
};

struct CLayerTilemapElement : CLayerElement {
    int32_t tileset;          // background index
    float x, y;               // relative to the layer's offset
    int32_t width, height;    // cells
    float frame;              // animation frame, fraction kept
    uint32_t* data;           // width x height words, row by row; may lie in the game file
    uint32_t mask;
};

struct CLayerParticleElement : CLayerElement {
    int32_t system;
};

struct CLayerTileElement : CLayerElement {
    bool visible;
    int32_t sprite;
    float x, y;
    int32_t width, height;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    int32_t left, top;
};

struct CLayer {
    int32_t id;               // -1 while pooled
    int32_t depth;
    float x, y;               // drawing offset
    float hspeed, vspeed;
    bool visible;
    bool beingDestroyed;
    bool dynamic;             // made by the manager for a depth
    bool ownsName;
    const char* name;         // null: unnamed
    int32_t beginScript, endScript, shader;   // -1 none
    CLayerElement* first;
    CLayerElement* last;
    int32_t elementCount;
    CLayer* next;             // deeper
    CLayer* prev;             // shallower
    int64_t madeStamp;        // EventPassCounter when the layer was made
    int64_t walkVisit;        // the start stamp of the last draw walk that visited it
};

// Tile words.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileEmptyMask = 0xFFF80000u;
constexpr uint32_t kTileMirror = 0x10000000u;
constexpr uint32_t kTileFlip = 0x20000000u;
constexpr uint32_t kTileRotate = 0x40000000u;
constexpr uint32_t kTileDefaultMask = 0x7FFFFFFF;

// Cells of a width x height map, in 64 bits; 0 when either size is not positive.
inline int64_t Tilemap_CellCount(int32_t width, int32_t height)
{
    return width > 0 && height > 0 ? int64_t(width) * int64_t(height) : 0;
}
