// The runtime legacy tiles of a running room: an array that grows by ten records, found by id
// through a one-entry cache, kept deepest first for drawing, and the tile-layer operations,
// where a tile is of a depth when its depth equals it exactly.
#include "world/rooms/room.h"

#include <cfloat>
#include <cstring>

#include "world/rooms/room_table.h"

namespace {

// Keeps a room's tiles in one contiguous array, where a tile's index changes whenever tiles are
// removed or sorted, so its id is the lasting handle. InsertTile gives out the id and FindTile
// turns it back into an index. Depth changes and insertions do not reorder the array; SortTiles
// does that as a separate step. Layer operations scan the whole array, and the removing ones share
// RemoveTilesIf, which takes a test and an untyped context.
constexpr int32_t kTileGrowth = 10;

struct TileRect {
    float left, top, right, bottom;
};

// The half-open rectangle a tile covers (a negative scale covers the other side of x or y).
TileRect Cover(const CRoomTile& t)
{
    const float x2 = t.x + float(t.width) * t.xscale;
    const float y2 = t.y + float(t.height) * t.yscale;
    return TileRect{t.x < x2 ? t.x : x2, t.y < y2 ? t.y : y2, t.x < x2 ? x2 : t.x, t.y < y2 ? y2 : t.y};
}

// The right and bottom edges are excluded, so of two tiles spanning 0 to 16 and 16 to 32, x 16
// hits only the second. A tile scaled to zero holds no point.
bool Holds(const TileRect& r, float x, float y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

struct PointInLayer {
    float depth, x, y;
};

bool OfDepth(const CRoomTile& t, const void* depth) { return t.depth == *static_cast<const float*>(depth); }

bool OfDepthUnderPoint(const CRoomTile& t, const void* context)
{
    const auto* p = static_cast<const PointInLayer*>(context);
    return t.depth == p->depth && Holds(Cover(t), p->x, p->y);
}

} // namespace

void CRoom::FreeTiles()
{
    MemoryManager::Free(tiles);
    tiles = nullptr;
    tileCount = 0;
    tileCapacity = 0;
}

// The bytes are copied whole, so the copies keep the ids of the source's tiles. Capacity equals
// the count, and the next insertion has to grow the array.
void CRoom::CopyTilesFrom(const CRoom* source)
{
    FreeTiles();
    if (source->tileCount <= 0)
        return;
    tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_OR_END(sizeof(CRoomTile) * size_t(source->tileCount)));
    std::memcpy(tiles, source->tiles, sizeof(CRoomTile) * size_t(source->tileCount));
    tileCount = tileCapacity = source->tileCount;
}

int32_t CRoom::InsertTile(const CRoomTile& tile)
{
    if (tileCount == tileCapacity) {
        const int32_t capacity = tileCount + kTileGrowth;
        tiles = static_cast<CRoomTile*>(MEMORY_REALLOC_OR_END(tiles, sizeof(CRoomTile) * size_t(capacity)));
        tileCapacity = capacity;
    }
    CRoomTile& added = tiles[tileCount];
    added = tile;
    // Overwrites whatever id the caller's record carried.
    added.id = Room_NextTileId();
    // The new tile becomes the cached one, so a lookup by its id right after insertion needs no
    // scan.
    cachedTile = tileCount;
    return tileCount++;
}

int32_t CRoom::FindTile(int32_t id)
{
    // The cached index may be stale after a removal, a sort or FreeTiles, none of which reset it.
    // The range and id checks catch that, and the scan then takes over.
    if (cachedTile >= 0 && cachedTile < tileCount && tiles[cachedTile].id == id)
        return cachedTile;
    for (int32_t i = 0; i < tileCount; ++i) {
        if (tiles[i].id == id) {
            cachedTile = i;
            return i;
        }
    }
    return -1;
}

void CRoom::DeleteTile(int32_t index)
{
    if (index < 0 || index >= tileCount)
        return;
    // Closes the gap and keeps the order: deleting index 2 of 5 moves the last two records down.
    std::memmove(tiles + index, tiles + index + 1, sizeof(CRoomTile) * size_t(tileCount - index - 1));
    if (--tileCount == 0)
        FreeTiles();
}

// Insertion sort: stable, and a single pass over tiles already in order.
void CRoom::SortTiles()
{
    bool ordered = true;
    for (int32_t i = 0; i + 1 < tileCount && ordered; ++i)
        ordered = !(tiles[i].depth < tiles[i + 1].depth);
    if (ordered)
        return;
    // Depths 5, 10, 10 become 10, 5, 10 and then 10, 10, 5. The strict comparison stops at an
    // equal depth, so tiles of one depth keep their relative order.
    for (int32_t i = 1; i < tileCount; ++i) {
        const CRoomTile tile = tiles[i];
        int32_t j = i;
        for (; j > 0 && tiles[j - 1].depth < tile.depth; --j)
            tiles[j] = tiles[j - 1];
        tiles[j] = tile;
    }
}

void CRoom::HideTileLayer(float depth)
{
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth)
            tiles[i].visible = false;
}

void CRoom::ShowTileLayer(float depth)
{
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth)
            tiles[i].visible = true;
}

// Compacts in place: kept never passes i, so no unread tile is overwritten, and the survivors stay
// in order. The capacity is kept unless nothing is left.
void CRoom::RemoveTilesIf(bool (*match)(const CRoomTile&, const void*), const void* context)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < tileCount; ++i)
        if (!match(tiles[i], context))
            tiles[kept++] = tiles[i];
    tileCount = kept;
    if (tileCount == 0)
        FreeTiles();
}

void CRoom::DeleteTileLayer(float depth) { RemoveTilesIf(OfDepth, &depth); }

void CRoom::ShiftTileLayer(float depth, float dx, float dy)
{
    for (int32_t i = 0; i < tileCount; ++i) {
        if (tiles[i].depth == depth) {
            tiles[i].x += dx;
            tiles[i].y += dy;
        }
    }
}

// Of overlapping tiles at this depth, the one whose centre is nearest the point wins, and the
// lower index on a tie. Squared distances are enough for comparing. Answers -1 when no tile covers
// the point.
int32_t CRoom::FindTileInLayer(float depth, float x, float y)
{
    int32_t best = -1;
    float bestDistance = FLT_MAX;
    for (int32_t i = 0; i < tileCount; ++i) {
        if (tiles[i].depth != depth)
            continue;
        const TileRect r = Cover(tiles[i]);
        if (!Holds(r, x, y))
            continue;
        const float dx = (r.left + r.right) * 0.5f - x;
        const float dy = (r.top + r.bottom) * 0.5f - y;
        const float distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Removes every tile of the depth under the point, not just the one FindTileInLayer would pick.
void CRoom::DeleteTileInLayer(float depth, float x, float y)
{
    const PointInLayer point{depth, x, y};
    RemoveTilesIf(OfDepthUnderPoint, &point);
}

// Tiles already at newDepth merge with the moved ones, and later layer calls cannot tell them
// apart.
void CRoom::SetTileLayerDepth(float depth, float newDepth)
{
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth)
            tiles[i].depth = newDepth;
}
