// Built-ins of the primitive list: begin (plain or textured), vertices, end.
#include "builtins/graphics/graphics_families.h"

#include "render/draw/primitive_list.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// Only args is named in the shared signature, so these wrappers cannot set a result or look at the
// calling instances. They keep nothing between calls: begin, the vertices and end each go straight
// to the primitive list, in the order the script makes them.
#define BUILTIN(name) void name(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)

// The -1 fills the texture parameter when the primitive is begun without one.
BUILTIN(F_PrimitiveBegin) { GR_Draw_PrimitiveBegin(GetArgInt32(args, 0), -1); }
// The texture may arrive as a pointer or a number, so it travels as 64 bits and a pointer is not
// cut short.
BUILTIN(F_PrimitiveBeginTexture) { GR_Draw_PrimitiveBegin(GetArgInt32(args, 0), int64_t(GetArgPtrOrNumber(args, 1))); }
BUILTIN(F_PrimitiveEnd)
{
    (void)args;
    GR_Draw_PrimitiveEnd();
}
BUILTIN(F_Vertex) { GR_Draw_Vertex(GetArgFloat(args, 0), GetArgFloat(args, 1)); }
BUILTIN(F_VertexColour)
{
    // The colour is read as a signed int32 and then cast, so -1 becomes 0xFFFFFFFF.
    GR_Draw_VertexColour(GetArgFloat(args, 0), GetArgFloat(args, 1), uint32_t(GetArgInt32(args, 2)),
                         GetArgFloat(args, 3));
}
BUILTIN(F_VertexTexture)
{
    GR_Draw_VertexTexture(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3));
}
BUILTIN(F_VertexTextureColour)
{
    GR_Draw_VertexTextureColour(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                                GetArgFloat(args, 3), uint32_t(GetArgInt32(args, 4)), GetArgFloat(args, 5));
}

#undef BUILTIN

}  // namespace

void GraphicsFns_RegisterPrimitives()
{
    Function_Add("draw_primitive_begin", F_PrimitiveBegin, 1, 0);
    Function_Add("draw_primitive_begin_texture", F_PrimitiveBeginTexture, 2, 0);
    Function_Add("draw_primitive_end", F_PrimitiveEnd, 0, 0);
    Function_Add("draw_vertex", F_Vertex, 2, 0);
    // Both spellings of the name lead to the same function.
    Function_Add("draw_vertex_color", F_VertexColour, 4, 0);
    Function_Add("draw_vertex_colour", F_VertexColour, 4, 0);
    Function_Add("draw_vertex_texture", F_VertexTexture, 4, 0);
    Function_Add("draw_vertex_texture_color", F_VertexTextureColour, 6, 0);
    Function_Add("draw_vertex_texture_colour", F_VertexTextureColour, 6, 0);
}
