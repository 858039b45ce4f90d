// Reading the game's shaders: names, eight source texts, attribute names and the optional block
// of precompiled blobs, each offset checked to lie inside the file.
#include "world/gamefile/shader_chunk.h"

#include "assets/game_file.h"
#include "render/shaders/shader_table.h"

#include <vector>

namespace {

// The word at a file offset, checked.
bool Word(uint64_t offset, uint32_t* out)
{
    // The offset is 64 bits wide, so a 32-bit entry offset near its limit plus a field offset does
    // not wrap round to the start of the file.
    if (!GameFile_Has(offset, 4)) return false;
    *out = ReadU32(g_GameData.base + offset);
    return true;
}

// A blob of a given size at a file offset (0 = none).
bool Blob(uint32_t offset, uint64_t size, const uint8_t** out)
{
    *out = nullptr;
    if (offset == 0) return true;
    if (!GameFile_Has(offset, size)) return false;
    *out = g_GameData.base + offset;
    return true;
}

// An entry holds its name at byte 0, type at 4, eight text offsets from 8, the attribute count at
// 40 and the attribute names from 44. The shader is added once these have passed, so a refused
// entry leaves no half-read shader in the table.
bool ReadEntry(uint32_t at, int index)
{
    uint32_t nameOffset = 0, type = 0;
    if (!Word(at, &nameOffset) || !Word(uint64_t(at) + 4, &type))
        return GameFile_Fail("shader %d lies outside the file", index);
    const char* name = nullptr;
    if (!GameFile_RequireText(nameOffset, &name, "shader name")) return false;
    const char* texts[8] = {};
    for (int t = 0; t < 8; t++) {
        uint32_t off = 0;
        if (!Word(uint64_t(at) + 8 + 4 * uint64_t(t), &off))
            return GameFile_Fail("shader \"%s\" lies outside the file", name);
        if (!GameFile_Text(off, &texts[t]))
            return GameFile_Fail("source text %d of shader \"%s\" lies outside the file", t + 1, name);
    }
    uint32_t attribCount = 0;
    if (!Word(uint64_t(at) + 40, &attribCount)) return GameFile_Fail("shader \"%s\" lies outside the file", name);
    // Tested before the vector is sized, so a damaged count cannot ask for more entries than the
    // file could hold.
    if (!GameFile_Has(uint64_t(at) + 44, uint64_t(attribCount) * 4))
        return GameFile_Fail("the attribute names of shader \"%s\" lie outside the file", name);
    std::vector<const char*> attribs(attribCount);
    for (uint32_t i = 0; i < attribCount; i++) {
        uint32_t off = ReadU32(g_GameData.base + at + 44 + 4 * uint64_t(i));
        if (!GameFile_RequireText(off, &attribs[i], "shader attribute name")) return false;
    }
    const uint8_t* blobs[6] = {};
    uint32_t sizes[4] = {};
    // The optional block follows the attribute names: with three of them it starts at byte 56 of
    // the entry.
    uint64_t p = uint64_t(at) + 44 + 4 * uint64_t(attribCount);
    // The top bit says that the block is present. It is no part of the type and is masked off for
    // Shader_Add.
    if (type & 0x80000000u) {
        uint32_t version = 0;
        if (!Word(p, &version)) return GameFile_Fail("the blocks of shader \"%s\" lie outside the file", name);
        int32_t v = int32_t(version);
        // Each blob takes two words, so version 2 and up has six blobs, version 1 has four, and 0
        // or a negative version has none.
        int words = v >= 2 ? 12 : v >= 1 ? 8 : 0;
        if (!GameFile_Has(p + 4, uint64_t(words) * 4))
            return GameFile_Fail("the blocks of shader \"%s\" lie outside the file", name);
        for (int b = 0; b < words / 2; b++) {
            uint32_t off = ReadU32(g_GameData.base + p + 4 + 8 * uint64_t(b));
            // The last two blobs get size 0: their second word is not read, and only their offset
            // is checked.
            uint32_t size = b < 4 ? ReadU32(g_GameData.base + p + 8 + 8 * uint64_t(b)) : 0;
            if (!Blob(off, size, &blobs[b]))
                return GameFile_Fail("blob %d of shader \"%s\" lies outside the file", b + 1, name);
            if (b < 4) sizes[b] = size;
        }
    }
    CShader* s = Shader_Add(name, int32_t(type & 0x7FFFFFFFu), texts, blobs, sizes, int32_t(attribCount),
                            attribs.data());
    // The outcome is not tested, so a shader that does not load cannot stop the remaining entries
    // from being read.
    Shader_LoadOrMarkInvalid(s);
    return true;
}

}  // namespace

bool SHDR_Load(const GameChunk& chunk)
{
    // Runs before the empty-chunk test, so a game without shaders also clears the previous table.
    // If a later entry is refused, those already added stay.
    Shader_FreeTable();
    if (chunk.length == 0) return true;
    uint32_t count = 0;
    if (!GameChunk_CountedTable(chunk, 1, &count)) return false;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t at = ReadU32(chunk.payload + 4 + 4 * uint64_t(i));
        // An offset of 0 marks an entry with no shader; it still counts in the index used by
        // messages.
        if (at == 0) continue;
        if (!ReadEntry(at, int(i))) return false;
    }
    return true;
}
