// The UTF-16 form kept with a string holder, and the UTF-8 decoding it is made by.
#include "script/string_units.h"

#include "core/memory/memory.h"
#include "script/script_memory.h"

uint32_t Utf8_NextCodePoint(const unsigned char** p)
{
    const unsigned char* s = *p;
    const uint32_t b = s[0];
    if (b == 0)
        return 0;
    const int extra = b < 0x80 ? 0 : (b & 0xF8) == 0xF0 ? 3 : (b & 0xF0) == 0xE0 ? 2 : 1;
    uint32_t cp = extra == 0 ? b : extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : (b & 0x1F);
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

int32_t Utf16_Count(const char* text, bool* ascii)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    int32_t count = 0;
    bool single = true;
    for (;;) {
        if (*p >= 0x80)
            single = false;
        const uint32_t cp = Utf8_NextCodePoint(&p);
        if (cp == 0)
            break;
        count += cp > 0xFFFF ? 2 : 1;
    }
    *ascii = single;
    return count;
}

void Utf16_Fill(const char* text, uint16_t* units, int32_t count)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (int32_t at = 0; at < count;) {
        const uint32_t cp = Utf8_NextCodePoint(&p);
        if (cp == 0)
            break;
        if (cp > 0xFFFF) {
            units[at++] = uint16_t(0xD800 | ((cp - 0x10000) >> 10 & 0x3FF));
            if (at < count)
                units[at++] = uint16_t(0xDC00 | (cp & 0x3FF));
        } else {
            units[at++] = uint16_t(cp);
        }
    }
}

UnitView String_Units(const ScriptValue* value)
{
    RefCountedString* s = value->str;
    if (!s || !s->text)
        return UnitView{"", nullptr, 0};
    if (!s->units) {
        bool ascii = false;
        const int32_t count = Utf16_Count(s->text, &ascii);
        const size_t bytes = sizeof(StringUnits) + (ascii ? 0 : sizeof(uint16_t) * size_t(count));
        auto* form = static_cast<StringUnits*>(ScriptAlloc(bytes, __LINE__));
        if (!form)
            MemoryManager::OnRefused();
        form->count = count;
        form->ascii = ascii ? 1 : 0;
        if (!ascii)
            Utf16_Fill(s->text, reinterpret_cast<uint16_t*>(form + 1), count);
        s->units = form;
    }
    const StringUnits* form = s->units;
    return UnitView{s->text, form->ascii ? nullptr : reinterpret_cast<const uint16_t*>(form + 1), form->count};
}
