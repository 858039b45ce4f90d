// TXTR and TPAG: texture creation and the texture page fix-up.
#include "world/gamefile/chunk_textures.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "world/gamefile/chunk_table.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"

#include <cstring>

namespace {

// Creates a texture for each texture page, redirects the texture page entries to those textures,
// and keeps a lookup table of named images that point at such entries. The entries are edited
// inside the loaded file, so users of them see the new index without a copy. TPAG_Load must run
// before TXTR_Load for the fix-up to happen, because it goes through g_GameData.tpag. EMBI_Load
// finds the TPAG chunk itself and depends on neither.
constexpr uint32_t kTextureIndexAt = 20;

EmbeddedImage* s_embedded;
uint32_t s_embeddedCount;

} // namespace

uint32_t TexturePageEntryCount()
{
    return g_GameData.tpag ? ReadU32(g_GameData.tpag->payload) : 0;
}

uint8_t* TPAG_Entry(uint32_t i)
{
    if (i >= TexturePageEntryCount())
        return nullptr;
    // Checked at every use: in-place writes (this fix-up among them) may have changed the list.
    const uint32_t at = ReadU32(g_GameData.tpag->payload + 4 + 4 * i);
    // The listed offsets count from the start of the file, not of the chunk, hence the file base
    // in the sum.
    return GameChunk_Has(*g_GameData.tpag, at, kTexturePageEntrySize) ? g_GameData.base + at : nullptr;
}

bool TPAG_Load(const GameChunk& c)
{
    uint32_t count;
    if (!GameChunk_CountedTable(c, 1, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(c.payload + 4 + 4 * i);
        if (!GameChunk_Has(c, at, kTexturePageEntrySize))
            return GameFile_Fail("texture page entry %u at offset %u lies outside the TPAG chunk", i, at);
    }
    // Keeps the address of the chunk descriptor itself, so the caller's object must outlive every
    // later TPAG_Entry call.
    g_GameData.tpag = &c;
    return true;
}

bool TXTR_Load(const GameChunk& c)
{
    uint32_t count;
    if (!GameChunk_CountedTable(c, 1, &count))
        return false;
    const GameChunk* tpag = GameFile_FindChunk("TPAG");
    if (tpag && GameFile_ChunkIndex(tpag) > GameFile_ChunkIndex(&c))
        return GameFile_Fail("the TXTR chunk comes before the TPAG chunk whose entries it fixes up");
    const bool extraWord = g_GameHeader.version2;
    // The version-2 record has an extra word between the flags and the image offset. The offset is
    // the last word either way: at byte 8 of 12, or at byte 4 of 8.
    const uint32_t recordSize = extraWord ? 12 : 8;
    auto* slots = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * (count ? count : 1)));
    if (!slots)
        return GameFile_Fail("out of memory reading the texture pages");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(c.payload + 4 + 4 * i);
        if (!GameFile_Has(at, recordSize)) {
            MEMORY_FREE(slots);
            return GameFile_Fail("texture page %u at offset %u lies outside the game file", i, at);
        }
        const uint8_t* record = g_GameData.base + at;
        const uint32_t flags = ReadU32(record);
        const uint32_t extra = extraWord ? ReadU32(record + 4) : 0;
        const uint32_t data = ReadU32(record + recordSize - 4);
        if (data == 0 || data >= g_GameData.size) {
            MEMORY_FREE(slots);
            return GameFile_Fail("texture page %u's image data lies outside the game file", i);
        }
        // Without a texture hook the page number stands in for the slot, so the fix-up below
        // leaves valid indices as they were.
        slots[i] = int32_t(i);
        if (g_LoaderHooks.createTexture) {
            // The image is at most what is left of the file: a decoder given the chunk's
            // length must not read past the end.
            size_t size = c.length;
            // For example, in a 1000-byte file with the image at 900 and a chunk length of 300,
            // the decoder is given 100 bytes.
            if (size > g_GameData.size - data)
                size = g_GameData.size - data;
            slots[i] = g_LoaderHooks.createTexture(g_GameData.base + data, size, flags & 1);
            if (extraWord && extra != 0 && g_LoaderHooks.markTexture)
                g_LoaderHooks.markTexture(slots[i], extra);
        }
    }
    // The fix-up overwrites its own input. A second run would take texture slots for page numbers,
    // so the flag limits it to once per loaded file.
    if (!g_GameData.texturePagesFixed && g_GameData.tpag) {
        // An entry listed twice is fixed up once.
        const GameChunk& pages = *g_GameData.tpag;
        // One bit for every payload byte, indexed by the position of an entry's index field. A
        // field at payload offset 45 uses bit 5 of byte 5.
        auto* fixed = static_cast<uint8_t*>(MEMORY_ALLOC(pages.length / 8 + 1));
        const uint32_t entries = TexturePageEntryCount();
        for (uint32_t e = 0; fixed && e < entries; ++e) {
            uint8_t* entry = TPAG_Entry(e);
            if (!entry) {
                MEMORY_FREE(fixed);
                MEMORY_FREE(slots);
                return GameFile_Fail("texture page entry %u lies outside the TPAG chunk", e);
            }
            uint8_t* field = entry + kTextureIndexAt;
            const uint32_t bit = uint32_t(field - pages.payload);
            if (fixed[bit / 8] & (1u << (bit % 8)))
                continue;
            fixed[bit / 8] |= uint8_t(1u << (bit % 8));
            const uint16_t t = ReadU16(field);
            // An index beyond the page list is logged and left unchanged, and the file is still
            // accepted.
            if (t >= count) {
                DebugConsole->Output("what!!!!\n");
                continue;
            }
            // The field holds 16 bits, so a slot of -1 from a failed creation is stored as 0xFFFF.
            const uint16_t slot = uint16_t(slots[t]);
            field[0] = uint8_t(slot);
            field[1] = uint8_t(slot >> 8);
        }
        MEMORY_FREE(fixed);
        g_GameData.texturePagesFixed = true;
    }
    MEMORY_FREE(slots);
    return true;
}

bool EMBI_Load(const GameChunk& c)
{
    // The old table goes first, so every early return below leaves no embedded images.
    EMBI_Free();
    if (c.length < 8)
        return GameFile_Fail("the EMBI chunk is too short for its header");
    if (ReadU32(c.payload) != 1)
        return true;   // another version: no table
    const uint32_t count = ReadU32(c.payload + 4);
    // The product needs 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and
    // pass.
    if (uint64_t(count) * 8 > c.length - 8)
        return GameFile_Fail("the EMBI chunk lists %u entries but holds fewer", count);
    const GameChunk* tpag = GameFile_FindChunk("TPAG");
    auto* table = static_cast<EmbeddedImage*>(MEMORY_ALLOC(sizeof(EmbeddedImage) * (count ? count : 1)));
    if (!table)
        return GameFile_Fail("out of memory reading the embedded images");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pair = c.payload + 8 + 8 * i;
        const uint32_t name = ReadU32(pair), entry = ReadU32(pair + 4);
        const char* text = nullptr;
        if (!GameFile_Text(name, &text)) {
            MEMORY_FREE(table);
            return GameFile_Fail("embedded image %u's name lies outside the game file", i);
        }
        if (entry != 0 && (!tpag || !GameChunk_Has(*tpag, entry, kTexturePageEntrySize))) {
            MEMORY_FREE(table);
            return GameFile_Fail("embedded image %u's texture page entry lies outside the TPAG chunk", i);
        }
        table[i].name = text;
        table[i].entry = entry ? g_GameData.base + entry : nullptr;
    }
    // The table is published only when all pairs have passed. Its names and entries point into the
    // loaded file; only the array itself is owned here.
    s_embedded = table;
    s_embeddedCount = count;
    return true;
}

void EMBI_Free()
{
    MEMORY_FREE(s_embedded);
    s_embedded = nullptr;
    s_embeddedCount = 0;
}

// Scans in file order, so the first of several matches wins. Nameless entries never match, while
// an empty substring matches the first named one. The result points into the table and is invalid
// after EMBI_Free or another EMBI_Load.
const EmbeddedImage* GR_EmbeddedImage_Find(const char* name, bool substring)
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; i < s_embeddedCount; ++i) {
        const char* n = s_embedded[i].name;
        if (n && (substring ? std::strstr(n, name) != nullptr : std::strcmp(n, name) == 0))
            return &s_embedded[i];
    }
    return nullptr;
}

uint32_t EmbeddedImage_Count() { return s_embeddedCount; }
