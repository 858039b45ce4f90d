// IniFile: the lenient parser, lookups, changes, and the writer.
//
// The parser skips a UTF-8 byte-order mark, blanks (tab, LF, CR, space) and comments (';'
// or '#' to the end of the line). A line that is neither a section header nor holds an '='
// is ignored. The writer puts every value in quotes; because the reader cannot take a line
// break inside a value, and stops a quoted value at its closing quote, the writer makes
// sure that what it writes reads back as the same sections and keys:
// - a line break (CR, LF or CR LF) in a key name or value is written as one space;
// - a value holding a double quote but no single quote is written in single quotes (it
//   then reads back whole); one holding both reads back up to its first double quote;
// - an entry that lookups cannot see (a later section or key of the same name, hidden by
//   the first) is not written, so that reloading cannot bring it forward.
// An INI file never goes on short of what it holds: a name, a value, the file's text or the
// text written back that memory refuses ends the run with the out-of-memory report. An INI
// that read as empty, or lost a value, would be written back over the player's file.
#include "core/text/ini.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/streams/stream_files.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

char* CopyText(const char* begin, size_t length)
{
    char* text = static_cast<char*>(MemoryManager::AllocOrEnd(length + 1, __FILE__, __LINE__, false));
    std::memcpy(text, begin, length);
    text[length] = '\0';
    return text;
}

char* CopyText(const char* text)
{
    return CopyText(text, std::strlen(text));
}

// The file's bytes (a memory-manager block with a zero byte after them) from the save area,
// else the bundle; NULL when neither has it.
char* ReadFileText(const char* name, int64_t* size)
{
    char* data = static_cast<char*>(GameFiles_Read(name, size));
    if (!data && errno == ENOMEM) MemoryManager::OnRefused();
    return data;
}

// Skips blanks and comments; *crossedLine is set when a line end was passed.
const char* SkipBlanksAndComments(const char* p, const char* end, bool* crossedLine)
{
    while (p < end) {
        if (IsBlank(*p)) {
            if (crossedLine && IsLineEnd(*p)) *crossedLine = true;
            ++p;
        } else if (*p == ';' || *p == '#') {
            while (p < end && !IsLineEnd(*p)) ++p;
        } else {
            break;
        }
    }
    return p;
}

void FreeKey(IniKey* key)
{
    MemoryManager::Free(key->name);
    MemoryManager::Free(key->value);
    delete key;
}

void FreeSection(IniSection* section)
{
    for (IniKey* key = section->firstKey; key;) {
        IniKey* next = key->next;
        FreeKey(key);
        key = next;
    }
    MemoryManager::Free(section->name);
    delete section;
}

// The lists and their indexes. Entries join a list only at its head, and only the first entry
// of a name leaves it, so the entries of one name chained by nextSame stay in list order: when
// the first leaves, the chain's next is the one lookups must find. An index whose table memory
// refuses is dropped and its list walked from then on, until the list is empty again and a new
// index starts with it; a walk finds the same first entry, so no answer changes.

template <class Entry>
Entry* FindFirst(const IniNameIndex<Entry>& index, Entry* head, const char* name)
{
    if (index.Made()) {
        Entry* const* found = index.Find(name);
        return found ? *found : nullptr;
    }
    for (Entry* e = head; e; e = e->next)
        if (std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

// Puts a new entry (its name set) at the head of its list and into the list's index.
template <class Entry>
void AddFirst(IniNameIndex<Entry>& index, Entry** head, int64_t& count, Entry* entry)
{
    const bool wasEmpty = !*head;
    entry->prev = nullptr;
    entry->next = *head;
    if (*head) (*head)->prev = entry;
    *head = entry;
    ++count;
    if (!index.Made() && !(wasEmpty && index.Make(8))) return;
    Entry* const* first = index.Find(entry->name);
    entry->nextSame = first ? *first : nullptr;
    if (!index.Insert(entry->name, entry)) index.Unmake();
}

// Takes the first entry of its name out of its list and index; the caller frees it.
template <class Entry>
void Unlink(IniNameIndex<Entry>& index, Entry** head, int64_t& count, Entry* entry)
{
    if (index.Made()) {
        if (!entry->nextSame)
            index.Remove(entry->name);
        else if (!index.Insert(entry->nextSame->name, entry->nextSame))
            index.Unmake();
    }
    (entry->prev ? entry->prev->next : *head) = entry->next;
    if (entry->next) entry->next->prev = entry->prev;
    --count;
}

// Whether a list may hold a name twice, so that a later entry of a name must be told from the
// first: always for a list walked without an index, else when its index holds fewer names
// than the list holds entries.
template <class Entry>
bool MayRepeat(const IniNameIndex<Entry>& index, int64_t count)
{
    return !index.Made() || index.Count() != count;
}

IniKey* FindKey(const IniSection* section, const char* key)
{
    return FindFirst(section->keyIndex, section->firstKey, key);
}

// Appends text with every line break (CR, LF or CR LF) written as one space.
char* AppendFlat(char* out, const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' && p[1] == '\n') ++p;
        *out++ = IsLineEnd(*p) ? ' ' : *p;
    }
    return out;
}

char* Append(char* out, const char* text)
{
    const size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

} // namespace

IniFile::IniFile(const char* fileName, bool load)
{
    if (fileName) m_fileName = CopyText(fileName);
    if (load && m_fileName) m_text = ReadFileText(m_fileName, &m_textLength);
    Parse();
}

IniFile::~IniFile()
{
    Clear();
}

void IniFile::FreeSections()
{
    for (IniSection* s = m_sections; s;) {
        IniSection* next = s->next;
        FreeSection(s);
        s = next;
    }
    m_sections = nullptr;
    m_sectionCount = 0;
    m_sectionIndex.Unmake();
}

void IniFile::Clear()
{
    FreeSections();
    MemoryManager::Free(m_fileName);
    MemoryManager::Free(m_text);
    m_fileName = nullptr;
    m_text = nullptr;
    m_textLength = 0;
    m_position = 0;
    m_changed = false;
}

int IniFile::LoadFromString(const char* text)
{
    if (!text) return 0;
    MemoryManager::Free(m_text);
    const size_t length = std::strlen(text);
    m_text = CopyText(text, length);
    m_textLength = int64_t(length);
    return Parse();
}

int IniFile::Parse()
{
    if (!m_text) {
        if (m_fileName) m_text = ReadFileText(m_fileName, &m_textLength);
        if (!m_text) return 0;
    }

    const char* text = m_text;
    const char* end = text + m_textLength;
    const char* p = text;
    if (m_textLength > 2 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;

    for (;;) {
        // Section header: everything up to the next '[' is skipped; the name runs to ']'.
        p = SkipBlanksAndComments(p, end, nullptr);
        while (p < end && *p != '[') ++p;
        if (p >= end) break;
        const char* nameStart = ++p;
        while (p < end && *p != ']') ++p;
        if (p >= end) break;   // an unterminated header ends parsing
        auto* section = new IniSection;
        section->name = CopyText(nameStart, size_t(p - nameStart));
        AddFirst(m_sectionIndex, &m_sections, m_sectionCount, section);
        ++p;

        // Keys, until a line starts with '[' or the text ends.
        for (;;) {
            p = SkipBlanksAndComments(p, end, nullptr);
            if (p >= end || *p == '[') break;
            const char* keyStart = p;
            while (p < end && *p != '=' && !IsLineEnd(*p)) ++p;
            if (p >= end) break;
            if (*p != '=') continue;   // a line without '=' holds no key
            const char* keyEnd = p;
            while (keyEnd > keyStart && (IsBlank(keyEnd[-1]) || keyEnd[-1] == ';' || keyEnd[-1] == '#')) --keyEnd;
            ++p;

            bool crossedLine = false;
            p = SkipBlanksAndComments(p, end, &crossedLine);
            if (crossedLine) continue;   // no value on the key's line: dropped

            const char* valueStart = p;
            const char* valueEnd = p;
            if (p < end && (*p == '"' || *p == '\'')) {
                const char quote = *p++;
                valueStart = p;
                while (p < end && *p != quote && !IsLineEnd(*p)) ++p;
                valueEnd = p;
                if (p < end && *p == quote)
                    while (p < end && !IsLineEnd(*p)) ++p;   // the rest of the line is ignored
            } else {
                while (p < end && !IsLineEnd(*p) && *p != ';' && *p != '#') ++p;
                valueEnd = p;
                while (valueEnd > valueStart && (valueEnd[-1] == ' ' || valueEnd[-1] == '\t')) --valueEnd;
            }

            auto* key = new IniKey;
            key->name = CopyText(keyStart, size_t(keyEnd - keyStart));
            key->value = CopyText(valueStart, size_t(valueEnd - valueStart));
            AddFirst(section->keyIndex, &section->firstKey, section->keyCount, key);
        }
    }

    m_position = p - text;
    MemoryManager::Free(m_text);
    m_text = nullptr;
    m_textLength = 0;
    return 1;
}

IniSection* IniFile::GetSection(const char* section) const
{
    return section ? FindFirst(m_sectionIndex, m_sections, section) : nullptr;
}

IniKey* IniFile::GetKey(const char* section, const char* key) const
{
    const IniSection* s = GetSection(section);
    return s && key ? FindKey(s, key) : nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const
{
    const IniKey* k = GetKey(section, key);
    return k ? k->value : defaultValue;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) const
{
    const IniKey* k = GetKey(section, key);
    if (!k) return defaultValue;
    const char* p = k->value;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= INT_MAX) value = value * 10 + (*p - '0');   // saturates below
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

int IniFile::WriteString(const char* section, const char* key, const char* value)
{
    m_changed = true;
    if (!section || !key) return 0;
    if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value && std::strcmp(value, "NOW") == 0)
            MemoryManager::Free(Flush());
        return 1;
    }

    char* copy = CopyText(value ? value : "");
    IniSection* s = GetSection(section);
    if (!s) {
        s = new IniSection;
        s->name = CopyText(section);
        AddFirst(m_sectionIndex, &m_sections, m_sectionCount, s);
    }
    IniKey* k = FindKey(s, key);
    if (!k) {
        k = new IniKey;
        k->name = CopyText(key);
        AddFirst(s->keyIndex, &s->firstKey, s->keyCount, k);
    }
    MemoryManager::Free(k->value);
    k->value = copy;
    return 1;
}

int IniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* s = GetSection(section);
    IniKey* k = s && key ? FindKey(s, key) : nullptr;
    if (!k) return 0;
    Unlink(s->keyIndex, &s->firstKey, s->keyCount, k);
    FreeKey(k);
    m_changed = true;
    return 1;
}

int IniFile::DeleteSection(const char* section)
{
    IniSection* s = GetSection(section);
    if (!s) return 0;
    Unlink(m_sectionIndex, &m_sections, m_sectionCount, s);
    FreeSection(s);
    m_changed = true;
    return 1;
}

char* IniFile::Flush()
{
    // Upper bound of the text: flattening never lengthens a name or value.
    size_t bound = 1;
    for (const IniSection* s = m_sections; s; s = s->next) {
        bound += std::strlen(s->name) + 4;
        for (const IniKey* k = s->firstKey; k; k = k->next)
            bound += std::strlen(k->name) + std::strlen(k->value) + 5;
    }
    char* text = static_cast<char*>(MemoryManager::AllocOrEnd(bound, __FILE__, __LINE__, false));

    char* out = text;
    // A section or key hidden by an earlier one of its name is not written.
    const bool sectionsRepeat = MayRepeat(m_sectionIndex, m_sectionCount);
    for (const IniSection* s = m_sections; s; s = s->next) {
        if (sectionsRepeat && GetSection(s->name) != s) continue;
        *out++ = '[';
        out = Append(out, s->name);
        out = Append(out, "]\r\n");
        const bool keysRepeat = MayRepeat(s->keyIndex, s->keyCount);
        for (const IniKey* k = s->firstKey; k; k = k->next) {
            if (keysRepeat && FindKey(s, k->name) != k) continue;
            const char quote = std::strchr(k->value, '"') && !std::strchr(k->value, '\'') ? '\'' : '"';
            out = AppendFlat(out, k->name);
            *out++ = '=';
            *out++ = quote;
            out = AppendFlat(out, k->value);
            *out++ = quote;
            out = Append(out, "\r\n");
        }
    }
    *out = '\0';

    if (m_changed && m_fileName) {
        if (GameFiles_WriteSave(m_fileName, text, int64_t(out - text)))
            m_changed = false;
        else
            DebugConsole->Output("Unable to write INI file %s\n", m_fileName);
    }
    return text;
}
