// IniFile: one INI file held in memory as sections of key/value texts, made from a game
// file or a text, read, changed, and written back to the save area when it changed.
// Lists hold the newest entry first; names compare byte for byte; every lookup takes the
// first match in list order. Memory it cannot have ends the run (MemoryManager::OnRefused):
// it never reads as empty nor drops a value.
// Beside each list (the sections, each section's keys) a name index finds the first entry of a
// name without walking the list; the list alone decides what is written and in which order.
#pragma once

#include "core/containers/open_hash_map.h"

#include <cstdint>

struct IniKey
{
    IniKey* next = nullptr;
    IniKey* prev = nullptr;
    IniKey* nextSame = nullptr;   // the next key of this name in list order (kept while indexed)
    char* name = nullptr;
    char* value = nullptr;     // never NULL once stored
};

// Each name of a list to its first entry in list order. Without a table (none made yet, or
// one that memory refused) lookups walk the list instead.
template <class Entry>
using IniNameIndex = OpenHashMap<const char*, Entry*>;

struct IniSection
{
    IniSection* next = nullptr;
    IniSection* prev = nullptr;
    IniSection* nextSame = nullptr;   // as IniKey::nextSame
    IniKey* firstKey = nullptr;
    char* name = nullptr;
    int64_t keyCount = 0;   // keys in the list
    IniNameIndex<IniKey> keyIndex{IniNameIndex<IniKey>::Unmade{}};
};

class IniFile
{
public:
    IniFile() = default;
    // Copies the name and parses the file from the save area, else the bundle; a file in
    // neither gives an empty IniFile. `load` only decides who fetches the bytes.
    IniFile(const char* fileName, bool load);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // The empty state: no name, no text, no sections, not changed.
    void Clear();
    // Parses a copy of the text; the file stays nameless. 1, or 0 for a NULL text.
    int LoadFromString(const char* text);

    IniSection* GetSection(const char* section) const;
    IniKey* GetKey(const char* section, const char* key) const;
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    int ReadInt(const char* section, const char* key, int defaultValue) const;

    // Stores a copy of value (NULL as the empty text); 0 when section or key is NULL. The
    // section "SYSTEM_COMMAND" stores nothing; its key "INI_FILE_FLUSH" with "NOW" flushes.
    int WriteString(const char* section, const char* key, const char* value);
    int DeleteKey(const char* section, const char* key);
    int DeleteSection(const char* section);

    // The whole file as a new text, never NULL (the caller frees it with MemoryManager::Free);
    // when it changed and has a name, also written to that file in the save area.
    char* Flush();

    const char* GetFileName() const { return m_fileName; }
    IniSection* GetFirstSection() const { return m_sections; }
    bool IsChanged() const { return m_changed; }

private:
    char* m_fileName = nullptr;
    int64_t m_textLength = 0;
    IniSection* m_sections = nullptr;
    int64_t m_sectionCount = 0;
    IniNameIndex<IniSection> m_sectionIndex{IniNameIndex<IniSection>::Unmade{}};
    int64_t m_position = 0;
    char* m_text = nullptr;
    bool m_changed = false;

    int Parse();
    void FreeSections();
};
