// '#' line breaks, radix conversion and trimmed copies.
#include "core/text/text.h"

#include "core/memory/memory.h"
#include "core/text/utf8.h"

#include <cstring>

// Rewrites displayed text in place by decoding and re-encoding its code points, prints integers in
// a radix, and replaces an owned string with a trimmed copy. The three functions do not call one
// another. The flag below affects only the newline conversion, which then just counts and leaves
// the text as it is.
bool Version2Game = false;

int ConvertHashNewlines(char* text)
{
    if (text == nullptr)
        return 0;
    int count = 0;
    const char* read = text;
    if (Version2Game) {
        while (UTF8_GetChar(&read) != 0)
            ++count;
        return count;
    }
    char* write = text;
    bool afterBackslash = false;
    for (;;) {
        const char* start = read;
        unsigned int cp = UTF8_GetChar(&read);
        if (cp == 0)
            break;
        if (cp == '#' && afterBackslash) {
            // The backslash is already written and counted, so replacing it keeps the count right:
            // a\#b becomes a#b with count 3.
            write[-1] = '#'; // the backslash becomes the literal '#'
            afterBackslash = false;
            continue;
        }
        if (cp == '#')
            cp = '\r';
        // A sequence cut short by the end decodes to U+FFFD, which would not fit in the bytes
        // it came from: the text ends before it.
        if (UTF8_CodeSize(cp) > read - start)
            break;
        UTF8_PutChar(&write, cp);
        afterBackslash = cp == '\\';
        ++count;
    }
    *write = '\0';
    return count;
}

char* itoa(int value, char* buffer, int radix)
{
    char* out = buffer;
    if (radix >= 2 && radix <= 36) {
        // Negating as unsigned gives the smallest int its magnitude, 2147483648, which an int
        // cannot hold.
        unsigned int magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
        if (value < 0)
            *out++ = '-';
        char digits[33];
        int n = 0;
        // Digits come out lowest first and are copied back reversed: 26 in radix 16 stores a, then
        // 1. Running the body once first makes 0 print as "0".
        do {
            unsigned int d = magnitude % unsigned(radix);
            digits[n++] = char(d < 10 ? '0' + d : 'a' + (d - 10));
            magnitude /= unsigned(radix);
        } while (magnitude != 0);
        while (n > 0)
            *out++ = digits[--n];
    }
    *out = '\0';
    return buffer;
}

void SetTrimmedString(char** target, const char* text)
{
    // The old string goes before text is read, so text must not point into it.
    MemoryManager::Free(*target);
    *target = nullptr;
    if (text == nullptr)
        return;
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = begin + std::strlen(text);
    while (begin < end && *begin < '!')
        ++begin;
    while (end > begin && end[-1] < '!')
        --end;
    size_t length = size_t(end - begin);
    char* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    if (copy == nullptr)
        return;
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    *target = copy;
}
