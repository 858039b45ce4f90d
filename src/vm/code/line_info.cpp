// Source positions of bytecode offsets: line table search, line numbers with "#line" directives,
// and the text of a source line.
#include "vm/code/line_info.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/text/utf8.h"
#include "vm/code/code.h"
#include "core/memory/memory.h"

namespace {

// Maps a bytecode offset to a place in the source. Code_FindLineEntry picks the table entry for an
// offset, and the other two functions take that entry, read the character position in its second
// half and turn it into a line number or the line's text. Positions count characters while the
// source is UTF-8 bytes, so both step through the text character by character.
constexpr int32_t kEntryBytes = 8;
constexpr const char kDirective[] = "#line ";
constexpr size_t kDirectiveLength = sizeof kDirective - 1;

int32_t ReadInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The byte offset of character `position` of the source, clamped to its last character; -1 for
// an empty source or a negative position.
int64_t CharacterOffset(const char* source, int32_t position)
{
    if (position < 0 || !source[0])
        return -1;
    const char* at = source;
    // Trails one character behind, so a position past the end can fall back to the final
    // character: position 5 in "abc" gives offset 2.
    const char* last = source;
    for (int32_t i = 0; i < position && *at; ++i) {
        last = at;
        UTF8_GetChar(&at);
    }
    if (!*at)
        at = last;
    return at - source;
}

} // namespace

const uint8_t* Code_FindLineEntry(const VMBuffer* lineTable, int32_t offset)
{
    if (!lineTable || !lineTable->bytecode || lineTable->length < kEntryBytes)
        return nullptr;
    // Leftover bytes that do not fill an entry are ignored.
    const int32_t count = lineTable->length / kEntryBytes;
    const uint8_t* found = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = lineTable->bytecode + size_t(i) * kEntryBytes;
        // Relies on ascending offsets: with entries at 0, 8 and 20, offset 12 stops at 20 and
        // returns the entry at 8.
        if (offset < ReadInt(entry))
            break;
        found = entry;
    }
    return found;
}

int32_t Code_GetLineNumber(const uint8_t* entry, const char* source, char** outName)
{
    if (!entry || !source)
        return -1;
    // The position counts characters: multi-byte characters before it must not shift the line.
    const int64_t start = CharacterOffset(source, ReadInt(entry + 4));
    if (start < 0)
        return -1;
    int32_t count = 0;
    // Walks backwards from the position, counting newlines until it meets the nearest directive
    // above or the start of the source.
    for (int64_t p = start;;) {
        if (p == 0)
            return count + 1;
        if (source[p] == '\n') {
            const char* after = source + p + 1;
            if (std::strncmp(after, kDirective, kDirectiveLength) == 0) {
                const char* name = after + kDirectiveLength;
                const char* end = name;
                while (*end && !std::isspace(static_cast<unsigned char>(*end)))
                    ++end;
                const int32_t number = int32_t(std::strtol(end, nullptr, 10));
                // The caller's pointer is written only when a directive is met, so it should be
                // set to null beforehand.
                if (outName) {
                    const size_t length = size_t(end - name);
                    *outName = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
                    if (*outName) {
                        std::memcpy(*outName, name, length);
                        (*outName)[length] = '\0';
                    }
                }
                // The newline ending the directive line is already in count. On the line right
                // after "#line foo 10" count is 1, giving 10; one line further down gives 11.
                return count + number - 1;
            }
            ++count;
        }
        // Steps back a whole character by passing over UTF-8 continuation bytes to the lead byte.
        do
            --p;
        while (p > 0 && UTF8_IsContinuation(source[p]));
    }
}

const char* Code_GetSourceLineText(const uint8_t* entry, const char* source)
{
    static char s_line[256];
    if (!entry || !source)
        return "<unknown source line>";
    const int32_t characters = UTF8_Length(source);
    int32_t n = ReadInt(entry + 4);
    if (n > characters)
        n = characters - 1;
    const char* at = source;
    const char* lineStart = source;
    for (int32_t i = 0; i < n && *at; ++i) {
        // Each newline passed moves the line start just behind it: in "a\nbc", position 3 yields
        // the line "bc".
        if (UTF8_GetChar(&at) == '\n')
            lineStart = at;
    }
    char* out = s_line;
    // Holds back one byte for the terminator.
    char* const end = s_line + sizeof s_line - 1;
    for (const char* p = lineStart; *p;) {
        const char* next = p;
        const uint32_t c = UTF8_GetChar(&next);
        if (c == '\n')
            break;
        // A character that does not fit whole is left out, so the cut never splits a multi-byte
        // sequence.
        if (out + UTF8_CodeSize(c) > end)
            break;
        UTF8_PutChar(&out, c);
        p = next;
    }
    *out = '\0';
    return s_line;
}
