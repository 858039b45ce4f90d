// How the text built-ins walk UTF-8: character by character by the one rule of
// core/text/utf8.h (UTF8_CharSize, UTF8_CharCode), with 1-based positions. A character that
// the terminator cuts short ends the text.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/utf8.h"

// A text without a single whole character (a lone lead byte the terminator cuts short counts
// as empty, so it can never match everywhere with no bytes).
inline bool Text_IsEmpty(const char* p) { return UTF8_CharSize(p) == 0; }

// Appends the code point as UTF8_PutChar writes it.
inline void Text_PutCode(std::string& out, uint32_t c)
{
    char bytes[4];
    char* end = bytes;
    UTF8_PutChar(&end, c);
    out.append(bytes, size_t(end - bytes));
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
