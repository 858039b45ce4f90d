// UTF-8 helpers for the system's texts, NUL-terminated, and the one rule by which every walk
// of a text reads its characters. A well-formed four-byte sequence (lead F0 to F4, three
// continuation bytes, a code point from U+10000 to U+10FFFF) is one character. Any other
// character is read by its lead byte alone: below 0x80 one byte, bit 5 clear two bytes, bit 5
// set three bytes, continuation bytes unchecked (so a stray continuation byte is a lead, and a
// malformed four-byte lead reads as a three-byte one). No read passes the terminator.
#pragma once

#include <cstdint>

// A byte 10xxxxxx, which continues a character.
inline bool UTF8_IsContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// Bytes of the character at p (1 to 4); 0 at the terminator and for a character the
// terminator cuts short, which ends the text.
inline int UTF8_CharSize(const char* p)
{
    const uint8_t lead = uint8_t(p[0]);
    if (lead < 0x80)
        return lead != 0 ? 1 : 0;
    // Each byte is read only after the one before it proved to be no terminator.
    if (lead >= 0xF0 && lead <= 0xF4 && UTF8_IsContinuation(p[1]) && UTF8_IsContinuation(p[2]) &&
        UTF8_IsContinuation(p[3]) && (lead != 0xF0 || uint8_t(p[1]) >= 0x90) && (lead != 0xF4 || uint8_t(p[1]) < 0x90))
        return 4;
    if (lead & 0x20)
        return p[1] != 0 && p[2] != 0 ? 3 : 0;
    return p[1] != 0 ? 2 : 0;
}

// The code point of the n-byte character at p (n as UTF8_CharSize gave it).
inline uint32_t UTF8_CharCode(const char* p, int n)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    switch (n) {
    case 1:
        return b[0];
    case 2:
        return uint32_t(b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    case 3:
        return uint32_t(b[0] & 0x0F) << 12 | uint32_t(b[1] & 0x3F) << 6 | (b[2] & 0x3F);
    default:
        return uint32_t(b[0] & 0x07) << 18 | uint32_t(b[1] & 0x3F) << 12 | uint32_t(b[2] & 0x3F) << 6 |
               (b[3] & 0x3F);
    }
}

// Bytes UTF8_PutChar writes for the code point: four from U+10000 to U+10FFFF; otherwise the
// low 16 bits in one to three.
inline int UTF8_CodeSize(uint32_t codePoint)
{
    if (codePoint >= 0x10000 && codePoint <= 0x10FFFF)
        return 4;
    codePoint &= 0xFFFF;
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : 3;
}

// The code point at the cursor; the cursor moves past its bytes. At the terminator: 0, and the
// cursor stays. A character the terminator cuts short gives U+FFFD and leaves the cursor on the
// terminator.
uint32_t UTF8_GetChar(const char** cursor);
inline uint32_t UTF8_GetChar(char** cursor) { return UTF8_GetChar(const_cast<const char**>(cursor)); }

// Encodes the code point at the cursor (UTF8_CodeSize bytes) and moves the cursor past them.
inline void UTF8_PutChar(char** cursor, unsigned int codePoint)
{
    auto* p = reinterpret_cast<unsigned char*>(*cursor);
    const int n = UTF8_CodeSize(codePoint);
    const unsigned int cp = n == 4 ? codePoint : codePoint & 0xFFFF;
    if (n == 1) {
        p[0] = static_cast<unsigned char>(cp);
    } else if (n == 2) {
        p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (n == 3) {
        p[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        p[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        p[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        p[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    *cursor += n;
}

// The UTF-16 units of a code point into units; returns their number (2 for a surrogate pair
// above U+FFFF, else 1 holding the low 16 bits).
inline int UTF16_Units(uint32_t codePoint, uint16_t units[2])
{
    if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
        units[0] = uint16_t(0xD800 | ((codePoint - 0x10000) >> 10));
        units[1] = uint16_t(0xDC00 | (codePoint & 0x3FF));
        return 2;
    }
    units[0] = uint16_t(codePoint);
    return 1;
}

// Whether the two units at units are a surrogate pair, and the code point they make.
inline bool UTF16_IsPair(const uint16_t* units)
{
    return units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF;
}
inline uint32_t UTF16_PairCode(const uint16_t* units)
{
    return 0x10000 + (uint32_t(units[0] - 0xD800) << 10) + uint32_t(units[1] - 0xDC00);
}

// Number of characters (bytes that are not continuation bytes).
int UTF8_Length(const char* text);

// 0 when the first n characters are equal or both texts end together before n; otherwise
// the code point of a minus that of b at the first difference.
int UTF8_CompareN(const char* a, const char* b, int n);

// 0 when the texts are equal with code points up to 255 folded to lower case (ASCII letters);
// otherwise the difference of the unfolded code points at the first mismatch.
int UTF8_CompareNoCase(const char* a, const char* b);

// First character of text at which pattern starts; an empty pattern matches at the start of
// a non-empty text; an empty text gives NULL.
const char* UTF8_Find(const char* text, const char* pattern);
inline char* UTF8_Find(char* text, const char* pattern)
{
    return const_cast<char*>(UTF8_Find(const_cast<const char*>(text), pattern));
}

// Last character of text equal to a or b, searching backwards a whole character at a time
// (the terminator included), or NULL.
const char* UTF8_FindLastOf(const char* text, unsigned int a, unsigned int b);
inline char* UTF8_FindLastOf(char* text, unsigned int a, unsigned int b)
{
    return const_cast<char*>(UTF8_FindLastOf(const_cast<const char*>(text), a, b));
}
