// UTF-8 decoding, encoding, counting, comparison and searching.
#include "core/text/utf8.h"

#include <cstring>

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

inline unsigned int FoldLower(unsigned int cp) { return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp; }

} // namespace

uint16_t UTF8_GetChar(const char** cursor)
{
    const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
    unsigned int lead = p[0];
    if ((lead & 0x80) == 0) {
        *cursor += 1;
        return uint16_t(lead);
    }
    if ((lead & 0x20) == 0) {
        if (p[1] == 0) {
            *cursor += 1;
            return kReplacement;
        }
        *cursor += 2;
        return uint16_t(((lead & 0x1F) << 6) | (p[1] & 0x3F));
    }
    for (int i = 1; i < 3; ++i) {
        if (p[i] == 0) {
            *cursor += i;
            return kReplacement;
        }
    }
    *cursor += 3;
    return uint16_t(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

void UTF8_PutChar(char** cursor, unsigned int codePoint)
{
    auto* p = reinterpret_cast<unsigned char*>(*cursor);
    unsigned int cp = codePoint & 0xFFFF;
    if (cp < 0x80) {
        p[0] = static_cast<unsigned char>(cp);
        *cursor += 1;
    } else if (cp < 0x800) {
        p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        *cursor += 2;
    } else {
        p[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        *cursor += 3;
    }
}

int UTF8_Length(const char* text)
{
    int count = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        count += !IsContinuation(*p);
    return count;
}

int UTF8_CompareN(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        int ca = UTF8_GetChar(&a);
        int cb = UTF8_GetChar(&b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

int UTF8_CompareNoCase(const char* a, const char* b)
{
    for (;;) {
        unsigned int ca = UTF8_GetChar(&a);
        unsigned int cb = UTF8_GetChar(&b);
        if (ca != cb && FoldLower(ca) != FoldLower(cb))
            return int(ca) - int(cb);
        if (ca == 0)
            return 0;
    }
}

const char* UTF8_Find(const char* text, const char* pattern)
{
    int n = UTF8_Length(pattern);
    while (*text != '\0') {
        if (UTF8_CompareN(text, pattern, n) == 0)
            return text;
        UTF8_GetChar(&text);
    }
    return nullptr;
}

const char* UTF8_FindLastOf(const char* text, unsigned int a, unsigned int b)
{
    const char* p = text + std::strlen(text);
    for (;;) {
        const char* q = p;
        unsigned int cp = UTF8_GetChar(&q);
        if (cp == a || cp == b)
            return p;
        if (p == text)
            return nullptr;
        --p;
        while (p > text && IsContinuation(static_cast<unsigned char>(*p)))
            --p;
    }
}
