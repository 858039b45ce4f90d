// The layer block of a ROOM record: checked whole before any room is built (the file is
// untrusted), then turned into the stored room's layers and elements. Texts and tile data are
// used in place.
#include "world/layers/layer_block.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "assets/game_file.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room.h"

namespace {

// Nine words: name, id, type, depth, x, y, hspeed, vspeed, visible. The part that depends on the
// type follows at once, at +36.
constexpr uint32_t kLayerHead = 36;
// Ten words for a background, two list offsets for assets, and tile set, width and height ahead of
// a tilemap's cells. These sizes must cover the furthest word the builders read, as the check
// vouches for no more than this.
constexpr uint32_t kBackgroundPart = 40, kAssetPart = 8, kTilemapHead = 12;
constexpr uint32_t kTileDefSize = 48, kSpriteRecordSize = 44;

// No range test here: the checks ask GameFile_Has for the span first, and the builders read only
// what LayerBlock_Check has passed.
const uint8_t* At(uint32_t offset) { return g_GameData.base + offset; }
uint32_t Word(uint32_t offset) { return ReadU32(At(offset)); }
int32_t Int(uint32_t offset) { return ReadS32(At(offset)); }
float Float(uint32_t offset)
{
    const uint32_t bits = Word(offset);
    float f;
    // The bits are copied, not converted: the word 0x3F800000 becomes 1.0f. A pointer cast instead
    // would break the aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}
// The result of GameFile_Text is dropped because the check has already refused names that are not
// texts. The pointer is borrowed, so ownsName must stay false for a name that comes from here.
const char* Text(uint32_t offset)
{
    const char* text = nullptr;
    GameFile_Text(offset, &text);
    return text;
}

// The attribute lets the compiler match the arguments from the fourth on against the format, the
// third.
bool Fail(char* reason, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The answer is always false, so a check can write its reason and give up in one return statement.
// A reason longer than the buffer is cut to fit.
bool Fail(char* reason, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, size, format, args);
    va_end(args);
    return false;
}

// {u32 count, count u32 offsets} at `at`, each naming a record of recordSize bytes inside the
// file; with named records, the name at the record's first word is 0 or a text.
bool CheckOffsetList(uint32_t at, uint32_t recordSize, bool named, const char* what, char* reason, size_t size)
{
    if (!GameFile_Has(at, 4))
        return Fail(reason, size, "its %s list at offset %u is not inside the game file", what, at);
    const uint32_t count = Word(at);
    // Sized in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass as an
    // empty list.
    if (!GameFile_Has(uint64_t(at) + 4, uint64_t(count) * 4))
        return Fail(reason, size, "its %s list counts %u entries, more than the game file holds", what, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = Word(at + 4 + 4 * i);
        // A zero offset is refused here, unlike in the layer list, because BuildAssets reads each
        // entry without testing for zero.
        if (record == 0 || !GameFile_Has(record, recordSize))
            return Fail(reason, size, "its %s %u at offset %u is not inside the game file", what, i, record);
        const char* text;
        // Only named records are tested: a tile definition starts with its x position, which would
        // be misread as a text offset.
        if (named && !GameFile_Text(Word(record), &text))
            return Fail(reason, size, "the name of its %s %u is not a text inside the game file", what, i);
    }
    return true;
}

// Tests the fixed head first, since the type that selects the rest lies inside it. Each case then
// proves the span its builder will read, so a new field or type in BuildRoomLayers needs its test
// here too.
bool CheckLayer(uint32_t i, uint32_t at, char* reason, size_t size)
{
    if (!GameFile_Has(at, kLayerHead))
        return Fail(reason, size, "its layer %u at offset %u is not inside the game file", i, at);
    const char* text;
    if (!GameFile_Text(Word(at), &text))
        return Fail(reason, size, "the name of its layer %u is not a text inside the game file", i);
    const uint32_t part = at + kLayerHead;
    switch (Int(at + 8)) {
    case 1:
        if (!GameFile_Has(part, kBackgroundPart))
            return Fail(reason, size, "its background layer %u runs past the end of the game file", i);
        break;
    case 2: {
        if (!GameFile_Has(part, 4))
            return Fail(reason, size, "its instance layer %u runs past the end of the game file", i);
        const int32_t count = Int(part);
        // The sign is tested before the cast, which would turn -1 into a huge unsigned count.
        if (count < 0 || !GameFile_Has(uint64_t(part) + 4, uint64_t(count) * 4))
            return Fail(reason, size, "its instance layer %u lists %d instances, not inside the game file", i,
                        count);
        break;
    }
    case 3:
        if (!GameFile_Has(part, kAssetPart))
            return Fail(reason, size, "its asset layer %u runs past the end of the game file", i);
        // An offset of 0 means that the layer has no such list; BuildAssets skips it in the same
        // way.
        if (Word(part) != 0 && !CheckOffsetList(Word(part), kTileDefSize, false, "asset tile", reason, size))
            return false;
        if (Word(part + 4) != 0 &&
            !CheckOffsetList(Word(part + 4), kSpriteRecordSize, true, "asset sprite", reason, size))
            return false;
        break;
    case 4: {
        if (!GameFile_Has(part, kTilemapHead))
            return Fail(reason, size, "its tile layer %u runs past the end of the game file", i);
        const int32_t w = Int(part + 4), h = Int(part + 8);
        // With negative sizes gone, w and h are at most 2^31 - 1 each, so w * h * 4 stays below
        // 2^64 and the size below cannot wrap.
        if (w < 0 || h < 0)
            return Fail(reason, size, "its tile layer %u has a negative size (%d x %d)", i, w, h);
        if (!GameFile_Has(uint64_t(part) + kTilemapHead, uint64_t(w) * uint64_t(h) * 4))
            return Fail(reason, size, "the %d x %d tiles of its tile layer %u are not inside the game file", w, h,
                        i);
        // The cells are later used in place through a uint32_t pointer, so the address in memory
        // has to be aligned, not just the offset in the file.
        if ((reinterpret_cast<uintptr_t>(At(part + kTilemapHead)) & 3) != 0)
            return Fail(reason, size, "the tiles of its tile layer %u are not aligned to 4 bytes", i);
        break;
    }
    // Other types pass on their head alone; BuildRoomLayers makes a layer without elements from
    // them.
    default:
        break;
    }
    return true;
}

// Splits a colour word with alpha in its top byte: 0x80FF0000 gives blend 0xFF0000 and alpha 128 /
// 255, about 0.502.
void SetColour(uint32_t colour, int32_t* blend, float* alpha)
{
    *blend = int32_t(colour & 0xFFFFFF);
    *alpha = float(double(colour >> 24) / 255.0);
}

void BuildBackground(CRoom* room, CLayer* layer, uint32_t part)
{
    CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
    if (e == nullptr)
        return;
    auto* r = static_cast<CLayerBackgroundRecord*>(MEMORY_ALLOC_OR_END(sizeof(CLayerBackgroundRecord)));
    if (r != nullptr) {
        r->visible = Word(part) != 0;
        r->foreground = Word(part + 4) != 0;
        r->sprite = Int(part + 8);
        r->htiled = Word(part + 12) != 0;
        r->vtiled = Word(part + 16) != 0;
        r->stretch = Word(part + 20) != 0;
        SetColour(Word(part + 24), &r->blend, &r->alpha);
        r->imageIndex = Float(part + 28);
        r->imageSpeed = Float(part + 32);
        r->speedType = Int(part + 36);
        // The file holds no scale for a background, so it starts at 1.
        r->xscale = r->yscale = 1.0f;
    }
    e->record = r;
    e->name = layer->name;
    CLayerManager::LinkNewElement(room, layer, e);
}

// Either list may be absent. When no element can be had, the function returns with those linked so
// far, and the caller still inserts the layer.
void BuildAssets(CRoom* room, CLayer* layer, uint32_t part)
{
    if (const uint32_t list = Word(part)) {
        for (uint32_t i = 0, n = Word(list); i < n; ++i) {
            const uint32_t def = Word(list + 4 + 4 * i);
            CLayerTileElement* e = CLayerManager::GetNewTileElement();
            if (e == nullptr)
                return;
            // Positions are stored as whole numbers and converted, while the scales below are
            // stored as floats and taken bit for bit.
            e->x = float(Int(def));
            e->y = float(Int(def + 4));
            e->sprite = Int(def + 8);
            e->left = Int(def + 12);
            e->top = Int(def + 16);
            e->width = Int(def + 20);
            e->height = Int(def + 24);
            // The words at +28 and +32 of the definition are not read.
            e->xscale = Float(def + 36);
            e->yscale = Float(def + 40);
            int32_t blend;
            // SetColour writes a signed blend but a tile element keeps an unsigned one, hence the
            // local.
            SetColour(Word(def + 44), &blend, &e->alpha);
            e->blend = uint32_t(blend);
            e->visible = true;
            CLayerManager::LinkNewElement(room, layer, e);
        }
    }
    if (const uint32_t list = Word(part + 4)) {
        for (uint32_t i = 0, n = Word(list); i < n; ++i) {
            const uint32_t rec = Word(list + 4 + 4 * i);
            CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
            if (e == nullptr)
                return;
            e->name = Text(Word(rec));
            e->sprite = Int(rec + 4);
            e->x = float(Int(rec + 8));
            e->y = float(Int(rec + 12));
            e->xscale = Float(rec + 16);
            e->yscale = Float(rec + 20);
            SetColour(Word(rec + 24), &e->blend, &e->alpha);
            e->imageSpeed = Float(rec + 28);
            e->speedType = Int(rec + 32);
            e->imageIndex = Float(rec + 36);
            e->angle = Float(rec + 40);
            CLayerManager::LinkNewElement(room, layer, e);
        }
    }
}

} // namespace

bool LayerBlock_Check(uint32_t at, char* reason, size_t size)
{
    if (!GameFile_Has(at, 4))
        return Fail(reason, size, "its layer list at offset %u is not inside the game file", at);
    const uint32_t count = Word(at);
    if (!GameFile_Has(uint64_t(at) + 4, uint64_t(count) * 4))
        return Fail(reason, size, "its layer list counts %u layers, more than the game file holds", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t layer = Word(at + 4 + 4 * i);
        // A zero offset is an empty place in the list, which BuildRoomLayers skips as well.
        if (layer != 0 && !CheckLayer(i, layer, reason, size))
            return false;
    }
    return true;
}

// Relies on LayerBlock_Check having passed this same list, as nothing is range-tested again.
// layerList must point into the loaded game file. Names and tile cells stay pointers into that
// file, so it has to outlive the room's layers.
void CLayerManager::BuildRoomLayers(CRoom* room, const uint8_t* layerList)
{
    // Runs before the early return, so the manager is initialised even for a room without a layer
    // list.
    Init();
    if (room == nullptr || layerList == nullptr)
        return;
    const uint32_t at = uint32_t(layerList - g_GameData.base);
    for (uint32_t i = 0, count = Word(at); i < count; ++i) {
        const uint32_t rec = Word(at + 4 + 4 * i);
        if (rec == 0)
            continue;
        CLayer* layer = GetNewLayer();
        // Ends the whole build; layers inserted before this one stay in the room.
        if (layer == nullptr)
            return;
        layer->name = Text(Word(rec));
        layer->id = Int(rec + 4);
        layer->depth = Int(rec + 12);
        layer->x = Float(rec + 16);
        layer->y = Float(rec + 20);
        layer->hspeed = Float(rec + 24);
        layer->vspeed = Float(rec + 28);
        layer->visible = Word(rec + 32) != 0;
        const uint32_t part = rec + kLayerHead;
        switch (Int(rec + 8)) {
        case 1:
            BuildBackground(room, layer, part);
            break;
        case 2:
            for (int32_t k = 0, n = Int(part); k < n; ++k) {
                CLayerInstanceElement* e = GetNewInstanceElement();
                // Leaves only the loop over instances: the layer is still inserted with the
                // elements it has.
                if (e == nullptr)
                    break;
                // Only the id is known at this point; the element's instance pointer stays null
                // until it is built.
                e->instanceId = Int(part + 4 + 4 * uint32_t(k));
                LinkNewElement(room, layer, e);
            }
            break;
        case 3:
            BuildAssets(room, layer, part);
            break;
        case 4: {
            CLayerTilemapElement* e = GetNewTilemapElement();
            if (e == nullptr)
                break;
            e->tileset = Int(part);
            e->width = Int(part + 4);
            e->height = Int(part + 8);
            // A map with a zero side gets null instead of a pointer to whatever follows its head
            // in the file.
            e->data = Tilemap_CellCount(e->width, e->height) > 0
                          ? reinterpret_cast<uint32_t*>(g_GameData.base + part + kTilemapHead)
                          : nullptr;
            e->name = layer->name;
            LinkNewElement(room, layer, e);
            break;
        }
        default:
            break;
        }
        // Comes after the id and depth are set, since the room keeps its layers ordered by depth
        // and in maps.
        InsertLayer(room, layer);
        // Keeps the running maximum, whatever the order in the file: ids 3, 7, 5 leave it at 7 if
        // it began lower.
        if (layer->id > g_Layers.highestFileLayerId)
            g_Layers.highestFileLayerId = layer->id;
    }
}
