// Tilemap built-ins (making, editing, resizing, masking and drawing tilemaps) and the pure
// tile-word functions.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "builtins/layers/layer_support.h"
#include "render/state/graphics_frame.h"
#include "world/layers/layer_draw.h"
#include "assets/game_file.h"
#include "world/instances/instance.h"
#include "world/layers/layer_links.h"
#include "vm/calls/builtin_table.h"

namespace {

using Args = ScriptValue*;

// False covers two cases: no lookup hook is installed in g_LayerAssets, or the hook turned the
// index down. Callers must not use `out` after false.
bool TileSet(int32_t index, TileSetInfo* out)
{
    return g_LayerAssets.tileSet != nullptr && g_LayerAssets.tileSet(index, out);
}

// Every function here that works on a map takes it as argument 0, looked up in the current target
// room and limited to elements of the tilemap kind. Callers test the result for null before
// touching it.
CLayerTilemapElement* Map(Args args)
{
    return ElementArg<CLayerTilemapElement>(CLayerManager::GetTargetRoom(), args, 0, kLayerElementTilemap);
}

// The map's tile data after the missing and corrupted tests; null when either failed (the
// debug line or error for `name` printed).
CLayerTilemapElement* MapOrReport(Args args, const char* name, bool reportCorrupted = true)
{
    CLayerTilemapElement* map = Map(args);
    char text[160];
    if (map == nullptr) {
        std::snprintf(text, sizeof text, "%s() - couldn't find specified tilemap\n", name);
        Debug(text);
        return nullptr;
    }
    // A map created with no cells has null data as well, so it ends here too. Callers that never
    // read cells (the masks and the frame) pass false for `reportCorrupted` and still get such a
    // map back.
    if (map->data == nullptr && reportCorrupted) {
        std::snprintf(text, sizeof text, "%s() - tilemap element corrupted", name);
        ShowError(text, false);
        return nullptr;
    }
    return map;
}

// Keeps a word with its top bit set positive: 0x80000000 becomes 2147483648. SetWord below stores
// the same bits as -2147483648, so the two are not interchangeable.
void SetUnsigned(ScriptValue* r, uint32_t value) { SetReal(*r, double(value)); }

// ---- elements ----

void F_GetId(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    // The failure value goes in first, so each early return below leaves -1 for the script. Most
    // handlers here follow this pattern; the ones that answer yes or no start from 0 or false
    // instead.
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_tilemap_get_id() - wrong number of arguments"))
        return;
    CLayer* layer = LayerArg(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        Debug("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    if (layer->name == nullptr)
        return;
    // The map is recognised by carrying the same name as its layer. The first element with that
    // name settles the answer: if it is of another kind the result stays -1, even when a tilemap
    // with that name comes later in the list.
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->name != nullptr && Layer_NameEquals(e->name, layer->name)) {
            if (e->type == kLayerElementTilemap)
                SetReal(*r, e->id);
            return;
        }
    }
}

void F_Exists(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, 0);
    if (!CountIs(argc, 2, "layer_tilemap_exists() - wrong number of arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Debug("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    CLayerElement* e = CLayerManager::GetElementFromID(room, GetArgInt32(args, 1));
    // The id alone is not enough. A tilemap that lives on a different layer from the one in
    // argument 0 gives 0, and so does an element of another kind on the right layer.
    SetReal(*r, e != nullptr && e->layer == layer && e->type == kLayerElementTilemap ? 1 : 0);
}

// Cleared tile data of w x h cells sized in 64 bits; null for no cells or no memory (said on
// the output).
uint32_t* NewCells(int32_t width, int32_t height)
{
    const int64_t cells = Tilemap_CellCount(width, height);
    // An empty size is not an error, so it returns null without a report. Callers therefore can't
    // tell from null alone whether the size was empty or the memory was refused.
    if (cells <= 0)
        return nullptr;
    // The count is tested before the multiplication because the byte size could wrap where size_t
    // is 32 bits: 32768 x 32768 is 2^30 cells, and times 4 bytes that is 2^32, which would wrap to
    // 0 and yield a block far too small.
    auto* data = uint64_t(cells) <= SIZE_MAX / sizeof(uint32_t)
                     ? static_cast<uint32_t*>(MEMORY_ALLOC(size_t(cells) * sizeof(uint32_t)))
                     : nullptr;
    // Reached both when the byte size does not fit size_t and when the allocator returns null; the
    // two are reported the same way.
    if (data == nullptr)
        Function_ReportRefusal();
    return data;
}

void F_Create(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 6, "layer_tilemap_create() - wrong number of arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        Debug("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
    if (map == nullptr)
        return;
    // The script's order is layer, x, y, tile set, width, height, so the tile set is argument 3.
    // The index is stored unchecked; a bad one shows up later, when a function looks the tile set
    // up.
    map->tileset = GetArgInt32(args, 3);
    map->x = GetArgFloat(args, 1);
    map->y = GetArgFloat(args, 2);
    // A negative size makes a map of no cells, like a size of 0.
    map->width = GetArgInt32(args, 4);
    map->height = GetArgInt32(args, 5);
    if (map->width < 0)
        map->width = 0;
    if (map->height < 0)
        map->height = 0;
    // Null data and a size of 0 by 0 are kept together, so that bounds tests against width and
    // height reject every cell of a map without data. A request for 5 by 0 gets no cells and ends
    // as 0 by 0, with the width reset too.
    map->data = NewCells(map->width, map->height);
    if (map->data == nullptr)
        map->width = map->height = 0;   // refused: a map of no cells
    // The element is filled in completely before it is handed to the layer. What AddElement
    // returns is the script's result and replaces the -1 set at the start.
    SetReal(*r, CLayerManager::AddElement(room, layer, map, TargetIsRunning(room)));
}

void F_Destroy(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "layer_tilemap_destroy() - wrong number of arguments"))
        return;
    // The result stays -1 whether or not an element was removed, so a script can't read success
    // from it.
    CLayerManager::RemoveElement(CLayerManager::GetTargetRoom(), GetArgInt32(args, 0), true, false);
}

// Defines a handler that changes one field. `body` is a single statement that may use `m` (the
// map, never null there) and `a` (the arguments). A map that isn't found is skipped without a
// message, and the result is -1 even after a successful change. `script` has to be a string
// literal, since it is joined to the error text at compile time.
#define MAP_SETTER(fn, script, body)                                                                                  \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, 2, script "() - wrong number of arguments"))                                            \
            return;                                                                                                 \
        if (CLayerTilemapElement* m = Map(a))                                                                      \
            body;                                                                                                   \
    }
// The reading counterpart of MAP_SETTER: `value` is an expression on `m`, evaluated only when the
// map was found. A missing map gives -1 silently, which for a position can't be told from a real
// coordinate of -1.
#define MAP_GETTER(fn, script, value)                                                                                 \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, 1, script "() - wrong number of arguments"))                                            \
            return;                                                                                                 \
        if (CLayerTilemapElement* m = Map(a))                                                                      \
            SetReal(*r, value);                                                                                     \
    }

// These need no cell data, so they also work on a map of no cells. The new tile set index is not
// checked against the words already in the map.
MAP_SETTER(F_Tileset, "tilemap_tileset", m->tileset = GetArgInt32(a, 1))
MAP_SETTER(F_X, "tilemap_x", m->x = GetArgFloat(a, 1))
MAP_SETTER(F_Y, "tilemap_y", m->y = GetArgFloat(a, 1))
MAP_GETTER(F_GetTileset, "tilemap_get_tileset", m->tileset)
MAP_GETTER(F_GetWidth, "tilemap_get_width", m->width)
MAP_GETTER(F_GetHeight, "tilemap_get_height", m->height)
MAP_GETTER(F_GetX, "tilemap_get_x", m->x)
MAP_GETTER(F_GetY, "tilemap_get_y", m->y)

void TileSize(ScriptValue* r, int argc, Args args, const char* name, bool width)
{
    SetReal(*r, -1);
    char text[160];
    // The text is built before the count is known to be wrong because CountIs takes the finished
    // message. The same buffer is reused below for the tile set error.
    std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name);
    if (!CountIs(argc, 1, text))
        return;
    CLayerTilemapElement* map = Map(args);
    if (map == nullptr)
        return;
    TileSetInfo set;
    // The tile size belongs to the tile set and not to the map, so a valid map with a bad tile set
    // index still fails here and leaves -1.
    if (!TileSet(map->tileset, &set)) {
        std::snprintf(text, sizeof text, "%s() - could not find tileset for this map", name);
        ShowError(text, false);
        return;
    }
    SetReal(*r, width ? set.tileWidth : set.tileHeight);
}

void F_GetTileWidth(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    TileSize(r, argc, args, "tilemap_get_tile_width", true);
}

void F_GetTileHeight(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    TileSize(r, argc, args, "tilemap_get_tile_height", false);
}

// The map keeps its top-left content; sizes below 1 become 1.
void Resize(CLayerTilemapElement* map, int32_t width, int32_t height)
{
    // Compared before the sizes are raised to 1, so asking a 0 by 0 map for width 0 changes
    // nothing. Asking it for height 5 passes width 0 and height 5, and the map becomes 1 by 5.
    if (width == map->width && height == map->height)
        return;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    // The new block is obtained before the old one is touched; freeing first would lose the map's
    // content when memory runs out.
    uint32_t* cells = NewCells(width, height);
    if (cells == nullptr)
        return;   // no memory: the map stays as it was
    if (map->data != nullptr) {
        // Rows are copied one by one because the two blocks have different strides. Going from 4 x
        // 3 to 6 x 2 copies 2 rows of 4 words, and row 1 moves from offset 4 to offset 6. Cells
        // outside the copied area keep the cleared value from NewCells.
        const int32_t rows = height < map->height ? height : map->height;
        const int32_t columns = width < map->width ? width : map->width;
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(cells + int64_t(row) * width, map->data + int64_t(row) * map->width,
                        size_t(columns > 0 ? columns : 0) * sizeof(uint32_t));
        // Cells for which IsWadPointer is true did not come from the allocator and must not be
        // freed. After the first resize the map holds a block from NewCells, which a later resize
        // does free.
        if (!IsWadPointer(map->data))
            MemoryManager::Free(map->data);
    }
    // The three fields have to change together: a cell is found at row * width + column, so new
    // data with the old width would read the wrong cells or run past the block.
    map->data = cells;
    map->width = width;
    map->height = height;
}

void F_SetWidth(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "tilemap_set_width() - wrong number of arguments"))
        return;
    // The other dimension is passed as it stands, so only the width is asked to change. The result
    // remains -1 on success as well.
    if (CLayerTilemapElement* map = Map(args))
        Resize(map, GetArgInt32(args, 1), map->height);
}

void F_SetHeight(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "tilemap_set_height() - wrong number of arguments"))
        return;
    if (CLayerTilemapElement* map = Map(args))
        Resize(map, map->width, GetArgInt32(args, 1));
}

// Used for range tests only; the word is stored with all its bits. With a map mask of 0xFF, and
// the other masks keeping those bits, 0x105 is tested as tile 5 but still written as 0x105. A mask
// changed later can therefore bring the hidden bits back into play.
uint32_t MaskedIndex(const CLayerTilemapElement* map, uint32_t word)
{
    return word & map->mask & g_Layers.globalTileMask & kTileIndexMask;
}

// ---- cells ----

void F_Set(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetBool(r, false);
    if (!CountIs(argc, 4, "tilemap_set() - wrong number of arguments\n"))
        return;
    CLayerTilemapElement* map = Map(args);
    if (map == nullptr) {
        Debug("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    // Unlike the other cell functions, this treats a map without data as an ordinary empty map: a
    // debug line and false, with no error shown.
    if (map->data == nullptr) {
        Debug("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    // The word is argument 1, ahead of the column and row, whereas tilemap_get has the column at 1
    // and the row at 2.
    const int32_t column = GetArgInt32(args, 2), row = GetArgInt32(args, 3);
    if (column < 0 || column >= map->width || row < 0 || row >= map->height)
        return;
    // Read as signed and then reinterpreted, so a negative number returned by the tile_set_
    // functions keeps its bit pattern: -2147483648 becomes 0x80000000.
    const uint32_t word = uint32_t(GetArgInt32(args, 1));
    TileSetInfo set;
    // With a tile count of 10, masked indices 0 to 9 pass and 10 is refused. When the tile set
    // can't be found the test is skipped and the word is stored anyway. Both sides are widened to
    // 64 bits so that signed and unsigned values compare correctly.
    if (TileSet(map->tileset, &set) && int64_t(MaskedIndex(map, word)) >= int64_t(set.tileCount)) {
        Debug("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The row is widened first because row * width can exceed 32 bits on a large map.
    map->data[int64_t(row) * map->width + column] = word;
    SetBool(r, true);
}

// The steps shared by the pixel lookups; false when the point is outside or a test failed.
bool CellAtPixel(Args args, const char* name, bool newline, int xArg, CLayerTilemapElement** mapOut, int64_t* column,
                 int64_t* row)
{
    CLayerTilemapElement* map = Map(args);
    char text[160];
    if (map == nullptr) {
        std::snprintf(text, sizeof text, "%s() - couldn't find specified tilemap\n", name);
        Debug(text);
        return false;
    }
    if (map->data == nullptr) {
        std::snprintf(text, sizeof text, "%s() - tilemap element corrupted%s", name, newline ? "\n" : "");
        ShowError(text, false);
        return false;
    }
    // Without a tile set there is no tile size, and a pixel can't be turned into a cell, so this
    // is a failure here although tilemap_set tolerates it.
    TileSetInfo set;
    if (!TileSet(map->tileset, &set)) {
        std::snprintf(text, sizeof text, "%s() - could not find tileset for this map%s", name, newline ? "\n" : "");
        ShowError(text, false);
        return false;
    }
    // A map's position is relative to its layer, so the layer's offset is added; a map on no layer
    // counts as being at offset 0.
    const float lx = map->layer ? map->layer->x : 0.0f, ly = map->layer ? map->layer->y : 0.0f;
    // `xArg` is the index of the x argument and y follows it: 2 when a tile word comes first,
    // otherwise 1. With the map at 10, its layer at 6 and a pixel at 50, dx is 34, and tiles 16
    // wide give column 2. The negated comparisons below also turn away NaN, which a plain `dx < 0`
    // would let through.
    const float dx = GetArgFloat(args, xArg) - (map->x + lx);
    const float dy = GetArgFloat(args, xArg + 1) - (map->y + ly);
    // A tile size of 0 leaves no point inside the map.
    if (!(dx >= 0) || !(dy >= 0) || set.tileWidth <= 0 || set.tileHeight <= 0 ||
        double(dx) >= double(int64_t(set.tileWidth) * map->width) ||
        double(dy) >= double(int64_t(set.tileHeight) * map->height))
        return false;
    *mapOut = map;
    *column = int64_t(std::floor(dx * (1.0f / float(set.tileWidth))));
    *row = int64_t(std::floor(dy * (1.0f / float(set.tileHeight))));
    // The three outputs are written only on this path, so callers must return on false without
    // reading them. Success also implies a map of at least one column and one row, which Clamp
    // relies on.
    return true;
}

// The cell comes from multiplying by a rounded float reciprocal, so a point just inside the far
// edge can land on column == width. Pulling it back to the last cell keeps the index inside the
// data. The map must have at least one cell, or the upper limit would be -1.
void Clamp(const CLayerTilemapElement* map, int64_t* column, int64_t* row)
{
    *column = *column < 0 ? 0 : (*column >= map->width ? map->width - 1 : *column);
    *row = *row < 0 ? 0 : (*row >= map->height ? map->height - 1 : *row);
}

void F_SetAtPixel(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetBool(r, false);
    if (!CountIs(argc, 4, "tilemap_set_at_pixel() - wrong number of arguments"))
        return;
    CLayerTilemapElement* map;
    int64_t column, row;
    if (!CellAtPixel(args, "tilemap_set_at_pixel", true, 2, &map, &column, &row))
        return;
    Clamp(map, &column, &row);
    const uint32_t word = uint32_t(GetArgInt32(args, 1));
    // CellAtPixel has just found this same tile set but does not pass it out, so it is fetched
    // again for its tile count.
    TileSetInfo set;
    TileSet(map->tileset, &set);
    if (int64_t(MaskedIndex(map, word)) >= int64_t(set.tileCount)) {
        Debug("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    // Column and row are already 64-bit, so the product needs no cast. As in tilemap_set, the word
    // goes in unmasked.
    map->data[row * map->width + column] = word;
    SetBool(r, true);
}

void F_Get(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 3, "tilemap_get() - wrong number of arguments"))
        return;
    CLayerTilemapElement* map = MapOrReport(args, "tilemap_get");
    if (map == nullptr)
        return;
    const int32_t column = GetArgInt32(args, 1), row = GetArgInt32(args, 2);
    // A cell outside the map is not reported; the script just sees -1.
    if (column < 0 || column >= map->width || row < 0 || row >= map->height)
        return;
    // Stored as an unsigned value so that a word can't be mistaken for the failure result:
    // 0xFFFFFFFF reads as 4294967295, not -1.
    SetUnsigned(r, map->data[int64_t(row) * map->width + column]);
}

void F_GetAtPixel(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 3, "tilemap_get_at_pixel() - wrong number of arguments"))
        return;
    CLayerTilemapElement* map;
    int64_t column, row;
    if (!CellAtPixel(args, "tilemap_get_at_pixel", false, 1, &map, &column, &row))
        return;
    // Needed before the read below, since the lookup may round to one cell past the edge.
    Clamp(map, &column, &row);
    SetUnsigned(r, map->data[row * map->width + column]);
}

void F_GetCellXAtPixel(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 3, "tilemap_get_cell_x_at_pixel() - wrong number of arguments"))
        return;
    CLayerTilemapElement* map;
    int64_t column, row;
    // Only the position is wanted, so no cell is read, but the lookup still fails on a map without
    // data or without a tile set.
    if (CellAtPixel(args, "tilemap_get_cell_x_at_pixel", false, 1, &map, &column, &row))
        SetReal(*r, double(column));
}

void F_GetCellYAtPixel(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 3, "tilemap_get_cell_y_at_pixel() - wrong number of arguments"))
        return;
    CLayerTilemapElement* map;
    int64_t column, row;
    if (CellAtPixel(args, "tilemap_get_cell_y_at_pixel", false, 1, &map, &column, &row))
        SetReal(*r, double(row));
}

void F_Clear(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "tilemap_clear() - wrong number of arguments"))
        return;
    CLayerTilemapElement* map = Map(args);
    if (map == nullptr)
        return;
    if (map->data == nullptr) {
        ShowError("tilemap_clear() - tilemap element corrupted", false);
        return;
    }
    // The word is not compared with the tile set's count, unlike in tilemap_set, so any value
    // fills the map.
    const uint32_t word = uint32_t(GetArgInt32(args, 1));
    const int64_t cells = Tilemap_CellCount(map->width, map->height);
    for (int64_t i = 0; i < cells; ++i)
        map->data[i] = word;
}

// ---- drawing ----

float DepthOf(CInstance* self) { return self != nullptr ? self->i_depth : 0.0f; }

void F_DrawTilemap(ScriptValue* r, CInstance* self, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 3, "draw_tilemap() - wrong number of arguments"))
        return;
    CLayerTilemapElement* map = MapOrReport(args, "draw_tilemap");
    if (map == nullptr)
        return;
    float depth = DepthOf(self);
    // Depths above 11000 are drawn at 11000. Without a calling instance DepthOf gives 0.
    depth = depth < 11000.0f ? depth : 11000.0f;
    // The position comes from arguments 1 and 2; map->x and map->y are not read here.
    LayerDraw_Tilemap(g_GraphicsFrame.viewCull, nullptr, map, GetArgFloat(args, 1), GetArgFloat(args, 2), depth);
}

void F_DrawTile(ScriptValue* r, CInstance* self, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 5, "draw_tile() - wrong number of arguments"))
        return;
    // Argument 0 is a tile set index and not a map id, so this works without any tilemap or room
    // lookup.
    const int32_t tileset = GetArgInt32(args, 0);
    TileSetInfo set;
    if (!TileSet(tileset, &set)) {
        Debug("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t word = uint32_t(GetArgInt32(args, 1));
    // No map is involved, so neither a map's mask nor the global mask is applied: the plain index
    // bits must be below the tile count. The full word, flag bits included, is what gets drawn.
    if (int64_t(word & kTileIndexMask) >= int64_t(set.tileCount)) {
        Debug("draw_tile() - tile index outside tile set count\n");
        return;
    }
    float depth = DepthOf(self);
    depth = depth < 11000.0f ? depth : 11000.0f;
    LayerDraw_Tile(tileset, word, GetArgInt32(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4), depth);
}

// ---- masks and frame ----

void F_SetGlobalMask(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "tilemap_set_global_mask() - wrong number of arguments"))
        return;
    // One value shared by all maps. It changes how later range tests see a word (see MaskedIndex)
    // and leaves the stored cells alone. It is read as unsigned so that a mask using the top bit
    // arrives whole.
    g_Layers.globalTileMask = GetArgUInt32(args, 0);
}

void F_GetGlobalMask(ScriptValue* r, CInstance*, CInstance*, int, Args) { SetUnsigned(r, g_Layers.globalTileMask); }

void F_SetMask(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 2, "tilemap_set_mask() - wrong number of arguments"))
        return;
    // `false` lets a map of no cells through: its mask can be set before a resize gives it cells,
    // because Resize leaves the mask untouched.
    if (CLayerTilemapElement* map = MapOrReport(args, "tilemap_set_mask", false))
        map->mask = GetArgUInt32(args, 1);
}

void F_GetMask(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "tilemap_get_mask() - wrong number of arguments"))
        return;
    if (CLayerTilemapElement* map = MapOrReport(args, "tilemap_get_mask", false))
        SetUnsigned(r, map->mask);
}

void F_GetFrame(ScriptValue* r, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(*r, -1);
    if (!CountIs(argc, 1, "tilemap_get_frame() - wrong number of arguments"))
        return;
    if (CLayerTilemapElement* map = MapOrReport(args, "tilemap_get_frame", false))
        SetReal(*r, map->frame);
}

// ---- tile words ----

uint32_t Word(Args args) { return uint32_t(GetArgInt32(args, 0)); }
// Goes through int32_t, so a word with its top bit set becomes a negative number. Word() above
// reverses this, which lets the tile functions be chained on each other's results.
void SetWord(ScriptValue* r, uint32_t word) { SetReal(*r, double(int32_t(word))); }
// Sets or clears just the one bit and leaves the rest of the word, so repeating a call changes
// nothing further. Argument 1 must be above 0.5 to set it: 1 sets, while 0.5 and 0 clear.
uint32_t Flagged(uint32_t word, uint32_t bit, Args args) { return GetArgFloat(args, 1) > 0.5f ? word | bit : word & ~bit; }

// Defines a handler that works on numbers alone: the word comes in as argument 0 and the answer
// goes out through `r`, with no map touched. A script has to write the new word back with
// tilemap_set to see a change. `countName` is used only in the argument count message; the script
// name is given at registration.
#define TILE_FN(fn, countName, count, body)                                                                          \
    void fn(ScriptValue* r, CInstance*, CInstance*, int argc, Args a)                                              \
    {                                                                                                               \
        SetReal(*r, -1);                                                                                            \
        if (!CountIs(argc, count, countName "() - wrong number of arguments"))                                     \
            return;                                                                                                 \
        body;                                                                                                       \
    }

// The setters return a whole new word through SetWord; the getters return the index or a plain 1
// or 0. Setting an index first drops the bits outside kTileEmptyMask, so the old index bits there
// don't mix with the new ones. A tile counts as empty when its index bits are 0, whatever its
// flip, mirror and rotate bits say.
TILE_FN(F_TileSetEmpty, "tile_set_empty", 1, SetWord(r, Word(a) & kTileEmptyMask))
TILE_FN(F_TileSetIndex, "tile_set_index", 2, SetWord(r, (Word(a) & kTileEmptyMask) | uint32_t(GetArgInt32(a, 1))))
TILE_FN(F_TileSetFlip, "tile_set_flip", 2, SetWord(r, Flagged(Word(a), kTileFlip, a)))
TILE_FN(F_TileSetMirror, "tile_set_mirror", 2, SetWord(r, Flagged(Word(a), kTileMirror, a)))
TILE_FN(F_TileSetRotate, "tile_set_rotate", 2, SetWord(r, Flagged(Word(a), kTileRotate, a)))
TILE_FN(F_TileGetEmpty, "tilemap_tile_get_empty", 1, SetReal(*r, (Word(a) & kTileIndexMask) == 0 ? 1 : 0))
TILE_FN(F_TileGetIndex, "tilemap_tile_get_index", 1, SetReal(*r, Word(a) & kTileIndexMask))
TILE_FN(F_TileGetFlip, "tilemap_tile_get_flip", 1, SetReal(*r, (Word(a) & kTileFlip) ? 1 : 0))
TILE_FN(F_TileGetMirror, "tilemap_tile_get_mirror", 1, SetReal(*r, (Word(a) & kTileMirror) ? 1 : 0))
TILE_FN(F_TileGetRotate, "tilemap_tile_get_rotate", 1, SetReal(*r, (Word(a) & kTileRotate) ? 1 : 0))

}  // namespace

// The handlers have internal linkage, so this table is their only way out to scripts: a new
// handler does nothing until it has a line here.
void LayerFns_RegisterTilemaps()
{
    Function_Add("layer_tilemap_get_id", F_GetId, 1, 1);
    Function_Add("layer_tilemap_exists", F_Exists, 2, 1);
    Function_Add("layer_tilemap_create", F_Create, 6, 1);
    Function_Add("layer_tilemap_destroy", F_Destroy, 1, 1);
    Function_Add("tilemap_tileset", F_Tileset, 2, 1);
    Function_Add("tilemap_x", F_X, 2, 1);
    Function_Add("tilemap_y", F_Y, 2, 1);
    Function_Add("tilemap_set", F_Set, 4, 1);
    Function_Add("tilemap_set_at_pixel", F_SetAtPixel, 4, 1);
    Function_Add("tilemap_get_tileset", F_GetTileset, 1, 1);
    Function_Add("tilemap_get_tile_width", F_GetTileWidth, 1, 1);
    Function_Add("tilemap_get_tile_height", F_GetTileHeight, 1, 1);
    Function_Add("tilemap_get_width", F_GetWidth, 1, 1);
    Function_Add("tilemap_get_height", F_GetHeight, 1, 1);
    Function_Add("tilemap_set_width", F_SetWidth, 1, 1);
    Function_Add("tilemap_set_height", F_SetHeight, 1, 1);
    Function_Add("tilemap_get_x", F_GetX, 1, 1);
    Function_Add("tilemap_get_y", F_GetY, 1, 1);
    Function_Add("tilemap_get", F_Get, 3, 1);
    Function_Add("tilemap_get_at_pixel", F_GetAtPixel, 3, 1);
    Function_Add("tilemap_get_cell_x_at_pixel", F_GetCellXAtPixel, 3, 1);
    Function_Add("tilemap_get_cell_y_at_pixel", F_GetCellYAtPixel, 3, 1);
    Function_Add("tilemap_clear", F_Clear, 2, 1);
    Function_Add("draw_tilemap", F_DrawTilemap, 3, 1);
    Function_Add("draw_tile", F_DrawTile, 5, 1);
    Function_Add("tilemap_set_global_mask", F_SetGlobalMask, 1, 1);
    Function_Add("tilemap_get_global_mask", F_GetGlobalMask, 0, 1);
    Function_Add("tilemap_set_mask", F_SetMask, 2, 1);
    Function_Add("tilemap_get_mask", F_GetMask, 1, 1);
    Function_Add("tilemap_get_frame", F_GetFrame, 1, 1);
}

// Kept apart from the tilemap table so that the functions on bare tile words can be registered on
// their own; they need no layer or room.
void LayerFns_RegisterTileData()
{
    Function_Add("tile_set_empty", F_TileSetEmpty, 1, 1);
    Function_Add("tile_set_index", F_TileSetIndex, 2, 1);
    Function_Add("tile_set_flip", F_TileSetFlip, 2, 1);
    Function_Add("tile_set_mirror", F_TileSetMirror, 2, 1);
    Function_Add("tile_set_rotate", F_TileSetRotate, 2, 1);
    Function_Add("tile_get_empty", F_TileGetEmpty, 1, 1);
    Function_Add("tile_get_index", F_TileGetIndex, 1, 1);
    Function_Add("tile_get_flip", F_TileGetFlip, 1, 1);
    Function_Add("tile_get_mirror", F_TileGetMirror, 1, 1);
    Function_Add("tile_get_rotate", F_TileGetRotate, 1, 1);
}
