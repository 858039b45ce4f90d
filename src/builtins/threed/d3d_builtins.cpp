// The d3d drawing names of version-1 games: 3D mode and its states, immediate primitives, the
// six textured shapes, projections, and the world transform with its stack.
#include "builtins/threed/threed_families.h"

#include "render/threed/d3d_primitives.h"
#include "render/threed/d3d_state.h"
#include "render/state/render_state.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/calls/result_arrays.h"

#include <cmath>

namespace {

// Exposes the old d3d drawing names to scripts as thin wrappers over the GR_D3D_ functions. Each
// built-in converts its script arguments by position, makes one render call and, where there is an
// answer, writes it to *result. Nothing is remembered here: mode, open primitive, projection,
// transform and stack are left to the render layer, and no built-in checks that calls come in a
// sensible order, such as begin before vertices. The table at the end ties names to functions and
// argument counts, and ThreeD_RegisterLegacy adds its rows.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

float F(ScriptValue* args, int i) { return GetArgFloat(args, i); }
// The value may be a pointer or a plain number, so it travels as 64 bits; narrowing it to 32 could
// cut a pointer short.
int64_t Tex(ScriptValue* args, int i) { return int64_t(GetArgPtrOrNumber(args, i)); }
// Read as signed and then reinterpreted, so the bits survive: -1 becomes 0xFFFFFFFF.
uint32_t Colour(ScriptValue* args, int i) { return uint32_t(GetArgInt32(args, i)); }

// Start and end share one call, and the script receives whatever GR_D3D_SetMode returns.
BUILTIN(F_D3DStart) { SetReal(*result, GR_D3D_SetMode(true)); }
BUILTIN(F_D3DEnd) { SetReal(*result, GR_D3D_SetMode(false)); }
BUILTIN(F_D3DSetPerspective) { GR_D3D_SetPerspective(GetArgBool(args, 0)); }
BUILTIN(F_D3DSetHidden) { GR_D3D_SetHidden(GetArgBool(args, 0)); }
BUILTIN(F_D3DSetDepth) { GR_D3D_SetDepth(F(args, 0)); }
BUILTIN(F_D3DSetShading) { GR_D3D_SetShading(GetArgBool(args, 0)); }
BUILTIN(F_D3DSetFog)
{
    const bool on = GetArgBool(args, 0);
    // The colour is read as a real and rounded to the nearest integer, with halves going away from
    // zero, so 254.5 becomes 255 where a plain cast would give 254.
    const int colour = int(std::lround(GetArgReal(args, 1)));
    // Start and end travel as 16-bit numbers: values beyond them wrap.
    const int16_t start = int16_t(GetArgInt32(args, 2));
    // For example, 40000 arrives as 40000 - 65536 = -25536, while values from -32768 to 32767 pass
    // unchanged.
    const int16_t end = int16_t(GetArgInt32(args, 3));
    GR_D3D_SetFog(on, colour, start, end);
}
BUILTIN(F_D3DSetCulling) { GR_D3D_SetCulling(GetArgBool(args, 0)); }
BUILTIN(F_D3DSetZWriteEnable) { GR_D3D_SetZWriteEnable(GetArgBool(args, 0)); }

// The -1 fills the texture place for a primitive begun without one; d3d_primitive_begin_texture
// passes the script's value there instead.
BUILTIN(F_PrimitiveBegin) { GR_D3D_PrimitiveBegin(GetArgInt32(args, 0), -1); }
BUILTIN(F_PrimitiveBeginTexture) { GR_D3D_PrimitiveBegin(GetArgInt32(args, 0), Tex(args, 1)); }
BUILTIN(F_PrimitiveEnd) { GR_D3D_PrimitiveEnd(); }
BUILTIN(F_Vertex) { GR_D3D_Vertex(F(args, 0), F(args, 1), F(args, 2)); }
// In the four vertex forms with a colour, that colour is the only argument read as an integer, and
// one float follows it. Its index moves with what comes before: 3 here, 5 with texture
// coordinates, 6 with a normal and 8 with both. Reading it through F would pass it as a float
// instead of as colour bits.
BUILTIN(F_VertexColour) { GR_D3D_VertexColour(F(args, 0), F(args, 1), F(args, 2), Colour(args, 3), F(args, 4)); }
BUILTIN(F_VertexTexture) { GR_D3D_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_VertexTextureColour)
{
    GR_D3D_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Colour(args, 5), F(args, 6));
}
BUILTIN(F_VertexNormal) { GR_D3D_VertexNormal(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)); }
BUILTIN(F_VertexNormalColour)
{
    GR_D3D_VertexNormalColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Colour(args, 6),
                              F(args, 7));
}
BUILTIN(F_VertexNormalTexture)
{
    GR_D3D_VertexNormalTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                               F(args, 7));
}
BUILTIN(F_VertexNormalTextureColour)
{
    GR_D3D_VertexNormalTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                     F(args, 7), Colour(args, 8), F(args, 9));
}

// The six shapes share a layout: six floats, the texture at index 6, then two more floats. Block,
// wall and floor end there with 9 arguments. The d3d_model_ shapes are laid out differently, with
// a model id first and no texture, so indexes cannot be copied between the two sets.
BUILTIN(F_DrawBlock)
{
    GR_D3D_DrawBlock(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7),
                     F(args, 8));
}
// Cylinder and cone add a bool at index 9 and an integer at index 10, which makes 11 arguments.
BUILTIN(F_DrawCylinder)
{
    GR_D3D_DrawCylinder(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6),
                        F(args, 7), F(args, 8), GetArgBool(args, 9), GetArgInt32(args, 10));
}
BUILTIN(F_DrawCone)
{
    GR_D3D_DrawCone(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7),
                    F(args, 8), GetArgBool(args, 9), GetArgInt32(args, 10));
}
// There is no bool here, so the integer sits at index 9, not 10 as for the cylinder and cone.
BUILTIN(F_DrawEllipsoid)
{
    GR_D3D_DrawEllipsoid(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6),
                         F(args, 7), F(args, 8), GetArgInt32(args, 9));
}
BUILTIN(F_DrawWall)
{
    GR_D3D_DrawWall(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7),
                    F(args, 8));
}
BUILTIN(F_DrawFloor)
{
    GR_D3D_DrawFloor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Tex(args, 6), F(args, 7),
                     F(args, 8));
}

BUILTIN(F_SetProjection)
{
    GR_D3D_SetProjection(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                         F(args, 8));
}
// Indexes 0 to 8 are passed in the same order as in d3d_set_projection; four more floats follow,
// for 13 in total.
BUILTIN(F_SetProjectionExt)
{
    GR_D3D_SetProjectionExt(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                            F(args, 7), F(args, 8), F(args, 9), F(args, 10), F(args, 11), F(args, 12));
}
BUILTIN(F_SetProjectionOrtho) { GR_D3D_SetProjectionOrtho(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_SetProjectionPerspective)
{
    GR_D3D_SetProjectionPerspective(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}

BUILTIN(F_SetIdentity) { GR_D3D_TransformSetIdentity(); }
BUILTIN(F_SetTranslation) { GR_D3D_TransformSetTranslation(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_SetScaling) { GR_D3D_TransformSetScaling(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_SetRotationX) { GR_D3D_TransformSetRotationX(F(args, 0)); }
BUILTIN(F_SetRotationY) { GR_D3D_TransformSetRotationY(F(args, 0)); }
BUILTIN(F_SetRotationZ) { GR_D3D_TransformSetRotationZ(F(args, 0)); }
BUILTIN(F_SetRotationAxis) { GR_D3D_TransformSetRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_AddTranslation) { GR_D3D_TransformAddTranslation(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_AddScaling) { GR_D3D_TransformAddScaling(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_AddRotationX) { GR_D3D_TransformAddRotationX(F(args, 0)); }
BUILTIN(F_AddRotationY) { GR_D3D_TransformAddRotationY(F(args, 0)); }
BUILTIN(F_AddRotationZ) { GR_D3D_TransformAddRotationZ(F(args, 0)); }
BUILTIN(F_AddRotationAxis) { GR_D3D_TransformAddRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_TransformVertex)
{
    // The coordinates go in by address and are read back after the call, so the locals serve as
    // both input and output. They are floats throughout, and widening them to double for the
    // result array restores no precision lost on the way in.
    float x = F(args, 0), y = F(args, 1), z = F(args, 2);
    GR_D3D_TransformVertex(&x, &y, &z);
    const double out[3] = {x, y, z};
    SetResultRealArray(result, 3, out);
}

BUILTIN(F_StackClear) { GR_D3D_TransformStackClear(); }
// This and the four stack calls below turn a bool into 1 or 0, so a script can test whether a push
// or pop worked. d3d_transform_stack_clear writes no result.
BUILTIN(F_StackEmpty) { SetReal(*result, GR_D3D_TransformStackEmpty() ? 1 : 0); }
BUILTIN(F_StackPush) { SetReal(*result, GR_D3D_TransformStackPush() ? 1 : 0); }
BUILTIN(F_StackPop) { SetReal(*result, GR_D3D_TransformStackPop() ? 1 : 0); }
BUILTIN(F_StackTop) { SetReal(*result, GR_D3D_TransformStackTop() ? 1 : 0); }
BUILTIN(F_StackDiscard) { SetReal(*result, GR_D3D_TransformStackDiscard() ? 1 : 0); }

#undef BUILTIN

// The args value is set by hand and must be one more than the highest index its function reads:
// d3d_draw_cone reads up to index 10 and is listed with 11.
struct Entry {
    const char* name;
    BuiltinFn fn;
    int args;
};

// Four vertex functions appear twice, under the color and colour spellings, so the 54 names lead
// to 50 functions. A change to one of these argument counts has to be made in both rows.
const Entry kLegacy[] = {
    {"d3d_start", F_D3DStart, 0},
    {"d3d_end", F_D3DEnd, 0},
    {"d3d_set_perspective", F_D3DSetPerspective, 1},
    {"d3d_set_hidden", F_D3DSetHidden, 1},
    {"d3d_set_depth", F_D3DSetDepth, 1},
    {"d3d_set_shading", F_D3DSetShading, 1},
    {"d3d_set_fog", F_D3DSetFog, 4},
    {"d3d_set_culling", F_D3DSetCulling, 1},
    {"d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1},
    {"d3d_primitive_begin", F_PrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_PrimitiveEnd, 0},
    {"d3d_vertex", F_Vertex, 3},
    {"d3d_vertex_color", F_VertexColour, 5},
    {"d3d_vertex_colour", F_VertexColour, 5},
    {"d3d_vertex_texture", F_VertexTexture, 5},
    {"d3d_vertex_texture_color", F_VertexTextureColour, 7},
    {"d3d_vertex_texture_colour", F_VertexTextureColour, 7},
    {"d3d_vertex_normal", F_VertexNormal, 6},
    {"d3d_vertex_normal_color", F_VertexNormalColour, 8},
    {"d3d_vertex_normal_colour", F_VertexNormalColour, 8},
    {"d3d_vertex_normal_texture", F_VertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F_VertexNormalTextureColour, 10},
    {"d3d_vertex_normal_texture_colour", F_VertexNormalTextureColour, 10},
    {"d3d_draw_block", F_DrawBlock, 9},
    {"d3d_draw_cylinder", F_DrawCylinder, 11},
    {"d3d_draw_cone", F_DrawCone, 11},
    {"d3d_draw_ellipsoid", F_DrawEllipsoid, 10},
    {"d3d_draw_wall", F_DrawWall, 9},
    {"d3d_draw_floor", F_DrawFloor, 9},
    {"d3d_set_projection", F_SetProjection, 9},
    {"d3d_set_projection_ext", F_SetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_SetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_SetProjectionPerspective, 5},
    {"d3d_transform_set_identity", F_SetIdentity, 0},
    {"d3d_transform_set_translation", F_SetTranslation, 3},
    {"d3d_transform_set_scaling", F_SetScaling, 3},
    {"d3d_transform_set_rotation_x", F_SetRotationX, 1},
    {"d3d_transform_set_rotation_y", F_SetRotationY, 1},
    {"d3d_transform_set_rotation_z", F_SetRotationZ, 1},
    {"d3d_transform_set_rotation_axis", F_SetRotationAxis, 4},
    {"d3d_transform_add_translation", F_AddTranslation, 3},
    {"d3d_transform_add_scaling", F_AddScaling, 3},
    {"d3d_transform_add_rotation_x", F_AddRotationX, 1},
    {"d3d_transform_add_rotation_y", F_AddRotationY, 1},
    {"d3d_transform_add_rotation_z", F_AddRotationZ, 1},
    {"d3d_transform_add_rotation_axis", F_AddRotationAxis, 4},
    {"d3d_transform_vertex", F_TransformVertex, 3},
    {"d3d_transform_stack_clear", F_StackClear, 0},
    {"d3d_transform_stack_empty", F_StackEmpty, 0},
    {"d3d_transform_stack_push", F_StackPush, 0},
    {"d3d_transform_stack_pop", F_StackPop, 0},
    {"d3d_transform_stack_top", F_StackTop, 0},
    {"d3d_transform_stack_discard", F_StackDiscard, 0},
};
// Adding or dropping a row stops the build until this number is changed too, which catches a name
// lost by accident.
static_assert(sizeof(kLegacy) / sizeof(kLegacy[0]) == 54);

}  // namespace

// Scripts can use the d3d names above only after this has run; the model names have their own
// function, ThreeD_RegisterModels.
void ThreeD_RegisterLegacy()
{
    for (const Entry& e : kLegacy) Function_Add(e.name, e.fn, e.args, 0);
}
