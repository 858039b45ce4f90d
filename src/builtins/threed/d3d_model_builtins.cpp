// The d3d model names of version-1 games: making, filling, storing and drawing 3D models.
#include "builtins/threed/threed_families.h"

#include "core/system/console.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "render/threed/model.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

#include <cstring>
#include <string>

namespace {

// Lets scripts build 3D models as lists of recorded commands and draw, load or save them by id.
// Vertex and shape built-ins do not draw: Record packs their arguments into ten 32-bit words, and
// GR_Model_AddCommand receives these with the model id and a command kind. Drawing comes later
// through d3d_model_draw, which supplies the position and texture. File built-ins first turn a
// script file name into a real path, in the save area or the bundle.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// How each argument after the model id is read into a command word.
enum Arg : char { kF = 'f', kI = 'i', kB = 'b' };

// Reads the arguments after the model id by the pattern ("f" float, "i" int, "b" bool) into
// the command's words and appends it.
void Record(ScriptValue* args, int32_t kind, const char* pattern)
{
    // Words beyond the pattern stay zero, so a command with fewer arguments still passes ten
    // defined words.
    uint32_t words[10] = {};
    // Word i comes from argument i + 1, because argument 0 is the model id. Ten is the ceiling:
    // the longest patterns, such as "ffffffffif", fill the words exactly, and a longer one would
    // be cut off without an error.
    for (int i = 0; pattern[i] && i < 10; i++) {
        ScriptValue* a = args;
        const int at = i + 1;
        switch (pattern[i]) {
        case kF: {
            const float f = GetArgFloat(a, at);
            // Copies the bits and does not convert: 1.0 is stored as 0x3F800000, not as 1. The
            // reader must know from the kind which words are floats.
            std::memcpy(&words[i], &f, sizeof f);
            break;
        }
        case kI: words[i] = uint32_t(GetArgInt32(a, at)); break;
        case kB: words[i] = GetArgBool(a, at) ? 1 : 0; break;
        }
    }
    GR_Model_AddCommand(GetArgInt32(args, 0), kind, words);
}

BUILTIN(F_Create) { SetReal(*result, GR_Model_Create()); }
BUILTIN(F_Destroy) { GR_Model_Destroy(GetArgInt32(args, 0)); }
BUILTIN(F_Clear) { GR_Model_Clear(GetArgInt32(args, 0)); }

BUILTIN(F_Load)
{
    SetReal(*result, 0);
    const int32_t model = GetArgInt32(args, 0);
    const char* name = GetArgString(args, 1);
    std::string path;
    // The save area is tried first, so a file there hides a bundled one of the same name. A null
    // name fails both tests and ends in the message below.
    if (name && LoadSave_SaveFileExists(name)) LoadSave_SavePath(path, name);
    else if (name && LoadSave_BundleFileExists(name)) LoadSave_BundlePath(path, name);
    else {
        DebugConsole->Output("d3d_model_load - unable to find file %s\n", name ? name : "");
        return;
    }
    SetReal(*result, 1);   // found: the loader's own answer is not passed on
    GR_Model_Load(model, path.c_str());
}

BUILTIN(F_Save)
{
    SetReal(*result, 0);
    const int32_t model = GetArgInt32(args, 0);
    const char* name = GetArgString(args, 1);
    std::string path;
    // A null name or one that yields no save path ends the call quietly, with the result already
    // 0.
    if (!name || !LoadSave_SavePath(path, name)) return;
    // The writer makes the directories on the way and reports a failed write; the built-in
    // answers 0 either way.
    GR_Model_Save(model, path.c_str());
}

BUILTIN(F_LoadBuffer)
{
    SetReal(*result, 0);
    DebugConsole->Output("Calling d3d_model_load_buffer\n");
    GR_Model_LoadBuffer(GetArgInt32(args, 0), GetArgInt32(args, 1));
}

BUILTIN(F_SaveBuffer) { GR_Model_SaveBuffer(GetArgInt32(args, 0), GetArgInt32(args, 1)); }

// Recorded shapes carry no texture, so one texture value, read as pointer or number, is given here
// for the whole draw.
BUILTIN(F_Draw)
{
    GR_Model_Draw(GetArgInt32(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                  int64_t(GetArgPtrOrNumber(args, 4)));
}

BUILTIN(F_PrimitiveBegin)
{
    // The primitive kind is kept as a float.
    const float kind = float(GetArgInt32(args, 1));
    // Record cannot do this: its "i" would store integer bits, and its "f" would skip the
    // conversion to int. A kind of 4 becomes 4.0, stored as 0x40800000.
    uint32_t words[10] = {};
    std::memcpy(&words[0], &kind, sizeof kind);
    GR_Model_AddCommand(GetArgInt32(args, 0), kModelBegin, words);
}
// The empty pattern reads only the model id and sends ten zero words.
BUILTIN(F_PrimitiveEnd) { Record(args, kModelEnd, ""); }
BUILTIN(F_Vertex) { Record(args, kModelVertex, "fff"); }
BUILTIN(F_VertexColour) { Record(args, kModelVertexColour, "fffif"); }
BUILTIN(F_VertexTexture) { Record(args, kModelVertexTexture, "fffff"); }
BUILTIN(F_VertexTextureColour) { Record(args, kModelVertexTextureColour, "fffffif"); }
BUILTIN(F_VertexNormal) { Record(args, kModelVertexNormal, "ffffff"); }
BUILTIN(F_VertexNormalColour) { Record(args, kModelVertexNormalColour, "ffffffif"); }
BUILTIN(F_VertexNormalTexture) { Record(args, kModelVertexNormalTexture, "ffffffff"); }
BUILTIN(F_VertexNormalTextureColour) { Record(args, kModelVertexNormalTextureColour, "ffffffffif"); }
BUILTIN(F_Block) { Record(args, kModelBlock, "ffffffff"); }
// Compared with d3d_draw_cylinder, the model id is added in front and the texture is gone, so both
// take 11 arguments but most indexes mean something else.
BUILTIN(F_Cylinder) { Record(args, kModelCylinder, "ffffffffbi"); }
BUILTIN(F_Cone) { Record(args, kModelCone, "ffffffffbi"); }
BUILTIN(F_Ellipsoid) { Record(args, kModelEllipsoid, "ffffffffi"); }
BUILTIN(F_Wall) { Record(args, kModelWall, "ffffffff"); }
BUILTIN(F_Floor) { Record(args, kModelFloor, "ffffffff"); }

#undef BUILTIN

struct Entry {
    const char* name;
    BuiltinFn fn;
    int args;
};

const Entry kModels[] = {
    {"d3d_model_create", F_Create, 0},
    {"d3d_model_destroy", F_Destroy, 1},
    {"d3d_model_clear", F_Clear, 1},
    {"d3d_model_load", F_Load, 2},
    {"d3d_model_save", F_Save, 2},
    {"d3d_model_load_buffer", F_LoadBuffer, 2},
    {"d3d_model_save_buffer", F_SaveBuffer, 2},
    {"d3d_model_draw", F_Draw, 5},
    {"d3d_model_primitive_begin", F_PrimitiveBegin, 2},
    {"d3d_model_primitive_end", F_PrimitiveEnd, 1},
    {"d3d_model_vertex", F_Vertex, 4},
    {"d3d_model_vertex_color", F_VertexColour, 6},
    {"d3d_model_vertex_colour", F_VertexColour, 6},
    {"d3d_model_vertex_texture", F_VertexTexture, 6},
    {"d3d_model_vertex_texture_color", F_VertexTextureColour, 8},
    {"d3d_model_vertex_texture_colour", F_VertexTextureColour, 8},
    {"d3d_model_vertex_normal", F_VertexNormal, 7},
    {"d3d_model_vertex_normal_color", F_VertexNormalColour, 9},
    {"d3d_model_vertex_normal_colour", F_VertexNormalColour, 9},
    {"d3d_model_vertex_normal_texture", F_VertexNormalTexture, 9},
    {"d3d_model_vertex_normal_texture_color", F_VertexNormalTextureColour, 11},
    {"d3d_model_vertex_normal_texture_colour", F_VertexNormalTextureColour, 11},
    {"d3d_model_block", F_Block, 9},
    {"d3d_model_cylinder", F_Cylinder, 11},
    {"d3d_model_cone", F_Cone, 11},
    {"d3d_model_ellipsoid", F_Ellipsoid, 10},
    {"d3d_model_wall", F_Wall, 9},
    {"d3d_model_floor", F_Floor, 9},
};
// The 28 rows include four functions listed under both colour spellings; this number must change
// along with the table.
static_assert(sizeof(kModels) / sizeof(kModels[0]) == 28);

}  // namespace

void ThreeD_RegisterModels()
{
    for (const Entry& e : kModels) Function_Add(e.name, e.fn, e.args, 0);
}
