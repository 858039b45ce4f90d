// The languages chunk (LANG): a table of keys and, per language, its name, region and one
// text per key. The texts stay inside the loaded file; nothing looks them up by key yet.
#pragma once

#include <cstdint>

struct GameChunk;

struct GameLanguage {
    const char* name;             // inside the file, or null
    const char* region;
    const char** texts;           // one per key (null for an offset of 0)
};

struct LanguageTable {
    int32_t entryCount;           // keys
    const char** keys;
    int32_t languageCount;
    GameLanguage* languages;
    int32_t current;              // -1 when there are no languages
};
extern LanguageTable g_Languages;

// Reads LANG; false (with the reason) when a count or text lies outside the chunk or file.
bool Language_Load(const GameChunk& chunk);
// No languages (current -1); frees the table.
void Language_Free();
