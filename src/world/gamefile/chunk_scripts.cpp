// SCPT and GLOB: the checks of the script table and the global initialisation list.
#include "world/gamefile/chunk_link.h"
#include "assets/game_file.h"

// Validates the script table and the global initialisation list, then serves that list entry by
// entry. Both loops walk one u32 per element after the count. GLOB_Load stores the list only once
// every index has passed, so GLOB_Entry has only its own argument to check. Both loaders compare
// against g_GameData.codeCount, which must be set before they run.
bool SCPT_Check(const GameChunk& c)
{
    uint32_t count;
    if (!GameChunk_CountedTable(c, 1, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(c.payload + 4 + 4 * i);
        // A zero offset marks an empty script slot, which is accepted and not read.
        if (at == 0)
            continue;
        if (!GameFile_Has(at, 8))
            return GameFile_Fail("script %u at offset %u lies outside the game file", i, at);
        const uint8_t* record = g_GameData.base + at;
        const char* text;
        if (!GameFile_RequireText(ReadU32(record), &text, "a script's name"))
            return false;
        const uint32_t second = ReadU32(record + 4);
        if (g_GameData.hasCode) {
            // The unsigned comparison also refuses negative indices: -1 reads as 0xFFFFFFFF, above
            // any count.
            if (second >= uint32_t(g_GameData.codeCount))
                return GameFile_Fail("script %s names code entry %d, which does not exist", text, int32_t(second));
        } else if (!GameFile_Text(second, &text)) {
            return GameFile_Fail("script %u's source text lies outside the game file", i);
        }
    }
    return true;
}

bool GLOB_Load(const GameChunk& c)
{
    uint32_t count;
    if (!GameChunk_CountedTable(c, 1, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(c.payload + 4 + 4 * i);
        if (entry >= uint32_t(g_GameData.codeCount))
            return GameFile_Fail("the global initialisation code names code entry %d, which does not exist",
                                 int32_t(entry));
    }
    g_GameData.globCount = int32_t(count);
    // The list is read in place, so it lasts only as long as the loaded file's data.
    g_GameData.globEntries = c.payload + 4;
    return true;
}

int32_t GLOB_Entry(int32_t i)
{
    if (i < 0 || i >= g_GameData.globCount)
        return -1;
    return ReadS32(g_GameData.globEntries + 4 * size_t(i));
}
