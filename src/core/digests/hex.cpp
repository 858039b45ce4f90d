// Hexadecimal encoding and decoding of byte runs.
#include "core/digests/hex.h"

void Hex_Encode(const void* bytes, size_t count, char* out, bool upperCase)
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        *out++ = digits[in[i] >> 4];
        *out++ = digits[in[i] & 15];
    }
    *out = '\0';
}

int Hex_DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

size_t Hex_LeadingPairs(const char* text)
{
    size_t pairs = 0;
    // A terminator is not a digit, so the walk never reads past the end.
    while (Hex_DigitValue(text[2 * pairs]) >= 0 && Hex_DigitValue(text[2 * pairs + 1]) >= 0) ++pairs;
    return pairs;
}

void Hex_Decode(const char* text, size_t pairs, uint8_t* out)
{
    for (size_t i = 0; i < pairs; ++i)
        out[i] = uint8_t(Hex_DigitValue(text[2 * i]) << 4 | Hex_DigitValue(text[2 * i + 1]));
}
