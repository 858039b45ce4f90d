// Hexadecimal text for bytes: the stream's text form and the digests' printed form.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes two digits per byte, high nibble first, then a terminator (2 * count + 1 bytes).
void Hex_Encode(const void* bytes, size_t count, char* out, bool upperCase);

// 0-15 for 0-9, A-F and a-f; -1 for any other character.
int Hex_DigitValue(char c);

// Number of pairs of hex digits at the start of the text, up to the first pair that is
// not two digits (or the end).
size_t Hex_LeadingPairs(const char* text);

// Decodes the first `pairs` pairs of the text into out (pairs bytes); the caller has
// checked them with Hex_LeadingPairs.
void Hex_Decode(const char* text, size_t pairs, uint8_t* out);
