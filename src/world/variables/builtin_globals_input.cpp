// Global built-ins of input: the mouse position in the room and its buttons (device 0), the
// current and last key, the last character and the keyboard string.
#include "world/variables/builtin_globals.h"

#include "core/text/utf8.h"
#include "world/variables/builtin_globals_conventions.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/variables/builtin_variables.h"

namespace {

// Passes the scripts' mouse and keyboard variables through to the input state behind
// g_BuiltinVarLink. No value is kept here: getters ask the link and setters hand it a rounded
// number or a text, so the link's functions must be in place before a script uses one of these
// variables. The mouse entries address device 0. GlobalVars_RegisterInput binds the names, and
// gives the mouse position no setter.
const BuiltinVarLink& In() { return g_BuiltinVarLink; }
int32_t Rounded(const ScriptValue* value) { return VarRoundInt(VarNumber(value)); }

bool GetMouseX(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, In().mouseRoomX(0)); }
bool GetMouseY(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, In().mouseRoomY(0)); }

bool GetMouseButton(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, In().currentButton(0)); }
bool SetMouseButton(CInstance*, int32_t, const ScriptValue* value)
{
    // The button comes first and the device second. Both are integers, so swapping them would
    // still compile.
    In().setCurrentButton(Rounded(value), 0);
    return true;
}
bool GetMouseLastButton(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, In().lastButton(0)); }
bool SetMouseLastButton(CInstance*, int32_t, const ScriptValue* value)
{
    In().setLastButton(Rounded(value), 0);
    return true;
}

bool GetKeyboardKey(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, In().currentKey()); }
bool SetKeyboardKey(CInstance*, int32_t, const ScriptValue* value)
{
    In().setCurrentKey(Rounded(value));
    return true;
}
bool GetKeyboardLastKey(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, In().lastKey()); }
bool SetKeyboardLastKey(CInstance*, int32_t, const ScriptValue* value)
{
    In().setLastKey(Rounded(value));
    return true;
}

bool GetKeyboardLastChar(CInstance*, int32_t, ScriptValue* out)
{
    // Eight zeroed bytes hold one UTF-8 character and its terminator; with no last character the
    // buffer stays an empty text.
    char text[8] = {};
    const int32_t character = In().lastChar();
    if (character != 0) {
        char* cursor = text;
        // The cursor is moved past the bytes written, which is how the terminator finds its place
        // after a character of varying length.
        UTF8_PutChar(&cursor, unsigned(character));
        *cursor = '\0';
    }
    return VarText(out, text);
}

// The first byte of a text, as a signed 8-bit number, becomes the last character; anything
// else changes nothing.
bool SetKeyboardLastChar(CInstance*, int32_t, const ScriptValue* value)
{
    // The tests run from the outside in, each guarding the next pointer. "abc" stores 97, and an
    // empty text keeps the old character.
    if (ValueKind(*value) == VALUE_STRING && value->str != nullptr && value->str->text != nullptr &&
        value->str->text[0] != '\0')
        In().setLastChar(int32_t(static_cast<signed char>(value->str->text[0])));
    return true;
}

bool GetKeyboardString(CInstance*, int32_t, ScriptValue* out) { return VarText(out, In().keyboardString()); }
bool SetKeyboardString(CInstance*, int32_t, const ScriptValue* value)
{
    // A value that is not a string still reaches the link, as a null text, whereas
    // keyboard_lastchar drops such a write.
    const bool text = ValueKind(*value) == VALUE_STRING && value->str != nullptr;
    In().setKeyboardString(text ? value->str->text : nullptr);
    return true;
}

}  // namespace

void GlobalVars_RegisterInput()
{
    Variable_AddBuiltIn("mouse_x", GetMouseX, nullptr);
    Variable_AddBuiltIn("mouse_y", GetMouseY, nullptr);
    Variable_AddBuiltIn("mouse_button", GetMouseButton, SetMouseButton);
    Variable_AddBuiltIn("mouse_lastbutton", GetMouseLastButton, SetMouseLastButton);
    Variable_AddBuiltIn("keyboard_key", GetKeyboardKey, SetKeyboardKey);
    Variable_AddBuiltIn("keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey);
    Variable_AddBuiltIn("keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar);
    Variable_AddBuiltIn("keyboard_string", GetKeyboardString, SetKeyboardString);
}
