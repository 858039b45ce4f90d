// Built-ins that choose the font and alignments, measure strings and draw text: plain, with
// separation and wrap width, scaled and rotated, and with corner colours. The draw built-ins
// draw any value's text form; the measures read a string argument.
#include "builtins/graphics/graphics_families.h"

#include "core/memory/memory.h"
#include "assets/text.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/values/value_text.h"

#include <cstring>

namespace {

// Script built-ins that pass text and layout values to the text renderer. A draw handler first
// turns argument 2 into a C string through a small holder object, then reads its numbers and calls
// one of four renderer functions. The plain forms share those functions with the extended ones and
// pass -1 for separation and wrap width. The holder stays alive until the draw call returns, which
// keeps the text pointer valid.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

float F(ScriptValue* args, int i) { return GetArgFloat(args, i); }
int I(ScriptValue* args, int i) { return GetArgInt32(args, i); }
// Colours come through the signed getter and are cast, which keeps all 32 bits as they are.
uint32_t C(ScriptValue* args, int i) { return uint32_t(GetArgInt32(args, i)); }

// The text form of a draw argument: a string as it is, anything else formatted into a buffer
// that lives for the call.
class DrawText {
public:
    explicit DrawText(const ScriptValue& v)
    {
        if (ValueKind(v) == VALUE_STRING) {
            // A missing string object or missing characters become an empty text, so c_str() does
            // not return null.
            text_ = v.str && v.str->text ? v.str->text : "";
            return;
        }
        buffer_.data = static_cast<char*>(MEMORY_ALLOC(1024));
        // Capacity follows the allocation: if it fails, the buffer is described as null with room
        // for 0 bytes, not 1024. Otherwise the terminator below makes it a valid empty string
        // before anything is appended.
        buffer_.capacity = buffer_.data ? 1024 : 0;
        if (buffer_.data) buffer_.data[0] = '\0';
        AppendValueText(&buffer_, &v);
        // Read only after the append, which takes the buffer by address and so may change its data
        // pointer.
        text_ = buffer_.data ? buffer_.data : "";
    }
    ~DrawText() { MEMORY_FREE(buffer_.data); }
    // A copy would hold the same buffer pointer, and both destructors would free it.
    DrawText(const DrawText&) = delete;
    DrawText& operator=(const DrawText&) = delete;
    const char* c_str() const { return text_; }

private:
    ValueTextBuffer buffer_{nullptr, 0, 0};
    const char* text_ = "";
};

BUILTIN(F_SetFont) { GR_Text_SetFont(I(args, 0)); }
BUILTIN(F_SetHAlign) { GR_Text_SetHAlign(I(args, 0)); }
BUILTIN(F_SetVAlign) { GR_Text_SetVAlign(I(args, 0)); }

// The measures take the string getter's result directly and do not use the holder, so the
// formatting of other kinds done for drawing does not happen here.
BUILTIN(F_StringWidth) { SetReal(*result, GR_Text_StringWidth(GetArgString(args, 0), -1, -1)); }
BUILTIN(F_StringHeight) { SetReal(*result, GR_Text_StringHeight(GetArgString(args, 0), -1, -1)); }
BUILTIN(F_StringWidthExt) { SetReal(*result, GR_Text_StringWidth(GetArgString(args, 0), I(args, 1), I(args, 2))); }
BUILTIN(F_StringHeightExt) { SetReal(*result, GR_Text_StringHeight(GetArgString(args, 0), I(args, 1), I(args, 2))); }

BUILTIN(F_DrawText)
{
    DrawText t(args[2]);
    GR_Text_Draw(F(args, 0), F(args, 1), t.c_str(), -1, -1);
}

BUILTIN(F_DrawTextExt)
{
    DrawText t(args[2]);
    // Separation and wrap width are arguments 3 and 4. In every extended form they sit right after
    // the text and push later arguments up by two.
    GR_Text_Draw(F(args, 0), F(args, 1), t.c_str(), I(args, 3), I(args, 4));
}

BUILTIN(F_DrawTextTransformed)
{
    DrawText t(args[2]);
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), t.c_str(), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}

BUILTIN(F_DrawTextExtTransformed)
{
    DrawText t(args[2]);
    // The scales and angle that the plain transformed form reads at 3, 4 and 5 are at 5, 6 and 7
    // here.
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), t.c_str(), I(args, 3), I(args, 4), F(args, 5), F(args, 6),
                            F(args, 7));
}

BUILTIN(F_DrawTextColour)
{
    DrawText t(args[2]);
    // Four colours, one for each corner, then the alpha.
    GR_Text_DrawColour(F(args, 0), F(args, 1), t.c_str(), -1, -1, C(args, 3), C(args, 4), C(args, 5), C(args, 6),
                       F(args, 7));
}

BUILTIN(F_DrawTextTransformedColour)
{
    DrawText t(args[2]);
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), t.c_str(), -1, -1, F(args, 3), F(args, 4), F(args, 5),
                                  C(args, 6), C(args, 7), C(args, 8), C(args, 9), F(args, 10));
}

BUILTIN(F_DrawTextExtColour)
{
    DrawText t(args[2]);
    GR_Text_DrawColour(F(args, 0), F(args, 1), t.c_str(), I(args, 3), I(args, 4), C(args, 5), C(args, 6), C(args, 7),
                       C(args, 8), F(args, 9));
}

BUILTIN(F_DrawTextExtTransformedColour)
{
    DrawText t(args[2]);
    // The longest list: separation and width at 3 and 4, scales and angle at 5 to 7, colours at 8
    // to 11, alpha at 12, hence 13 arguments in the table.
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), t.c_str(), I(args, 3), I(args, 4), F(args, 5), F(args, 6),
                                  F(args, 7), C(args, 8), C(args, 9), C(args, 10), C(args, 11), F(args, 12));
}

} // namespace

// Both spellings, color and colour, lead to the same handler, so a changed argument count has to
// be changed in both entries.
void GraphicsFns_RegisterText()
{
    Function_Add("draw_set_font", F_SetFont, 1, 0);
    Function_Add("draw_set_halign", F_SetHAlign, 1, 0);
    Function_Add("draw_set_valign", F_SetVAlign, 1, 0);
    Function_Add("string_width", F_StringWidth, 1, 0);
    Function_Add("string_height", F_StringHeight, 1, 0);
    Function_Add("string_width_ext", F_StringWidthExt, 3, 0);
    Function_Add("string_height_ext", F_StringHeightExt, 3, 0);
    Function_Add("draw_text", F_DrawText, 3, 0);
    Function_Add("draw_text_ext", F_DrawTextExt, 5, 0);
    Function_Add("draw_text_transformed", F_DrawTextTransformed, 6, 0);
    Function_Add("draw_text_ext_transformed", F_DrawTextExtTransformed, 8, 0);
    Function_Add("draw_text_color", F_DrawTextColour, 8, 0);
    Function_Add("draw_text_colour", F_DrawTextColour, 8, 0);
    Function_Add("draw_text_transformed_color", F_DrawTextTransformedColour, 11, 0);
    Function_Add("draw_text_transformed_colour", F_DrawTextTransformedColour, 11, 0);
    Function_Add("draw_text_ext_color", F_DrawTextExtColour, 10, 0);
    Function_Add("draw_text_ext_colour", F_DrawTextExtColour, 10, 0);
    Function_Add("draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13, 0);
    Function_Add("draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13, 0);
}
