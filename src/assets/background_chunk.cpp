// The BGND reader. Records are 32-bit little-endian words: name, transparent, smooth, preload,
// page entry; version-2 game files add a tile-set version word and, from version 2, the tile
// set (size, borders, columns, frames per tile, count, frame time) with its tile frames.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "assets/background.h"
#include "assets/background_table.h"
#include "render/draw/texture_page_entry.h"
#include "assets/game_file.h"
#include "render/state/render_settings.h"

namespace {

// Fills the background table from the game file. Background_Load sizes the table and hands each
// listed record to ReadRecord, which checks a range before reading it. Entries and tile frames are
// used in place, so the game data must outlive the backgrounds. The first bad record empties the
// whole table and ends the load.
constexpr uint32_t kName = 0, kTransparent = 4, kSmooth = 8, kPreload = 12, kEntry = 16, kTileVersion = 20;
// The word at 52 is not read. The frame time takes the two words at 56 and 60, and the tile frames
// follow at 64.
constexpr uint32_t kTileWidth = 24, kTileHeight = 28, kBorderX = 32, kBorderY = 36, kColumns = 40,
                   kFramesPerTile = 44, kTileCount = 48, kFrameTime = 56, kTileFrames = 64;
// Five words, or six with the tile-set version, so that the version word is covered by the first
// range check.
constexpr uint32_t kPlainRecord = 20, kVersion2Record = 24;

// Fills the background from its record; false (with the reason) when the record does not fit.
bool ReadRecord(uint32_t index, uint32_t at, CBackground* b, const char** name)
{
    const bool v2 = g_RenderSettings.version2;
    if (!GameFile_Has(at, v2 ? kVersion2Record : kPlainRecord))
        return GameFile_Fail("background %u's record at offset %u lies outside the game file", index, at);
    const uint8_t* r = g_GameData.base + at;
    char what[64];
    std::snprintf(what, sizeof what, "background %u's name", index);
    if (!GameFile_RequireText(ReadU32(r + kName), name, what)) return false;
    b->transparent = ReadU32(r + kTransparent) != 0;
    b->smooth = ReadU32(r + kSmooth) != 0;
    b->preload = ReadU32(r + kPreload) != 0;
    const uint32_t entry = ReadU32(r + kEntry);
    // An entry offset of 0 means no page image: the size stays 0 and entry stays null.
    if (entry != 0) {
        const GameChunk* tpag = GameFile_FindChunk("TPAG");
        if (!tpag || !GameChunk_Has(*tpag, entry, kTexturePageEntrySize))
            return GameFile_Fail("background %u's texture page entry lies outside the TPAG chunk", index);
        // ownsEntry stays false, which keeps the destructor from deleting memory inside the game
        // file.
        b->entry = reinterpret_cast<TexturePageEntry*>(g_GameData.base + entry);
        b->width = b->entry->Get(kTPE_FrameWidth);
        b->height = b->entry->Get(kTPE_FrameHeight);
        if (b->width < 0 || b->height < 0)
            return GameFile_Fail("background %u has a negative size (%d x %d)", index, b->width, b->height);
    }
    if (!v2 || ReadS32(r + kTileVersion) < 2) return true;

    // The first check covered only 24 bytes; the tile fields need all 64 before the frames.
    if (!GameFile_Has(at, kTileFrames))
        return GameFile_Fail("background %u's tile set lies outside the game file", index);
    // The two arrays are matched by position, so a field added to one needs its offset at the same
    // place in the other.
    int32_t* fields[] = {&b->tileWidth, &b->tileHeight, &b->tileBorderX, &b->tileBorderY,
                         &b->tileColumns, &b->framesPerTile, &b->tileCount};
    const uint32_t offsets[] = {kTileWidth, kTileHeight, kBorderX, kBorderY, kColumns, kFramesPerTile, kTileCount};
    for (size_t i = 0; i < 7; i++) {
        *fields[i] = ReadS32(r + offsets[i]);
        if (*fields[i] < 0)
            return GameFile_Fail("background %u's tile set has a negative size or count (%d)", index, *fields[i]);
    }
    b->frameTime = int64_t(uint64_t(ReadU32(r + kFrameTime)) | uint64_t(ReadU32(r + kFrameTime + 4)) << 32);
    // Neither factor is negative here, so the 64-bit product and its byte count cannot wrap; in 32
    // bits, 65536 x 65536 would give 0. For example, 100 tiles of 4 frames need 400 words, or 1600
    // bytes.
    const uint64_t frames = uint64_t(b->tileCount) * uint64_t(b->framesPerTile);
    if (!GameFile_Has(uint64_t(at) + kTileFrames, frames * 4))
        return GameFile_Fail("background %u's %llu tile frames lie outside the game file", index,
                             static_cast<unsigned long long>(frames));
    b->tileFrames = r + kTileFrames;
    return true;
}

}  // namespace

bool Background_Load(const GameChunk& chunk)
{
    uint32_t count = 0;
    if (!GameChunk_CountedTable(chunk, 1, &count)) return false;
    Background_SetCount(int32_t(count));
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t at = ReadU32(chunk.payload + 4 + 4 * i);
        // A zero offset leaves its slot empty but still uses up the index, so later backgrounds
        // keep their numbers.
        if (at == 0) continue;
        // The pointer deletes a half-read background on failure; release below passes ownership to
        // the table.
        std::unique_ptr<CBackground> b(new CBackground());
        const char* name = nullptr;
        if (!ReadRecord(i, at, b.get(), &name)) {
            Background_Free();
            return false;
        }
        Background_Put(int32_t(i), b.release(), name);
    }
    return true;
}
