// Font asset built-ins of the "Resource.." group: testing fonts and reading their properties,
// adding fonts from TrueType files and sprites, replacing and deleting them, and the settings
// of fonts made at run time. A missing font gives the neutral result of each getter.
#include "builtins/resources/resource_families.h"

#include "assets/font.h"
#include "assets/font_sprite_link.h"
#include "assets/font_table.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Names only result and args. The argument count is left unnamed, so a body can't test how many
// were supplied and reads its arguments by fixed position.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

int I(ScriptValue* args, int i) { return GetArgInt32(args, i); }
bool B(ScriptValue* args, int i) { return GetArgBool(args, i); }
// Null for a missing font. The getters below test the pointer before each use and supply their own
// neutral value.
CFontBW* Font(ScriptValue* args) { return Font_Data(GetArgInt32(args, 0)); }

BUILTIN(F_FontExists) { SetReal(*result, Font_Exists(I(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_FontName) { SetValueString(result, Font_Name(I(args, 0))); }
BUILTIN(F_FontFaceName)
{
    // Reads the name held by the font object itself, whereas F_FontName asks the font table by
    // index.
    const CFontBW* f = Font(args);
    SetValueString(result, f ? f->GetName() : "");
}
BUILTIN(F_FontSize)
{
    const CFontBW* f = Font(args);
    // A missing font gives 0 here but -1 in the getters for first and last.
    SetReal(*result, f ? f->GetSize() : 0);
}
BUILTIN(F_FontBold)
{
    const CFontBW* f = Font(args);
    // The null test comes first in the condition, so a missing font answers 0, the same as a font
    // that isn't bold.
    SetReal(*result, f && f->GetBold() ? 1.0 : 0.0);
}
BUILTIN(F_FontItalic)
{
    const CFontBW* f = Font(args);
    SetReal(*result, f && f->GetItalic() ? 1.0 : 0.0);
}
BUILTIN(F_FontFirst)
{
    const CFontBW* f = Font(args);
    // -1 marks a missing font, so that a first value of 0 remains distinguishable.
    SetReal(*result, f ? f->GetFirst() : -1);
}
BUILTIN(F_FontLast)
{
    const CFontBW* f = Font(args);
    SetReal(*result, f ? f->GetLast() : -1);
}
// A setting for fonts in general, so argument 0 is the switch and not a font index. The result is
// left untouched.
BUILTIN(F_FontEnableAA) { Font_SetSmoothNew(B(args, 0)); }
BUILTIN(F_FontGetEnableAA) { SetReal(*result, Font_GetSmoothNew() ? 1.0 : 0.0); }

BUILTIN(F_FontAdd)
{
    const char* name = GetArgString(args, 0);
    // A null name becomes an empty string before Font_Add sees it. The value returned goes to the
    // script unchanged, with no check of its own here.
    SetReal(*result, Font_Add(name ? name : "", I(args, 1), B(args, 2), B(args, 3), I(args, 4), I(args, 5)));
}

BUILTIN(F_FontAddSprite)
{
    const int sprite = I(args, 0);
    // Checked before the remaining arguments are read; without the sprite no font is made and the
    // answer is -1.
    if (!FontSprite_Exists(sprite)) {
        ReportScriptError("Trying to create font from non-existing sprite.", false);
        SetReal(*result, -1.0);
        return;
    }
    // Argument 1 is an integer in this form; the Ext form passes a string in the same place.
    SetReal(*result, Font_AddSprite(sprite, I(args, 1), B(args, 2), I(args, 3)));
}

BUILTIN(F_FontAddSpriteExt)
{
    const int sprite = I(args, 0);
    if (!FontSprite_Exists(sprite)) {
        ReportScriptError("Trying to create font from non-existing sprite.", false);
        SetReal(*result, -1.0);
        return;
    }
    SetReal(*result, Font_AddSpriteExt(sprite, GetArgString(args, 1), B(args, 2), I(args, 3)));
}

// The checks both replacing built-ins make; false when the sprite is missing.
bool CheckReplace(ScriptValue* result, int font, int sprite)
{
    // A missing font is only reported and the checks go on; a missing sprite is what stops the
    // caller. With font 99 missing and sprite 2 present, the error is reported, true is returned
    // and the replacing call's own answer decides the result.
    if (!Font_Exists(font)) ReportScriptError("Trying to replace non-existing font.", false);
    if (!FontSprite_Exists(sprite)) {
        ReportScriptError("Trying to replace font from non-existing sprite.", false);
        // The result is written only on this path. After true the caller has to write it.
        SetReal(*result, 0.0);
        return false;
    }
    return true;
}

BUILTIN(F_FontReplaceSprite)
{
    const int font = I(args, 0), sprite = I(args, 1);
    // On false the result already holds 0, so returning at once is enough.
    if (!CheckReplace(result, font, sprite)) return;
    SetReal(*result, Font_ReplaceSprite(font, sprite, I(args, 2), B(args, 3), I(args, 4)) ? 1.0 : 0.0);
}

BUILTIN(F_FontReplaceSpriteExt)
{
    const int font = I(args, 0), sprite = I(args, 1);
    if (!CheckReplace(result, font, sprite)) return;
    // Differs from the plain form only in argument 2, a string instead of an integer.
    SetReal(*result, Font_ReplaceSpriteExt(font, sprite, GetArgString(args, 2), B(args, 3), I(args, 4)) ? 1.0 : 0.0);
}

BUILTIN(F_FontDelete)
{
    const int font = I(args, 0);
    if (!Font_Exists(font)) {
        ReportScriptError("Trying to delete non-existing font.", false);
        SetReal(*result, 0.0);
        return;
    }
    // The missing font was reported above; a refusal by Font_Delete itself gives the same 0
    // without a report.
    SetReal(*result, Font_Delete(font) ? 1.0 : 0.0);
}

// Another setting that belongs to no single font; like the smoothing switch, it leaves the result
// alone.
BUILTIN(F_FontSetPageSize) { Font_SetPageSize(I(args, 0)); }
BUILTIN(F_FontGetPageSize) { SetReal(*result, Font_GetPageSize()); }

} // namespace

void ResourceFns_RegisterFonts()
{
    // font_name and font_get_name are two names for one function, so a change to F_FontName
    // reaches both.
    Function_Add("font_name", F_FontName, 1, 0);
    Function_Add("font_exists", F_FontExists, 1, 0);
    Function_Add("font_get_name", F_FontName, 1, 0);
    Function_Add("font_get_fontname", F_FontFaceName, 1, 0);
    Function_Add("font_get_size", F_FontSize, 1, 0);
    Function_Add("font_get_bold", F_FontBold, 1, 0);
    Function_Add("font_get_italic", F_FontItalic, 1, 0);
    Function_Add("font_get_first", F_FontFirst, 1, 0);
    Function_Add("font_get_last", F_FontLast, 1, 0);
    Function_Add("font_add_enable_aa", F_FontEnableAA, 1, 0);
    // Takes no arguments, as it reads a shared setting instead of a font; the dynamic texture size
    // getter does likewise.
    Function_Add("font_add_get_enable_aa", F_FontGetEnableAA, 0, 0);
    Function_Add("font_add", F_FontAdd, 6, 0);
    Function_Add("font_add_sprite", F_FontAddSprite, 4, 0);
    Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4, 0);
    Function_Add("font_replace_sprite", F_FontReplaceSprite, 5, 0);
    Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, 0);
    Function_Add("font_delete", F_FontDelete, 1, 0);
    Function_Add("font_set_dynamic_texture_size", F_FontSetPageSize, 1, 0);
    Function_Add("font_get_dynamic_texture_size", F_FontGetPageSize, 0, 0);
}
