// The vertex-format built-ins: begin, the element adds with their reports, end and delete.
#include "render/vertex/vertex_format.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

#include <string>

namespace {

// Exposes the format-building calls to scripts, checking arguments and turning status codes into
// script errors. A script begins a format, adds elements, then ends it to receive the id that
// delete later takes. Add is the shared path for the element handlers, and
// VertexFormat_RegisterFunctions ties script names to handlers.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)

// Adds to the open format, reporting under the operation's own name.
void Add(const char* name, int type, int usage)
{
    switch (VertexFormat_AddToOpen(type, usage)) {
    case 1: ReportScriptError((std::string(name) + "(): haven't started a new format.").c_str(), false); break;
    case 2: ReportScriptError((std::string(name) + "(): Too many elements").c_str(), false); break;
    default: break;
    }
}

BUILTIN(F_Begin)
{
    (void)args;
    // Set before any check, so -1 is the result on success as well; the id comes from the end
    // call.
    SetReal(*result, -1);
    if (argc != 0) {
        ReportScriptError("vertex_format_begin(): Illegal argument count", false);
        return;
    }
    if (!VertexFormat_Begin())
        ReportScriptError("vertex_format_begin(): Can't start a new format, still creating another one.", false);
}

BUILTIN(F_Delete)
{
    (void)result;
    (void)argc;
    VertexFormat_Delete(GetArgUInt32(args, 0));
}

BUILTIN(F_End)
{
    (void)argc;
    (void)args;
    // Testing first keeps the -1 that VertexFormat_End gives with nothing open from reaching the
    // script; the result is left untouched here.
    if (!VertexFormat_IsOpen()) {
        ReportScriptError("vertex_format_end(): Can't end format, you haven't started one yet.", false);
        return;
    }
    SetReal(*result, VertexFormat_End());
}

#define FIXED_ADD(fn, name, type, usage) \
    BUILTIN(fn)                          \
    {                                    \
        (void)result;                    \
        (void)argc;                      \
        (void)args;                      \
        Add(name, type, usage);          \
    }
// The type codes fix the sizes: 3D position, colour and texcoord added in turn land at offsets 0,
// 12 and 16, with stride 24.
FIXED_ADD(F_AddPosition, "vertex_format_add_position", 2, kUsagePosition)
FIXED_ADD(F_AddPosition3D, "vertex_format_add_position_3d", 3, kUsagePosition)
FIXED_ADD(F_AddColour, "vertex_format_add_colour", 5, kUsageColour)
FIXED_ADD(F_AddNormal, "vertex_format_add_normal", 3, kUsageNormal)
FIXED_ADD(F_AddTexCoord, "vertex_format_add_textcoord", 2, kUsageTexCoord)
#undef FIXED_ADD

BUILTIN(F_AddCustom)
{
    (void)result;
    (void)argc;
    const int32_t type = GetArgInt32(args, 0);
    // Codes outside 1 to 6 have size 0, and VertexFormat_AddToOpen does not check for them, so
    // they are stopped here.
    if (type < 1 || type > 6) {
        ReportScriptError("vertex_format_add_custom(): illegal types", false);
        return;
    }
    const int32_t usage = GetArgInt32(args, 1);
    // With 14 as the top value, each usage gets its own bit in usageMask.
    if (usage < 1 || usage > 14) {
        ReportScriptError("vertex_format_add_custom(): illegal usage", false);
        return;
    }
    Add("vertex_format_add_custom", type, usage);
}

#undef BUILTIN

}  // namespace

void VertexFormat_RegisterFunctions()
{
    Function_Add("vertex_format_begin", F_Begin, 0, 0);
    Function_Add("vertex_format_delete", F_Delete, 1, 0);
    Function_Add("vertex_format_end", F_End, 0, 0);
    Function_Add("vertex_format_add_position", F_AddPosition, 0, 0);
    Function_Add("vertex_format_add_position_3d", F_AddPosition3D, 0, 0);
    Function_Add("vertex_format_add_colour", F_AddColour, 0, 0);
    // Both spellings share one handler, so errors name vertex_format_add_colour for either.
    Function_Add("vertex_format_add_color", F_AddColour, 0, 0);
    Function_Add("vertex_format_add_normal", F_AddNormal, 0, 0);
    Function_Add("vertex_format_add_textcoord", F_AddTexCoord, 0, 0);
    Function_Add("vertex_format_add_texcoord", F_AddTexCoord, 0, 0);
    Function_Add("vertex_format_add_custom", F_AddCustom, 2, 0);
}
