// A layer's part of a room's save record: its settings, then its background, tilemap, sprite
// and tile elements, each kind in element order. Instance elements are not saved: instances
// come back through their own records and are put on layers by the room reader.
#include "world/layers/layer_manager.h"

#include <initializer_list>
#include <vector>

#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/values/value_save.h"
#include "world/layers/layer.h"
#include "world/rooms/room.h"

namespace {

// Writes one layer to a value buffer and rebuilds it from the same sequence of values. Nothing in
// the sequence names a field, so WriteLayer and ReadLayer must agree on the order, type and number
// of values; a field added on one side alone shifts everything after it. Each kind of element
// forms a block led by its count, which CountOfKind finds in one walk of the list before a second
// walk writes the elements. ReadLayer puts the layer into the room first, collects the elements of
// all four blocks, and adds them to the layer at the end.
int32_t CountOfKind(const CLayer* layer, int32_t type)
{
    int32_t n = 0;
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) n += e->type == type;
    return n;
}

// Writes thirteen values, with flags widened to 32-bit integers; ReadBackgroundRecord must take
// them in the same order.
void WriteBackgroundRecord(IValueBuffer* b, const CLayerBackgroundRecord& r)
{
    WriteS32(b, r.visible);
    WriteS32(b, r.foreground);
    WriteS32(b, r.sprite);
    WriteS32(b, r.htiled);
    WriteS32(b, r.vtiled);
    WriteF32(b, r.xscale);
    WriteF32(b, r.yscale);
    WriteS32(b, r.stretch);
    WriteS32(b, r.blend);
    for (float f : {r.alpha, r.imageIndex, r.imageSpeed}) WriteF32(b, f);
    WriteS32(b, r.speedType);
}

void ReadBackgroundRecord(IValueBuffer* b, CLayerBackgroundRecord& r)
{
    r.visible = ReadS32AsBool(b);
    r.foreground = ReadS32AsBool(b);
    r.sprite = ReadS32(b);
    r.htiled = ReadS32AsBool(b);
    r.vtiled = ReadS32AsBool(b);
    r.xscale = ReadF32(b);
    r.yscale = ReadF32(b);
    r.stretch = ReadS32AsBool(b);
    r.blend = ReadS32(b);
    // A braced list is walked from left to right, so the three floats are read in the order they
    // were written.
    for (float* f : {&r.alpha, &r.imageIndex, &r.imageSpeed}) *f = ReadF32(b);
    r.speedType = ReadS32(b);
}

// A saved name as a copy the caller owns; null for the empty text or a value that is no text.
char* ReadOwnedName(IValueBuffer* b)
{
    char* name = ReadText(b);
    if (name != nullptr && *name != '\0')
        return name;
    // An empty text is released here, since the caller gets null, sets ownsName to false and would
    // never free it.
    MemoryManager::Free(name);
    return nullptr;
}

}  // namespace

void CLayerManager::WriteLayer(IValueBuffer* b, const CLayer* layer)
{
    WriteS32(b, layer->id);
    WriteText(b, layer->name);
    WriteS32(b, layer->depth);
    for (float f : {layer->x, layer->y, layer->hspeed, layer->vspeed}) WriteF32(b, f);
    WriteS32(b, layer->visible);
    WriteS32(b, layer->dynamic);
    for (int32_t n : {layer->beginScript, layer->endScript, layer->shader}) WriteS32(b, n);

    WriteS32(b, CountOfKind(layer, kLayerElementBackground));
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->type != kLayerElementBackground) continue;
        const CLayerBackgroundRecord* r = static_cast<const CLayerBackgroundElement*>(e)->record;
        // A background without a record still counts in the number written above, so a zeroed
        // record with sprite -1 takes its place and keeps the block in step. On reading it becomes
        // a real record.
        CLayerBackgroundRecord none{};
        none.sprite = -1;
        WriteBackgroundRecord(b, r ? *r : none);
    }
    WriteS32(b, CountOfKind(layer, kLayerElementTilemap));
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->type != kLayerElementTilemap) continue;
        const auto* m = static_cast<const CLayerTilemapElement*>(e);
        WriteS32(b, m->tileset);
        WriteText(b, m->name);
        WriteF32(b, m->x);
        WriteF32(b, m->y);
        WriteS32(b, m->width);
        WriteS32(b, m->height);
        WriteF32(b, m->frame);
        const int64_t cells = Tilemap_CellCount(m->width, m->height);
        // The number of words follows from width and height alone, not from whether data exists; a
        // map without data writes a 0 for each cell. ReadLayer derives the same number from the
        // two sizes it has just read.
        for (int64_t i = 0; i < cells; ++i) WriteU32(b, m->data ? m->data[i] : 0);
        WriteU32(b, m->mask);
    }
    WriteS32(b, CountOfKind(layer, kLayerElementSprite));
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->type != kLayerElementSprite) continue;
        const auto* s = static_cast<const CLayerSpriteElement*>(e);
        // Neither the name nor the current imageIndex of a sprite element is written, so a loaded
        // one starts again at frame 0.
        WriteS32(b, s->sprite);
        WriteF32(b, s->imageSpeed);
        WriteS32(b, s->speedType);
        for (float f : {s->xscale, s->yscale, s->angle}) WriteF32(b, f);
        WriteU32(b, uint32_t(s->blend));
        for (float f : {s->alpha, s->x, s->y}) WriteF32(b, f);
    }
    WriteS32(b, CountOfKind(layer, kLayerElementTile));
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->type != kLayerElementTile) continue;
        const auto* t = static_cast<const CLayerTileElement*>(e);
        WriteS32(b, t->visible);
        WriteS32(b, t->sprite);
        WriteF32(b, t->x);
        WriteF32(b, t->y);
        WriteS32(b, t->width);
        WriteS32(b, t->height);
        // The constant 0.0 fills a slot that ReadLayer reads and drops; without it blend would be
        // read from the wrong place.
        for (float f : {t->xscale, t->yscale, 0.0f}) WriteF32(b, f);
        WriteU32(b, t->blend);
        WriteF32(b, t->alpha);
        WriteS32(b, t->left);
        WriteS32(b, t->top);
    }
}

// The layer keeps its saved id; its elements get fresh ids as they are added, and the list
// holds them in the order read (elements are linked at the front, so they go in last first).
void CLayerManager::ReadLayer(CRoom* room, IValueBuffer* b)
{
    CLayer* layer = GetNewLayer();
    layer->id = ReadS32(b);
    layer->name = ReadOwnedName(b);
    // A loaded name is a copy even if the saved layer shared its text with the game file, so the
    // layer owns it whenever there is one.
    layer->ownsName = layer->name != nullptr;
    layer->depth = ReadS32(b);
    for (float* f : {&layer->x, &layer->y, &layer->hspeed, &layer->vspeed}) *f = ReadF32(b);
    layer->visible = ReadS32AsBool(b);
    layer->dynamic = ReadS32AsBool(b);
    for (int32_t* n : {&layer->beginScript, &layer->endScript, &layer->shader}) *n = ReadS32(b);
    // Keeps the counter from falling below an id in use: with the counter at 5, a saved id of 9
    // raises it to 9, while a saved id of 3 leaves it at 5.
    if (layer->id > g_Layers.layerIdCounter) g_Layers.layerIdCounter = layer->id;
    // Id, name and depth are filled in by now, so the layer enters the room with its final values.
    InsertLayer(room, layer);

    // Holds all kinds in the order read. The list is therefore grouped by kind after loading: a
    // sprite that stood before a background in the saved layer now comes after it.
    std::vector<CLayerElement*> read;
    // The count is read once, when the loop starts; zero or a negative count skips the block. The
    // three loops below work the same way.
    for (int32_t i = 0, n = ReadS32(b); i < n; ++i) {
        CLayerBackgroundElement* e = GetNewBackgroundElement();
        e->record = static_cast<CLayerBackgroundRecord*>(MEMORY_ALLOC_OR_END(sizeof(CLayerBackgroundRecord)));
        ReadBackgroundRecord(b, *e->record);
        read.push_back(e);
    }
    for (int32_t i = 0, n = ReadS32(b); i < n; ++i) {
        CLayerTilemapElement* e = GetNewTilemapElement();
        e->tileset = ReadS32(b);
        e->name = ReadOwnedName(b);
        e->ownsName = e->name != nullptr;
        e->x = ReadF32(b);
        e->y = ReadF32(b);
        e->width = ReadS32(b);
        e->height = ReadS32(b);
        e->frame = ReadF32(b);
        const int64_t cells = Tilemap_CellCount(e->width, e->height);
        // A map with no cells gets no array, and the loop below then reads nothing.
        e->data = cells > 0 ? static_cast<uint32_t*>(MEMORY_ALLOC_OR_END(size_t(cells) * sizeof(uint32_t))) : nullptr;
        for (int64_t c = 0; c < cells; ++c) {
            // The word is taken from the buffer before the test for an array, so the mask is read
            // from its own place either way.
            const uint32_t word = ReadU32(b);
            if (e->data) e->data[c] = word;
        }
        e->mask = ReadU32(b);
        read.push_back(e);
    }
    for (int32_t i = 0, n = ReadS32(b); i < n; ++i) {
        CLayerSpriteElement* e = GetNewSpriteElement();
        e->sprite = ReadS32(b);
        e->imageSpeed = ReadF32(b);
        e->speedType = ReadS32(b);
        for (float* f : {&e->xscale, &e->yscale, &e->angle}) *f = ReadF32(b);
        // blend is signed in the sprite element but travels as an unsigned word; the casts on both
        // sides keep its bits, so -1 comes back as -1.
        e->blend = int32_t(ReadU32(b));
        for (float* f : {&e->alpha, &e->x, &e->y}) *f = ReadF32(b);
        e->imageIndex = 0;
        read.push_back(e);
    }
    for (int32_t i = 0, n = ReadS32(b); i < n; ++i) {
        CLayerTileElement* e = GetNewTileElement();
        e->visible = ReadS32AsBool(b);
        e->sprite = ReadS32(b);
        e->x = ReadF32(b);
        e->y = ReadF32(b);
        e->width = ReadS32(b);
        e->height = ReadS32(b);
        e->xscale = ReadF32(b);
        e->yscale = ReadF32(b);
        (void)ReadF32(b);   // reserved
        e->blend = ReadU32(b);
        e->alpha = ReadF32(b);
        e->left = ReadS32(b);
        e->top = ReadS32(b);
        read.push_back(e);
    }
    // The last argument leaves the elements unbuilt; they are only added to the layer here.
    for (auto it = read.rbegin(); it != read.rend(); ++it) AddElement(room, layer, *it, false);
}
