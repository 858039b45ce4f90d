// UTF-8 helpers for the system's texts: NUL-terminated, code points of at most 16 bits
// (one to three bytes; four-byte leads read as three-byte ones; bytes are not validated).
// Decoding never reads past the terminator: a sequence cut short by the end of the text
// gives U+FFFD and leaves the cursor on the terminator.
#pragma once

#include <cstdint>

// The code point at the cursor; the cursor moves past its 1 to 3 bytes.
uint16_t UTF8_GetChar(const char** cursor);
inline uint16_t UTF8_GetChar(char** cursor) { return UTF8_GetChar(const_cast<const char**>(cursor)); }

// Encodes the code point at the cursor and moves the cursor past the bytes written (1 to 3).
void UTF8_PutChar(char** cursor, unsigned int codePoint);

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
