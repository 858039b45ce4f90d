// UTF-8 decoding, encoding, counting, comparison and searching.
#include "core/text/utf8.h"

#include <cstring>

namespace {

// Walks NUL-terminated UTF-8 one code point at a time. UTF8_GetChar is the decoder that comparison
// and both searches are built on, and its 0 at the terminator is what ends their loops.
// UTF8_Length instead counts bytes without decoding.
constexpr uint32_t kReplacement = 0xFFFD;

inline unsigned int FoldLower(unsigned int cp) { return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp; }

} // namespace

uint32_t UTF8_GetChar(const char** cursor)
{
    const char* p = *cursor;
    const int n = UTF8_CharSize(p);
    if (n == 0) {
        if (*p == 0)
            return 0;
        // Going on to the terminator makes the next call return 0, so a caller's loop ends. The
        // bytes E2 82 before the NUL give one U+FFFD, not two characters.
        while (*++p != 0) {
        }
        *cursor = p;
        return kReplacement;
    }
    *cursor = p + n;
    return UTF8_CharCode(p, n);
}

int UTF8_Length(const char* text)
{
    int count = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        count += !UTF8_IsContinuation(char(*p));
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
    // Limiting the comparison to the pattern's own length keeps its terminator from being compared
    // with the text that follows a match.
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
        // Testing before the start check lets the first character match too.
        if (cp == a || cp == b)
            return p;
        if (p == text)
            return nullptr;
        --p;
        while (p > text && UTF8_IsContinuation(*p))
            --p;
    }
}
