// Drawing actions: sprites, backgrounds, texts, shapes, gradients, colour and font, each
// with the current draw state.
#include "builtins/actions/action_families.h"

#include <string>

#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "assets/text.h"
#include "render/draw/primitives.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/values/value_text.h"
#include "core/memory/memory.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"

namespace {

// Script-callable handlers that turn an argument array into a single draw call or a change of draw
// state. Each reads its arguments by fixed index, and positions pass through X and Y, which add
// self's offset when the relative flag is set. Nothing is kept here between calls: colour, font
// and alignment go to the renderer's own state. ActionFns_RegisterDrawing binds the handlers to
// their script names, and no handler writes a result.
constexpr uint32_t kWhite = 0xFFFFFF;

// The coordinates at arguments first..first+1, moved by self's position when relative.
float X(CInstance* self, ScriptValue* args, int i) { return GetArgFloat(args, i) + Action_RelX(self); }
// Callers pass the index of the y argument itself, not of the pair. A shape drawn through X and Y
// has both corners moved by the same offset, so its size stays the same.
float Y(CInstance* self, ScriptValue* args, int i) { return GetArgFloat(args, i) + Action_RelY(self); }

void F_DrawSprite(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    // Must come before Sprite_Data, whose result is dereferenced without a null check.
    if (!Sprite_Exists(index)) {
        ReportScriptError("Trying to draw a non-existing sprite.", false);
        return;
    }
    int32_t frame = GetArgInt32(args, 3);
    // A negative frame means the instance's current one, cut to a whole number, so an image index
    // of 2.7 draws frame 2. Without an instance it falls back to frame 0.
    if (frame < 0)
        frame = self != nullptr ? int32_t(self->i_imageindex) : 0;
    Sprite_Data(index)->SpriteDraw(frame, X(self, args, 1), Y(self, args, 2), 1, 1, 0, kWhite, 1);
}

void F_DrawBackground(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    if (!Background_Exists(index)) {
        ReportScriptError("Trying to draw a non-existing background.", false);
        return;
    }
    // One flag drives both axes, so the background repeats in both directions or in neither.
    const bool tiled = GetArgInt32(args, 3) > 0;
    // The room's size goes along as the area to draw over; with no current room it is 0 by 0
    // instead of a null dereference.
    const float w = g_CurrentRoom != nullptr ? float(g_CurrentRoom->width) : 0.0f;
    const float h = g_CurrentRoom != nullptr ? float(g_CurrentRoom->height) : 0.0f;
    Background_Data(index)->DrawTiled(X(self, args, 1), Y(self, args, 2), 1, 1, tiled, tiled, 0, 0, w, h, kWhite, 1);
}

void F_DrawText(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The caption's c_str() lives only until the end of this statement, so it has to be used
    // inside the call and not kept in a pointer.
    GR_Text_Draw(X(self, args, 1), Y(self, args, 2), Action_CaptionText(&args[0]).c_str(), -1, -1);
}

void F_DrawTextTransformed(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    GR_Text_DrawTransformed(X(self, args, 1), Y(self, args, 2), Action_CaptionText(&args[0]).c_str(), -1, -1,
                            GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5));
}

// The value's text as it is, '#' included.
void F_DrawVariable(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The 16 in the initializer must match the allocated size.
    ValueTextBuffer buffer = {static_cast<char*>(MEMORY_ALLOC_OR_END(16)), 0, 16};
    // Terminated first, so the buffer already holds a valid empty string when the append starts.
    buffer.data[0] = '\0';
    AppendValueText(&buffer, &args[0]);
    // Reads buffer.data afresh, since the append was handed the whole struct and may have changed
    // the pointer; the free below relies on the same.
    GR_Text_Draw(X(self, args, 1), Y(self, args, 2), buffer.data, -1, -1);
    MEMORY_FREE(buffer.data);
}

void F_DrawRectangle(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // Only a flag above 0 counts as set, so -1 is the same as 0.
    GR_Draw_Rectangle(X(self, args, 0), Y(self, args, 1), X(self, args, 2), Y(self, args, 3), GetArgInt32(args, 4) > 0);
}

void F_GradientHorizontal(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const uint32_t c1 = uint32_t(GetArgInt32(args, 4)), c2 = uint32_t(GetArgInt32(args, 5));
    // Colours go round the corners: c1, c2, c2, c1 gives each vertical side one colour, so the
    // blend runs across.
    GR_Draw_RectangleColour(X(self, args, 0), Y(self, args, 1), X(self, args, 2), Y(self, args, 3), c1, c2, c2, c1,
                            false);
}

void F_GradientVertical(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const uint32_t c1 = uint32_t(GetArgInt32(args, 4)), c2 = uint32_t(GetArgInt32(args, 5));
    // Pairing c1, c1, c2, c2 instead gives the top and bottom edges one colour each, so the blend
    // runs down.
    GR_Draw_RectangleColour(X(self, args, 0), Y(self, args, 1), X(self, args, 2), Y(self, args, 3), c1, c1, c2, c2,
                            false);
}

void F_DrawEllipse(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    GR_Draw_Ellipse(X(self, args, 0), Y(self, args, 1), X(self, args, 2), Y(self, args, 3), GetArgBool(args, 4));
}

void F_EllipseGradient(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    GR_Draw_EllipseColour(X(self, args, 0), Y(self, args, 1), X(self, args, 2), Y(self, args, 3),
                          uint32_t(GetArgInt32(args, 4)), uint32_t(GetArgInt32(args, 5)), false);
}

void F_DrawLine(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    GR_Draw_Line(X(self, args, 0), Y(self, args, 1), X(self, args, 2), Y(self, args, 3));
}

void F_DrawArrow(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The fifth argument is a size, not a coordinate, so it takes no relative offset.
    GR_Draw_Arrow(X(self, args, 0), Y(self, args, 1), X(self, args, 2), Y(self, args, 3), GetArgFloat(args, 4));
}

void F_Colour(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    GR_SetDrawColour(uint32_t(GetArgInt32(args, 0)));
}

void F_Font(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Font and horizontal alignment are set together, so choosing a font through this action also
    // replaces the alignment.
    GR_Text_SetFont(GetArgInt32(args, 0));
    GR_Text_SetHAlign(GetArgInt32(args, 1));
}

}  // namespace

void ActionFns_RegisterDrawing()
{
    // The number after each handler is its argument count. Handlers ignore the count they receive,
    // so it must cover the highest index they read: F_DrawSprite reads args[3] and needs 4.
    Function_Add("action_draw_sprite", F_DrawSprite, 4, 0);
    Function_Add("action_draw_background", F_DrawBackground, 4, 0);
    Function_Add("action_draw_text", F_DrawText, 3, 0);
    Function_Add("action_draw_text_transformed", F_DrawTextTransformed, 6, 0);
    Function_Add("action_draw_variable", F_DrawVariable, 3, 0);
    Function_Add("action_draw_rectangle", F_DrawRectangle, 5, 0);
    Function_Add("action_draw_gradient_hor", F_GradientHorizontal, 6, 0);
    Function_Add("action_draw_gradient_vert", F_GradientVertical, 6, 0);
    Function_Add("action_draw_ellipse", F_DrawEllipse, 5, 0);
    Function_Add("action_draw_ellipse_gradient", F_EllipseGradient, 6, 0);
    Function_Add("action_draw_line", F_DrawLine, 4, 0);
    Function_Add("action_draw_arrow", F_DrawArrow, 5, 0);
    // Both spellings share one handler.
    Function_Add("action_color", F_Colour, 1, 0);
    Function_Add("action_colour", F_Colour, 1, 0);
    Function_Add("action_font", F_Font, 2, 0);
}
