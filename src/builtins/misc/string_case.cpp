// string_lower and string_upper: case mapping of every character through the environment's
// character classes (LC_CTYPE, LANG and their companions), read into a locale object once.
// The process locale itself is never switched, so no other thread ever sees it change.
#include "builtins/maths/math_families.h"

#include <clocale>
#include <cstdint>
#include <locale.h>
#include <string>
#include <wctype.h>

#include "builtins/graphics/text_walk.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

locale_t CaseLocale()
{
    static locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "", locale_t(0));
        return made ? made : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    }();
    return locale;
}

void MapCase(ScriptValue* result, ScriptValue* args, bool upper)
{
    const char* text = GetArgString(args, 0);
    if (!text)
        text = "";
    const locale_t locale = CaseLocale();
    std::string& out = Text_Scratch();
    for (int n; (n = UTF8_CharSize(text)) != 0; text += n) {
        wint_t c = UTF8_CharCode(text, n);
        if (locale) {
            if (upper && iswlower_l(c, locale))
                c = towupper_l(c, locale);
            else if (!upper && iswupper_l(c, locale))
                c = towlower_l(c, locale);
        }
        Text_PutCode(out, uint32_t(c));
    }
    SetResultText(result, out.c_str(), out.size());
}

void F_StringLower(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { MapCase(r, a, false); }
void F_StringUpper(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { MapCase(r, a, true); }

}  // namespace

void MathFns_RegisterCase()
{
    Function_Add("string_lower", F_StringLower, 1, 0);
    Function_Add("string_upper", F_StringUpper, 1, 0);
}
