// The shader built-ins: selecting game shaders, their uniforms and samplers, the compile state,
// and the texture stages and texel sizes shaders work with.
#include "render/shaders/shader_table.h"

#include "core/maths/matrix.h"
#include "render/backend/backend_states.h"
#include "render/backend/textures.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/debug/vm_error.h"

#include <vector>

namespace {

// Script functions that check their arguments, then pass the work to the shader table, the matrix
// state or the texture stages. Handles go through ShaderArg, arrays through ArrayArg and textures
// through ResolveTexture, so errors are reported in one way. Functions that return a number store
// their fallback in the result first and overwrite it on success. Shader_RegisterFunctions ties
// each handler to its script name and argument count.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)

// The shader of argument 0, or null with "Illegal shader handle" reported.
CShader* ShaderArg(ScriptValue* args)
{
    CShader* s = Shader_Get(GetArgInt32(args, 0));
    if (!s) ReportScriptError("Illegal shader handle", false);
    return s;
}

// What a texture argument names: a texture (or none, drawn white), or nothing to act on.
struct TextureArg {
    // False means the caller must change nothing; true with a null texture is still a valid choice
    // and gets set.
    bool usable;
    PlatformTexture* texture;
};

// A slot in use names its texture; -1 and a free slot name none; a handed-out page entry names
// its page's texture when that slot is in use. Anything else is an entry whose texture is not
// in use.
TextureArg ResolveTexture(ScriptValue* args, int i)
{
    // Read as a pointer or a number, because a script may pass a page entry as well as a slot
    // number.
    const int64_t value = int64_t(GetArgPtrOrNumber(args, i));
    int slot = -1;
    const TexturePageEntry* entry = nullptr;
    if (TextureValue_Resolve(value, &slot, &entry)) {
        if (!entry) return {true, GR_Texture_GetPlatformTexture(slot)};
        // A page entry can outlive the use of its slot, so the slot is checked before its texture
        // is taken.
        if (GR_Texture_Exists(slot)) return {true, GR_Texture_GetPlatformTexture(slot)};
        return {false, nullptr};
    }
    // Reached when nothing was resolved: -1 or a free slot within the table means no texture, and
    // other values are unusable.
    if (value == -1 || (value >= 0 && value < GR_Texture_SlotCount())) return {true, nullptr};
    return {false, nullptr};
}

// The first row of an array argument, or null with "Illegal argument type" reported.
const ArrayRow* ArrayArg(ScriptValue* args, int i)
{
    const ScriptValue& v = args[i];
    if (ValueKind(v) != VALUE_ARRAY || !v.arr) {
        ReportScriptError("Illegal argument type", false);
        return nullptr;
    }
    // An array without rows yields this row of length 0, so callers report a bad count and not a
    // bad type. The returned row still belongs to the script array and must not be freed.
    static const ArrayRow kEmpty = {0, 0, nullptr};
    return v.arr->rows && v.arr->rowCount > 0 ? &v.arr->rows[0] : &kEmpty;
}

BUILTIN(F_ShaderSet)
{
    (void)result;
    (void)argc;
    int index = GetArgInt32(args, 0);
    // -1 is let through, as the one index that needs no existing shader.
    if (index != -1 && !Shader_Exists(index)) {
        ReportScriptError("Illegal shader handle", false);
        return;
    }
    Shader_SetByIndex(index);
}

BUILTIN(F_ShaderGetName)
{
    (void)argc;
    int index = GetArgInt32(args, 0);
    CShader* s = Shader_Get(index);
    if (!s) {
        // The result is left untouched on this path.
        RuntimeError("Illegal shader index %d", index);
        return;
    }
    SetValueString(result, s->name ? s->name : "");
}

BUILTIN(F_ShaderReset)
{
    (void)result;
    (void)argc;
    (void)args;
    Shader_Reset();
}

BUILTIN(F_ShaderCurrent)
{
    (void)argc;
    (void)args;
    // -1 stays the answer when no shader is selected or the selected one is not found in the
    // table.
    SetReal(*result, -1);
    CShader* s = Shader_Selected();
    if (!s) return;
    // The selection is held as a pointer, so its index is found by comparing every entry.
    for (int i = 0; i < Shader_Count(); i++)
        if (Shader_Get(i) == s) {
            SetReal(*result, i);
            return;
        }
}

BUILTIN(F_ShaderGetUniform)
{
    (void)argc;
    SetReal(*result, -1);
    // An illegal handle is reported by ShaderArg and leaves the result at -1.
    if (CShader* s = ShaderArg(args)) SetReal(*result, Shader_GetUniformHandle(s, GetArgString(args, 1)));
}

BUILTIN(F_ShaderGetSamplerIndex)
{
    (void)argc;
    SetReal(*result, -1);
    if (CShader* s = ShaderArg(args)) SetReal(*result, Shader_GetSamplerStage(s, GetArgString(args, 1)));
}

BUILTIN(F_ShaderSetUniformI)
{
    (void)result;
    // GL uniforms go to the program in use at that moment, so this call has to come before the
    // value is sent.
    Shader_FlushAndApply();
    if (argc < 1) return;
    int values[4] = {0, 0, 0, 0};
    // Arguments 1 to 4 land in values 0 to 3 and the rest stay 0. The cast cuts towards zero: 2.9
    // becomes 2 and -2.9 becomes -2.
    for (int i = 1; i < argc && i <= 4; i++) values[i - 1] = int(GetArgReal(args, i));
    Shader_SetUniformI(GetArgInt32(args, 0), argc - 1, values);
}

BUILTIN(F_ShaderSetUniformF)
{
    (void)result;
    Shader_FlushAndApply();
    if (argc < 1) return;
    float values[4] = {0, 0, 0, 0};
    // Script numbers are narrowed to float here, so digits beyond float precision are lost.
    for (int i = 1; i < argc && i <= 4; i++) values[i - 1] = float(GetArgReal(args, i));
    Shader_SetUniformF(GetArgInt32(args, 0), argc - 1, values);
}

BUILTIN(F_ShaderSetUniformIArray)
{
    (void)result;
    (void)argc;
    // The type is checked before the flush, so a wrong argument has no effect on drawing state.
    const ArrayRow* row = ArrayArg(args, 1);
    if (!row) return;
    Shader_FlushAndApply();
    // The length is tested before the vector is made, which also keeps a negative length from
    // becoming a huge size_t.
    if (row->length <= 0) {
        ReportScriptError("Illegal array count", false);
        return;
    }
    std::vector<int> values(size_t(row->length));
    for (int i = 0; i < row->length; i++) values[size_t(i)] = GetValueInt32(&row->items[i]);
    Shader_SetUniformIArray(GetArgInt32(args, 0), row->length, values.data());
}

BUILTIN(F_ShaderSetUniformFArray)
{
    (void)result;
    (void)argc;
    const ArrayRow* row = ArrayArg(args, 1);
    if (!row) return;
    Shader_FlushAndApply();
    if (row->length <= 0) {
        ReportScriptError("Illegal array count", false);
        return;
    }
    std::vector<float> values(size_t(row->length));
    // The items are copied because script values are not laid out as plain floats.
    for (int i = 0; i < row->length; i++) values[size_t(i)] = float(GetValueReal(&row->items[i]));
    Shader_SetUniformFArray(GetArgInt32(args, 0), row->length, values.data());
}

BUILTIN(F_ShaderSetUniformMatrix)
{
    (void)result;
    (void)argc;
    Shader_FlushAndApply();
    CMatrix world;
    // The script gives only the uniform handle; the matrix sent is the world matrix as it stands
    // at this call.
    Graphics_GetMatrix(kMatrixWorld, world);
    Shader_SetUniformMatrix(GetArgInt32(args, 0), 1, world.m);
}

BUILTIN(F_ShaderSetUniformMatrixArray)
{
    (void)result;
    (void)argc;
    const ArrayRow* row = ArrayArg(args, 1);
    if (!row) return;
    Shader_FlushAndApply();
    // One 4 x 4 matrix takes 16 items, so anything shorter holds none.
    if (row->length <= 15) {
        ReportScriptError("Illegal array count", false);
        return;
    }
    // Cuts the length down to whole matrices: 35 items give n = 32, two matrices, and the last
    // three items are ignored.
    const int n = row->length / 16 * 16;
    std::vector<float> values(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) values[size_t(i)] = float(GetValueReal(&row->items[i]));
    Shader_SetUniformMatrix(GetArgInt32(args, 0), n / 16, values.data());
}

BUILTIN(F_ShaderIsCompiled)
{
    (void)argc;
    SetReal(*result, 0);
    // A shader counts as compiled when it has no stored error; an illegal handle also answers 0,
    // after its report.
    if (CShader* s = ShaderArg(args)) SetReal(*result, s->error ? 0 : 1);
}

BUILTIN(F_ShadersAreSupported)
{
    (void)argc;
    (void)args;
    SetReal(*result, 1);
}

BUILTIN(F_TextureSetStage)
{
    (void)result;
    (void)argc;
    // Flushed before the stage changes, so vertices already queued are not drawn with the new
    // texture.
    Graphics_Flush();
    int stage = GetArgInt32(args, 0);
    TextureArg t = ResolveTexture(args, 1);
    if (t.usable) SetTexture(stage, t.texture);
}

// The answer is one texel as a fraction of the texture, so a side of 256 gives 0.00390625. No
// texture, an unusable one or a side of 0 leaves it at 1, which also avoids a division by zero.
void TexelSize(ScriptValue* result, ScriptValue* args, bool width)
{
    SetReal(*result, 1);
    TextureArg t = ResolveTexture(args, 0);
    if (!t.usable || !t.texture) return;
    int size = width ? t.texture->width : t.texture->height;
    if (size > 0) SetReal(*result, 1.0 / double(size));
}

BUILTIN(F_TextureGetTexelWidth)
{
    (void)argc;
    TexelSize(result, args, true);
}

BUILTIN(F_TextureGetTexelHeight)
{
    (void)argc;
    TexelSize(result, args, false);
}

#undef BUILTIN

}  // namespace

// The third value is the argument count, with -1 for the two uniform setters that take a varying
// number and read argc themselves. The other handlers index args without looking at argc, so a
// count here must cover every argument its handler reads.
void Shader_RegisterFunctions()
{
    Function_Add("shader_set", F_ShaderSet, 1, 0);
    Function_Add("shader_get_name", F_ShaderGetName, 1, 0);
    Function_Add("shader_reset", F_ShaderReset, 1, 0);
    Function_Add("shader_current", F_ShaderCurrent, 0, 0);
    Function_Add("shader_get_uniform", F_ShaderGetUniform, 2, 0);
    Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2, 0);
    Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1, 0);
    Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2, 0);
    Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1, 0);
    Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2, 0);
    Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1, 0);
    Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2, 0);
    Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1, 0);
    Function_Add("shaders_are_supported", F_ShadersAreSupported, 0, 0);
    Function_Add("texture_set_stage", F_TextureSetStage, 2, 0);
    Function_Add("texture_get_texel_width", F_TextureGetTexelWidth, 1, 0);
    Function_Add("texture_get_texel_height", F_TextureGetTexelHeight, 1, 0);
}
