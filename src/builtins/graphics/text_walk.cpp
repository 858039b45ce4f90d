// The character walk of the text built-ins, and the string results they hand back.
#include "builtins/graphics/text_walk.h"

#include <cstdint>

#include "builtins/maths/math_families.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

int64_t Text_Length(const char* text)
{
    int64_t count = 0;
    for (int n; (n = Text_CharSize(text)) != 0; text += n)
        ++count;
    return count;
}

const char* Text_Skip(const char* text, int64_t n)
{
    for (int size; n > 0 && (size = Text_CharSize(text)) != 0; --n)
        text += size;
    return text;
}

const char* Text_MatchAt(const char* p, const char* pattern)
{
    for (int ps; (ps = Text_CharSize(pattern)) != 0; pattern += ps) {
        const int ts = Text_CharSize(p);
        if (ts == 0 || Text_CharCode(p, ts) != Text_CharCode(pattern, ps))
            return nullptr;
        p += ts;
    }
    return p;
}

void Text_Reencode(std::string& out, const char* p, const char* end)
{
    for (int n; (end == nullptr || p < end) && (n = Text_CharSize(p)) != 0; p += n)
        Text_PutCode(out, Text_CharCode(p, n));
}

std::string& Text_Scratch()
{
    static std::string scratch;
    // A very long text of one call is not kept for the rest of the run.
    if (scratch.capacity() > (size_t(1) << 20))
        std::string().swap(scratch);
    scratch.clear();
    return scratch;
}

namespace {

const char* CurrentName() { return g_CurrentFunction ? g_CurrentFunction->name : "(null)"; }

}  // namespace

void Text_ReportRefused()
{
    RuntimeError("%s :: out of memory", CurrentName());
}

void SetResultText(ScriptValue* result, const char* text, size_t length)
{
    if (length >= size_t(INT32_MAX)) {
        RuntimeError("%s :: result too long", CurrentName());
        return;
    }
    SetValueString(result, text);
    // A copy refused for want of memory leaves no text: the game must not read it as "".
    if (text && *text && !(result->str && result->str->text))
        Text_ReportRefused();
}
