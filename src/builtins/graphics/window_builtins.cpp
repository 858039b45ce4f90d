// Built-ins of the game window: full screen, caption, cursor, colour, position, size and its
// limits, the pointer in the window and in the views. Settings this platform does not support
// are accepted and answer fixed values.
#include "builtins/graphics/graphics_families.h"

#include "platform/window/window_ops.h"
#include "render/state/window_mapping.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/calls/result_arrays.h"

#include <iterator>

namespace {

// Binds the script's window functions to the platform's window calls through one table, kWindow,
// which the registrar walks from top to bottom. The built-ins mainly convert arguments and
// results. Templates that take a window function as their parameter let one body serve several
// names. Names without an effect here share F_Nothing, and fixed answers come from F_Zero and
// F_One. Setters leave the result untouched, while getters write it.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

BUILTIN(F_Zero) { SetReal(*result, 0); }
BUILTIN(F_One) { SetReal(*result, 1); }
// Reads no argument, so it can stand behind names with any argument count; the table uses it for 0
// to 3.
BUILTIN(F_Nothing) { (void)result, (void)args; }

BUILTIN(F_SetFullscreen)
{
    (void)result;
    Window_SetFullscreen(GetArgBool(args, 0));
}

BUILTIN(F_GetFullscreen) { SetReal(*result, Window_GetFullscreen() ? 1 : 0); }

BUILTIN(F_SetCaption)
{
    (void)result;
    GR_Window_SetCaption(GetArgString(args, 0));
}

BUILTIN(F_GetCaption)
{
    const char* caption = GR_Window_GetCaption();
    // A null caption becomes the empty string, so the script gets text in either case.
    SetValueString(result, caption ? caption : "");
}

BUILTIN(F_SetCursor)
{
    (void)result;
    Window_SetCursor(GetArgInt32(args, 0));
}

BUILTIN(F_GetCursor) { SetReal(*result, Window_GetCursor()); }

BUILTIN(F_SetColour)
{
    (void)result;
    // The number is read as a signed integer and then converted to unsigned, which keeps the bit
    // pattern: -1 becomes 0xFFFFFFFF.
    GR_Window_SetColour(uint32_t(GetArgInt32(args, 0)));
}

BUILTIN(F_GetColour) { SetReal(*result, double(GR_Window_GetColour())); }

// One int argument handed to a window setter.
template <void (*Set)(int32_t)>
BUILTIN(F_SetInt)
{
    (void)result;
    // Set is fixed at compile time, so each instantiation is a separate function with the plain
    // built-in signature, and the table can point to it.
    Set(GetArgInt32(args, 0));
}

// Two int arguments handed to a window setter.
template <void (*Set)(int, int)>
BUILTIN(F_SetPair)
{
    (void)result;
    Set(GetArgInt32(args, 0), GetArgInt32(args, 1));
}

// An int answer of a window getter.
template <int (*Get)()>
BUILTIN(F_GetInt)
{
    (void)args;
    SetReal(*result, Get());
}

BUILTIN(F_SetRectangle)
{
    (void)result;
    GR_Window_SetRectangle(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3));
}

BUILTIN(F_SetSize)
{
    (void)result;
    GR_Window_Resize(GetArgInt32(args, 0), GetArgInt32(args, 1));
}

BUILTIN(F_Centre)
{
    (void)result, (void)args;
    Window_Centre();
}

// The platform reports no visible rectangles: an array of one empty row.
BUILTIN(F_GetVisibleRects)
{
    (void)args;
    // The four registered arguments are ignored; the row holds no values, so there is no data to
    // point to.
    SetResultRealArray(result, 0, nullptr);
}

// These four wrappers give the pointer getters the exact int() signature that F_GetInt's template
// parameter demands.
int MouseX() { return GR_Window_MouseGetX(); }
int MouseY() { return GR_Window_MouseGetY(); }
// The argument 0 is bound here because F_GetInt calls its getter without arguments.
int RoomMouseX() { return GR_Window_GetMouseRoomX(0); }
int RoomMouseY() { return GR_Window_GetMouseRoomY(0); }

// The script chooses the view with argument 0, so these two cannot be F_GetInt instances, which
// pass nothing on.
BUILTIN(F_ViewMouseGetX) { SetReal(*result, GR_Window_ViewMouseGetX(GetArgInt32(args, 0))); }
BUILTIN(F_ViewMouseGetY) { SetReal(*result, GR_Window_ViewMouseGetY(GetArgInt32(args, 0))); }

#undef BUILTIN

// One row of the table: the script's name, the function behind it and the argument count to
// register.
struct Entry {
    const char* name;
    BuiltinFn fn;
    int32_t argc;
};

// The order of the rows is the order of registration. The functions read arguments by index
// without checking a count, so argc must cover the highest index read: F_SetRectangle reads 0 to 3
// and needs 4. Both spellings of colour point to the same function.
const Entry kWindow[] = {
    {"window_set_visible", F_Nothing, 1},
    {"window_get_visible", F_One, 0},
    {"window_set_fullscreen", F_SetFullscreen, 1},
    {"window_get_fullscreen", F_GetFullscreen, 0},
    {"window_set_showborder", F_Nothing, 1},
    {"window_get_showborder", F_Zero, 0},
    {"window_set_showicons", F_Nothing, 1},
    {"window_get_showicons", F_Zero, 0},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_get_stayontop", F_Zero, 0},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_get_sizeable", F_Zero, 0},
    {"window_set_caption", F_SetCaption, 1},
    {"window_get_caption", F_GetCaption, 0},
    {"window_set_cursor", F_SetCursor, 1},
    {"window_get_cursor", F_GetCursor, 0},
    {"window_set_color", F_SetColour, 1},
    {"window_set_colour", F_SetColour, 1},
    {"window_get_color", F_GetColour, 0},
    {"window_get_colour", F_GetColour, 0},
    {"window_set_min_width", F_SetInt<GR_Window_SetMinWidth>, 1},
    {"window_set_max_width", F_SetInt<GR_Window_SetMaxWidth>, 1},
    {"window_set_min_height", F_SetInt<GR_Window_SetMinHeight>, 1},
    {"window_set_max_height", F_SetInt<GR_Window_SetMaxHeight>, 1},
    {"window_set_position", F_SetPair<Window_SetPosition>, 2},
    {"window_set_size", F_SetSize, 2},
    {"window_set_rectangle", F_SetRectangle, 4},
    {"window_center", F_Centre, 0},
    {"window_default", F_Nothing, 0},
    {"window_get_x", F_GetInt<Window_GetX>, 0},
    {"window_get_y", F_GetInt<Window_GetY>, 0},
    {"window_get_width", F_GetInt<Window_GetWidth>, 0},
    {"window_get_height", F_GetInt<Window_GetHeight>, 0},
    {"window_get_visible_rects", F_GetVisibleRects, 4},
    {"window_mouse_get_x", F_GetInt<MouseX>, 0},
    {"window_mouse_get_y", F_GetInt<MouseY>, 0},
    {"window_mouse_set", F_SetPair<Window_SetMousePosition>, 2},
    {"window_view_mouse_get_x", F_ViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_ViewMouseGetY, 1},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_get_x", F_GetInt<RoomMouseX>, 0},
    {"window_views_mouse_get_y", F_GetInt<RoomMouseY>, 0},
    {"window_views_mouse_set", F_Nothing, 2},
};

}  // namespace

void GraphicsFns_RegisterWindow()
{
    // The names are string literals and the table is static, so the pointers handed over stay
    // valid for the whole run.
    for (const Entry& e : kWindow) Function_Add(e.name, e.fn, e.argc, 0);
}
