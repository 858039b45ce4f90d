// Built-ins that draw shapes in the draw colour or with colours per vertex, and the circle
// precision.
#include "builtins/graphics/graphics_families.h"

#include "core/maths/colour.h"
#include "render/draw/primitives.h"
#include "script/value.h"
#include "sim/path.h"
#include "sim/path_table.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Unpacks script arguments into calls on the primitive drawers. The macro leaves the result
// parameter unnamed, so no handler here can return a value to the script. Coordinates come first,
// then sizes, colours and flags, and the short readers below keep those long argument lists
// legible. Plain forms pass no colour, while the colour forms pass them per vertex or per region.
// draw_path is the exception: it looks up a path object and lets that draw itself.
#define BUILTIN(name) void name(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)

// Reads argument i as a float; used for coordinates, widths and radii.
float F(ScriptValue* args, int i) { return GetArgFloat(args, i); }
// Reads a colour without masking it, so the top byte goes through to the drawer: -1 becomes
// 0xFFFFFFFF.
uint32_t C(ScriptValue* args, int i) { return uint32_t(GetArgInt32(args, i)); }
// The usual flag reader. Triangle and the plain extended round rectangle use Positive instead, so
// changing this one does not affect them.
bool B(ScriptValue* args, int i) { return GetArgBool(args, i); }
// The outline argument of draw_triangle and draw_roundrect_ext: a float tested for > 0.
bool Positive(ScriptValue* args, int i) { return GetArgFloat(args, i) > 0.0f; }

BUILTIN(F_Point) { GR_Draw_Point(F(args, 0), F(args, 1)); }
BUILTIN(F_Line) { GR_Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_LineWidth) { GR_Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_Rectangle) { GR_Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
// The fixed 10, 10 fills the places where draw_roundrect_ext passes its own arguments 4 and 5.
BUILTIN(F_RoundRect) { GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, B(args, 4)); }
BUILTIN(F_RoundRectExt)
{
    // The outline flag goes through Positive: 0.25 counts as set, 0 and -1 do not.
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
BUILTIN(F_Triangle)
{
    GR_Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
BUILTIN(F_Circle) { GR_Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
BUILTIN(F_Ellipse) { GR_Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_Arrow) { GR_Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_Button) { GR_Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }

BUILTIN(F_HealthBar)
{
    // The script gives only the two end colours. The drawer takes a third between them, which is
    // mixed half and half from these two.
    uint32_t min = C(args, 6), max = C(args, 7);
    GR_Draw_HealthBar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), min,
                      Colour_Merge(min, max, 0.5f), max, GetArgInt32(args, 8), B(args, 9), B(args, 10));
}

// With absolute set the path is drawn where it lies and x and y are not read.
BUILTIN(F_DrawPath)
{
    const CPath* path = Path_Get(GetArgInt32(args, 0));
    // Path_Get answers null for an index without a path. That is reported and nothing is drawn.
    if (path == nullptr) {
        ReportScriptError("Trying to drawn non-existing path.", false);
        return;
    }
    // The last argument of Draw repeats the choice made here, so the path knows whether the
    // position it gets is a real one or just zeros.
    if (B(args, 3))
        path->Draw(0, 0, true);
    else
        path->Draw(F(args, 1), F(args, 2), false);
}

BUILTIN(F_PointColour) { GR_Draw_PointColour(F(args, 0), F(args, 1), C(args, 2)); }
// One colour for each end of the line, start first.
BUILTIN(F_LineColour) { GR_Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5)); }
BUILTIN(F_LineWidthColour)
{
    GR_Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), C(args, 6));
}
BUILTIN(F_RectangleColour)
{
    // Arguments 4 to 7 are the four corner colours, which moves the outline flag from 4 in the
    // plain form to 8.
    GR_Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), C(args, 6),
                            C(args, 7), B(args, 8));
}
BUILTIN(F_RoundRectColour)
{
    // With the corner size fixed at 10, the colours directly follow the rectangle; in the _ext
    // form they start at 6.
    GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, C(args, 4), C(args, 5), B(args, 6));
}
BUILTIN(F_RoundRectColourExt)
{
    GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                            C(args, 7), B(args, 8));
}
BUILTIN(F_TriangleColour)
{
    // Three points as six coordinates, then one colour per point in the same order, then the
    // outline flag.
    GR_Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                           C(args, 7), C(args, 8), B(args, 9));
}
BUILTIN(F_CircleColour) { GR_Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), C(args, 3), C(args, 4), B(args, 5)); }
BUILTIN(F_EllipseColour)
{
    GR_Draw_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), B(args, 6));
}
// Draws nothing; the number is handed to the primitive drawers as their circle setting.
BUILTIN(F_CirclePrecision) { GR_SetCirclePrecision(GetArgInt32(args, 0)); }

#undef BUILTIN

// Lies in the unnamed namespace, so it does not clash with the function of the same name and shape
// in the colour built-ins.
void AddBoth(const char* a, const char* b, BuiltinFn fn, int args)
{
    Function_Add(a, fn, args, 0);
    Function_Add(b, fn, args, 0);
}

}  // namespace

// Each count is one more than the highest argument index its handler reads: the health bar reads
// up to 10 and is registered with 11, draw_triangle_color reads up to 9 and has 10. Change the two
// together.
void GraphicsFns_RegisterShapes()
{
    Function_Add("draw_point", F_Point, 2, 0);
    Function_Add("draw_line", F_Line, 4, 0);
    Function_Add("draw_line_width", F_LineWidth, 5, 0);
    Function_Add("draw_rectangle", F_Rectangle, 5, 0);
    Function_Add("draw_roundrect", F_RoundRect, 5, 0);
    Function_Add("draw_roundrect_ext", F_RoundRectExt, 7, 0);
    Function_Add("draw_triangle", F_Triangle, 7, 0);
    Function_Add("draw_circle", F_Circle, 4, 0);
    Function_Add("draw_ellipse", F_Ellipse, 5, 0);
    Function_Add("draw_arrow", F_Arrow, 5, 0);
    Function_Add("draw_button", F_Button, 5, 0);
    Function_Add("draw_healthbar", F_HealthBar, 11, 0);
    Function_Add("draw_path", F_DrawPath, 4, 0);
    AddBoth("draw_point_color", "draw_point_colour", F_PointColour, 3);
    AddBoth("draw_line_color", "draw_line_colour", F_LineColour, 6);
    AddBoth("draw_line_width_color", "draw_line_width_colour", F_LineWidthColour, 7);
    AddBoth("draw_rectangle_color", "draw_rectangle_colour", F_RectangleColour, 9);
    AddBoth("draw_roundrect_color", "draw_roundrect_colour", F_RoundRectColour, 7);
    AddBoth("draw_roundrect_color_ext", "draw_roundrect_colour_ext", F_RoundRectColourExt, 9);
    AddBoth("draw_triangle_color", "draw_triangle_colour", F_TriangleColour, 10);
    AddBoth("draw_circle_color", "draw_circle_colour", F_CircleColour, 6);
    AddBoth("draw_ellipse_color", "draw_ellipse_colour", F_EllipseColour, 7);
    Function_Add("draw_set_circle_precision", F_CirclePrecision, 1, 0);
}
