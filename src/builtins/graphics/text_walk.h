// How the text built-ins walk UTF-8: by the lead byte alone (below 0x80 one byte; bit 5 set
// three bytes; otherwise two), continuation bytes unchecked, code points of 16 bits. A
// character that the terminator cuts short ends the text.
#pragma once

#include <cstdint>
#include <string>

// Bytes of the character at p; 0 at the end of the text.
inline int Text_CharSize(const char* p)
{
    const uint8_t lead = uint8_t(p[0]);
    if (lead == 0)
        return 0;
    if (lead < 0x80)
        return 1;
    if (lead & 0x20)
        return p[1] != 0 && p[2] != 0 ? 3 : 0;
    return p[1] != 0 ? 2 : 0;
}

// A text without a single whole character (a lone lead byte the terminator cuts short counts
// as empty, so it can never match everywhere with no bytes).
inline bool Text_IsEmpty(const char* p) { return Text_CharSize(p) == 0; }

// The code point of the n-byte character at p.
inline uint32_t Text_CharCode(const char* p, int n)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    if (n == 1)
        return b[0];
    if (n == 2)
        return uint32_t(b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    return uint32_t(b[0] & 0x0F) << 12 | uint32_t(b[1] & 0x3F) << 6 | (b[2] & 0x3F);
}

// Appends the code point (its low 16 bits) in one to three bytes.
inline void Text_PutCode(std::string& out, uint32_t c)
{
    c &= 0xFFFF;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

struct RefCountedString;

// Number of characters.
int64_t Text_Length(const char* text);
// The character after skipping n characters, or the end of the text.
const char* Text_Skip(const char* text, int64_t n);

// The same two over a string holder's text (not null), at a constant cost per call over a
// loop: the first need counts the text once and keeps the count with the holder, with whether
// every character is one byte (then a position is a byte offset) and whether the text can be
// walked backwards; a position is then found from the last one found in that holder, forward
// or back, or from the start when that is nearer. Tear-free when threads share a holder.
int64_t Text_HolderLength(RefCountedString* s);
const char* Text_HolderSkip(RefCountedString* s, int64_t n);
// Past the characters of pattern when they start at p (code points compared), else null.
const char* Text_MatchAt(const char* p, const char* pattern);
// Appends the characters from p up to end (or the end of the text), decoded and re-encoded.
void Text_Reencode(std::string& out, const char* p, const char* end);

// A scratch output text for one built-in call, emptied on each use.
std::string& Text_Scratch();
