// UTF-16 copies of script texts, which the String object keeps for its index-based operations,
// and the UTF-8 texts of ranges of code units.
#include <vector>

#include "core/memory/memory.h"
#include "objects/js_runtime.h"
#include "script/script_memory.h"
#include "script/string_units.h"

int JS_EncodeUTF8(char* out, uint32_t c)
{
    if (c <= 0x7F) {
        out[0] = char(c);
        return 1;
    }
    if (c <= 0x7FF) {
        out[0] = char(0xC0 | c >> 6);
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c <= 0xFFFF) {
        out[0] = char(0xE0 | c >> 12);
        out[1] = char(0x80 | (c >> 6 & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18 & 0x07));
    out[1] = char(0x80 | (c >> 12 & 0x3F));
    out[2] = char(0x80 | (c >> 6 & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

namespace {

void AppendUTF8(std::vector<char>& out, uint32_t c)
{
    char bytes[4];
    out.insert(out.end(), bytes, bytes + JS_EncodeUTF8(bytes, c));
}

} // namespace

C_UTF16String::C_UTF16String(const char* text)
{
    bool ascii = false;
    const int32_t count = Utf16_Count(text, &ascii);
    if (count == 0)
        return;
    units = static_cast<uint16_t*>(ScriptAlloc(sizeof(uint16_t) * size_t(count), __LINE__));
    // Refused for want of memory: the run ends with the report, as a text read as empty (its
    // length 0, its characters gone) would be a wrong answer.
    if (!units)
        MemoryManager::OnRefused();
    length = count;
    Utf16_Fill(text, units, count);
}

C_UTF16String::~C_UTF16String()
{
    ScriptFree(units);
}

void C_UTF16String::ToUTF8(ScriptValue* result, int32_t start, int32_t count) const
{
    JS_UnitsToUTF8(result, UnitView{"", units, length}, start, count);
}

void JS_UnitsToUTF8(ScriptValue* result, const UnitView& view, int32_t start, int32_t count)
{
    std::vector<char> out;
    if (start < 0)
        start = 0;
    if (count > view.count - start)
        count = view.count - start;
    if (!view.units) {
        // ASCII: every unit is its own byte.
        if (count > 0)
            out.assign(view.text + start, view.text + start + count);
        count = 0;
    }
    uint32_t pendingHigh = 0;
    for (int32_t i = start; i < start + count; ++i) {
        const uint32_t u = view.units[i];
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (pendingHigh) {
                AppendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00));
                pendingHigh = 0;
            } else {
                AppendUTF8(out, u);
            }
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (i == start + count - 1)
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

void JS_SetUnitText(ScriptValue* result, uint32_t unit)
{
    char text[5] = {};
    if (unit != 0)
        JS_EncodeUTF8(text, unit);
    SetValueString(result, text);
}

C_UTF16String* JS_StringObjectUnits(QNObjectBase* object)
{
    ScriptValue cell;
    JS_DefaultGetOwnProperty(object, &cell, "[[PrimitiveValue_UTF16]]");
    return ValueKind(cell) == VALUE_PTR ? static_cast<C_UTF16String*>(static_cast<OwnedPointee*>(cell.ptr)) : nullptr;
}
