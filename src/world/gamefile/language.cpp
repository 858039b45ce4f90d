// The languages chunk.
#include "world/gamefile/language.h"

#include "core/memory/memory.h"
#include "assets/game_file.h"

// Reads the languages chunk into a list of keys and, for each language, a name, a region and one
// text per key. Only the arrays are allocated; the strings are the pointers GameFile_Text hands
// out, so Language_Free leaves them alone. Language_Load puts its arrays into g_Languages while it
// is still reading, which lets Language_Free clean up after a failure at any step.
LanguageTable g_Languages = {0, nullptr, 0, nullptr, -1};

namespace {

// Reads n text offsets from the payload at *at into out (checked texts; null for 0).
bool ReadTexts(const GameChunk& c, uint64_t& at, uint32_t n, const char** out)
{
    for (uint32_t i = 0; i < n; ++i, at += 4)
        if (!GameFile_Text(ReadU32(c.payload + at), &out[i]))
            return GameFile_Fail("a text of the LANG chunk lies outside the game file");
    return true;
}

} // namespace

void Language_Free()
{
    for (int32_t l = 0; l < g_Languages.languageCount; ++l)
        MEMORY_FREE(g_Languages.languages[l].texts);
    MEMORY_FREE(g_Languages.languages);
    MEMORY_FREE(g_Languages.keys);
    g_Languages = {0, nullptr, 0, nullptr, -1};
}

bool Language_Load(const GameChunk& c)
{
    Language_Free();
    if (c.length < 12)
        return GameFile_Fail("the LANG chunk is %u bytes long, too short for its counts", c.length);
    const int32_t languages = ReadS32(c.payload + 4), entries = ReadS32(c.payload + 8);
    // No languages or no texts is not an error; the table stays empty, with its last field at -1.
    if (languages < 1 || entries < 1)
        return true;
    // Two languages of 3 texts need 12 + 12 + 2 * (8 + 12) = 64 bytes.
    const uint64_t needed = 12 + 4 * uint64_t(entries) + uint64_t(languages) * (8 + 4 * uint64_t(entries));
    if (needed > c.length)
        return GameFile_Fail("the LANG chunk counts %d languages of %d texts, more than it holds", languages, entries);
    LanguageTable t = {entries, nullptr, languages, nullptr, 0};
    t.keys = static_cast<const char**>(MEMORY_ALLOC(sizeof(char*) * size_t(entries)));
    t.languages = static_cast<GameLanguage*>(MEMORY_ALLOC(sizeof(GameLanguage) * size_t(languages)));
    g_Languages = t;
    // The language entries are not filled yet, so the count starts at 0 and grows as each texts
    // pointer is set; Language_Free then visits only entries that were written.
    g_Languages.languageCount = 0;
    if (!t.keys || !t.languages) {
        Language_Free();
        return GameFile_Fail("out of memory reading the languages");
    }
    uint64_t at = 12;
    bool ok = ReadTexts(c, at, uint32_t(entries), t.keys);
    for (int32_t l = 0; ok && l < languages; ++l) {
        GameLanguage& lang = t.languages[l];
        lang.texts = static_cast<const char**>(MEMORY_ALLOC(sizeof(char*) * size_t(entries)));
        g_Languages.languageCount = l + 1;
        const char* names[2];
        ok = lang.texts && ReadTexts(c, at, 2, names) && ReadTexts(c, at, uint32_t(entries), lang.texts);
        lang.name = names[0];
        lang.region = names[1];
    }
    if (!ok) {
        Language_Free();
        return GameFile_Fail("the LANG chunk could not be read");
    }
    return true;
}
