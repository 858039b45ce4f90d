// UTF-16 copies of script texts, which the String object keeps for its index-based operations.
#include <vector>

#include "core/memory/memory.h"
#include "objects/js_runtime.h"
#include "script/script_memory.h"

namespace {

// Decodes one code point; 0 at the end of the text. A sequence cut short by the terminating
// zero ends the text there (nothing past the zero is read).
uint32_t NextCodePoint(const unsigned char** p)
{
    const unsigned char* s = *p;
    const uint32_t b = s[0];
    if (b == 0)
        return 0;
    int extra;
    uint32_t cp;
    if (b < 0x80) {
        extra = 0;
        cp = b;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else {
        extra = 1;
        cp = b & 0x1F;
    }
    for (int i = 1; i <= extra; ++i) {
        if (s[i] == 0) {
            *p = s + i;
            return 0;
        }
        cp = cp << 6 | (s[i] & 0x3F);
    }
    *p = s + 1 + extra;
    return cp;
}

void AppendUTF8(std::vector<char>& out, uint32_t c)
{
    if (c <= 0x7F) {
        out.push_back(char(c));
    } else if (c <= 0x7FF) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c <= 0xFFFF) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18 & 0x07)));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

C_UTF16String::C_UTF16String(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    int32_t count = 0;
    for (const unsigned char* q = p;;) {
        const uint32_t cp = NextCodePoint(&q);
        if (cp == 0)
            break;
        count += cp > 0xFFFF ? 2 : 1;
    }
    if (count == 0)
        return;
    units = static_cast<uint16_t*>(ScriptAlloc(sizeof(uint16_t) * size_t(count), __LINE__));
    // Refused for want of memory: the run ends with the report, as a text read as empty (its
    // length 0, its characters gone) would be a wrong answer.
    if (!units)
        MemoryManager::OnRefused();
    length = count;
    int32_t at = 0;
    for (const unsigned char* q = p; at < count;) {
        const uint32_t cp = NextCodePoint(&q);
        if (cp == 0)
            break;
        if (cp > 0xFFFF) {
            units[at++] = uint16_t(0xD800 | ((cp - 0x10000) >> 10 & 0x3FF));
            units[at++] = uint16_t(0xDC00 | (cp & 0x3FF));
        } else {
            units[at++] = uint16_t(cp);
        }
    }
}

C_UTF16String::~C_UTF16String()
{
    ScriptFree(units);
}

void C_UTF16String::ToUTF8(ScriptValue* result, int32_t start, int32_t count) const
{
    std::vector<char> out;
    if (start < 0)
        start = 0;
    if (count > length - start)
        count = length - start;
    uint32_t pendingHigh = 0;
    for (int32_t i = start; i < start + count; ++i) {
        const uint32_t u = units[i];
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (pendingHigh) {
                AppendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00));
                pendingHigh = 0;
            } else {
                AppendUTF8(out, u);
            }
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (i == start + count - 1 && !pendingHigh)
                AppendUTF8(out, u);
            else if (i == start + count - 1)
                AppendUTF8(out, u);
            else
                pendingHigh = u;
        } else {
            // A pending high surrogate followed by anything else is dropped.
            pendingHigh = 0;
            AppendUTF8(out, u);
        }
    }
    out.push_back('\0');
    SetValueString(result, out.data());
}

C_UTF16String* JS_StringObjectUnits(QNObjectBase* object)
{
    ScriptValue cell;
    JS_DefaultGetOwnProperty(object, &cell, "[[PrimitiveValue_UTF16]]");
    return ValueKind(cell) == VALUE_PTR ? static_cast<C_UTF16String*>(static_cast<OwnedPointee*>(cell.ptr)) : nullptr;
}
