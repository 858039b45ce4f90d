// Splitting a text into lines. Unwrapped, lines end at line feeds and carriage returns (a CR LF
// or LF CR pair is one break). Wrapped, only carriage returns break, and a line also ends at the
// last blank before it would pass the width; a word wider than the width stands alone, and a
// first character wider than the width ends the split.
#include "assets/text.h"

#include "assets/font.h"
#include "core/text/text.h"
#include "core/text/utf8.h"

#include <string>

namespace {

constexpr int kNoWrap = 10000000;
constexpr uint16_t kLF = 10, kCR = 13, kSpace = 32;

bool IsBreak(uint16_t c) { return c == kLF || c == kCR; }

void SplitUnwrapped(TStringList* list, int n)
{
    uint16_t* b = list->buffer.data();
    uint16_t lastBreak = 0;
    int c = 0;
    while (c < n) {
        // The second character of a CR LF or LF CR pair belongs to the break before it.
        if (lastBreak && IsBreak(b[c]) && b[c] != lastBreak) {
            lastBreak = 0;
            if (++c >= n) break;
        }
        int e = c;
        while (e < n && !IsBreak(b[e])) ++e;
        lastBreak = e < n ? b[e] : 0;
        b[e] = 0;
        list->starts.push_back(uint32_t(c));
        c = e + 1;
    }
}

void SplitWrapped(TStringList* list, int n, int limit, CFontBW* font)
{
    uint16_t* b = list->buffer.data();
    int c = 0;
    while (c < n) {
        int i = c;
        while (i < n && b[i] == kSpace) ++i;   // leading blanks stay but are not measured
        if (i < n && limit > 0) {
            int sum = 0;
            while (i < n && b[i] != kCR) {
                sum += font ? font->GetCharShift(b[i]) : 0;
                ++i;
                if (sum >= limit) break;
            }
            if (sum > limit) --i;
        }
        if (i < n && b[i] == kCR) {
            b[i] = 0;
            list->starts.push_back(uint32_t(c));
            c = i + 1;
            continue;
        }
        if (i == c) return;   // not even the first character fits
        if (i < n && b[i] != kSpace) {
            int space = i - 1;
            while (space >= c && b[space] != kSpace) --space;
            i = space >= c ? space : c;
        }
        if (i > c)
            while (i > c && b[i - 1] == kSpace) --i;
        if (i == c)
            while (i < n && b[i] != kSpace && b[i] != kCR) ++i;
        if (i == c) {
            ++c;
            continue;
        }
        b[i] = 0;
        list->starts.push_back(uint32_t(c));
        c = i + 1;
    }
}

} // namespace

void GR_Text_SplitLines(const char* text, int wrapWidth, TStringList* list)
{
    list->starts.clear();
    list->buffer.clear();
    if (!text) return;
    // The '#' conversion rewrites its text: it works on a copy kept for the next call.
    static std::string s_copy;
    s_copy.assign(text);
    const int count = ConvertHashNewlines(s_copy.data());
    list->buffer.resize(size_t(count) + 1);
    const char* p = s_copy.c_str();
    int n = 0;
    while (n < count) {
        const uint32_t ch = UTF8_GetChar(&p);
        if (ch == 0) break;
        list->buffer[size_t(n++)] = Font_GlyphCode(ch);
    }
    list->buffer[size_t(n)] = 0;
    if (n == 0) return;
    const int limit = wrapWidth < 0 ? kNoWrap : wrapWidth;
    if (limit == kNoWrap) SplitUnwrapped(list, n);
    else SplitWrapped(list, n, limit, GR_Text_SelectFont());
}
