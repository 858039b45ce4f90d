// The shader table, the game shader selection and the uniform setters of game shaders.
#include "render/shaders/shader_table.h"

#include "core/system/console.h"
#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/threed/light_data.h"
#include "render/shaders/shader_manager.h"
#include "render/backend/vertex_batch.h"

#include <cstring>
#include <vector>

namespace {

// Holds the game's shaders and puts selection off until it is needed. Selecting only records a
// pointer in s_selected; Shader_ApplyCurrent later flushes, copies it to s_current, switches the
// program and uploads the matrices and lights. s_applyPending is true exactly while s_selected and
// s_current differ, so code that writes one of the three must keep the others in step. The uniform
// setters write to s_current, not s_selected, so a pending selection has to be applied before they
// are called.
std::vector<CShader*> s_shaders;
CShader* s_selected;
CShader* s_current;
bool s_applyPending;

// The order must match ShaderBuiltinHandle: the handle of entry i is stored in builtinHandles[i]
// and read back through the kSH_ constants, so bw_AmbientColour at 4 is kSH_Ambient.
const char* const kBuiltinNames[6] = {
    "bw_Matrices", "bw_Lights_Direction", "bw_Lights_PosRange", "bw_Lights_Colour", "bw_AmbientColour",
    "bw_LightingEnabled",
};

char* CopyText(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// The uniform entry of a handle on the current game shader, made current in the driver, or null
// when the setter is refused.
const ShaderUniform* CurrentUniform(int handle)
{
    if (handle < 0 || !s_current) return nullptr;
    ShaderProgram* p = Shader_GetProgram(s_current->programId);
    if (!p || handle >= p->uniformCount) return nullptr;
    // GL uniform calls write to whichever program is current in the driver, so this one is bound
    // before the setter uploads.
    if (g_Device.present) Shader_UseGL(p->program);
    return &p->uniforms[handle];
}

}  // namespace

int Shader_Count() { return int(s_shaders.size()); }

CShader* Shader_Get(int index)
{
    return index >= 0 && index < int(s_shaders.size()) ? s_shaders[size_t(index)] : nullptr;
}

bool Shader_Exists(int index) { return Shader_Get(index) != nullptr; }

// Exact, case-sensitive match; with duplicate names the lowest index wins, and records without a
// name are skipped.
int Shader_FindByName(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < s_shaders.size(); i++)
        if (s_shaders[i] && s_shaders[i]->name && std::strcmp(s_shaders[i]->name, name) == 0) return int(i);
    return -1;
}

// Keeps the pointers to the name, texts and blobs without copying what they point to, so that
// memory must outlive the table. blobs and blobSizes may be null, texts may not.
CShader* Shader_Add(const char* name, int32_t type, const char* const texts[8], const uint8_t* const blobs[6],
                    const uint32_t blobSizes[4], int32_t attribCount, const char* const* attribNames)
{
    CShader* s = new CShader{};
    s->index = int32_t(s_shaders.size());
    s->name = name;
    s->type = type & 0x7FFFFFFF;
    for (int i = 0; i < 8; i++) s->texts[i] = texts[i];
    for (int i = 0; i < 6; i++) s->blobs[i] = blobs ? blobs[i] : nullptr;
    for (int i = 0; i < 4; i++) s->blobSizes[i] = blobSizes ? blobSizes[i] : 0;
    s->attribCount = attribCount > 0 ? attribCount : 0;
    if (s->attribCount) {
        s->attribNames = new const char*[size_t(s->attribCount)];
        for (int i = 0; i < s->attribCount; i++) s->attribNames[i] = attribNames[i];
    }
    // CShader{} zeroes the record, but 0 is a valid program id, stage and handle, so "none" has to
    // be written as -1.
    s->programId = -1;
    s->baseTextureStage = -1;
    for (int32_t& h : s->builtinHandles) h = -1;
    s_shaders.push_back(s);
    return s;
}

// Indexes 2 and 3 are the sources the header counts as texts 3 and 4. On failure programId stays
// -1, which makes later handle and stage lookups return -1 too.
int Shader_Load(CShader* s)
{
    // Without a device nothing reaches the driver; the shader counts as not compiled.
    if (!g_Device.present || !s->texts[2] || !s->texts[3]) {
        s->programId = -1;
        return 0;
    }
    int id = Shader_CreateProgram(s->texts[2], s->texts[3], &s->error, &s->fragmentFailed, s->attribCount,
                                  s->attribNames);
    if (id < 0) {
        s->programId = -1;
        return 0;
    }
    // Must be set before the lookups below, because both find the program through s->programId.
    s->programId = id;
    s->baseTextureStage = Shader_GetSamplerStage(s, "bw_BaseTexture");
    // A built-in the shader doesn't use gets -1. The setters refuse that handle, so
    // Shader_ApplyCurrent can upload all six without checking.
    for (int i = 0; i < 6; i++) s->builtinHandles[i] = Shader_GetUniformHandle(s, kBuiltinNames[i]);
    return 1;
}

void Shader_LoadOrMarkInvalid(CShader* s)
{
    // A compile or link log is kept. A load that stopped for lack of a device or a source leaves
    // no log and gets the fixed text below.
    if (Shader_Load(s) || s->error) return;
    DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                         s->name ? s->name : "");
    // Copied to the heap because Shader_FreeTable releases error with delete[].
    s->error = CopyText("Invalid shader");
}

void Shader_FreeTable()
{
    for (CShader* s : s_shaders) {
        if (!s) continue;
        delete[] s->attribNames;
        delete[] s->error;
        delete s;
    }
    s_shaders.clear();
    // Both point into the records just deleted.
    s_selected = s_current = nullptr;
    s_applyPending = false;
}

CShader* Shader_Selected() { return s_selected; }
CShader* Shader_Current() { return s_current; }
bool Shader_ApplyIsPending() { return s_applyPending; }

void Shader_SetSelected(CShader* shader)
{
    if (shader == s_selected) return;
    // Going back to the current shader cancels the change: with A current, selecting B and then A
    // leaves nothing to apply.
    s_applyPending = shader != s_current;
    s_selected = shader;
}

// Only tells the shader manager; s_selected and s_current are untouched. A shader that failed to
// compile passes -1, the same as no shader.
void Shader_Select(CShader* shader) { Shader_SetPending(shader ? shader->programId : -1); }

void Shader_ApplyCurrent()
{
    // Vertices already queued belong to the old shader and must be drawn before the program
    // changes.
    Graphics_Flush();
    s_applyPending = false;
    // Has to come before the uploads, since the setters find their program through s_current.
    s_current = s_selected;
    Shader_Select(s_current);
    if (!s_current) {
        g_BaseTextureStage = 0;
        return;
    }
    // The program change takes effect at a flush: made now, so that every upload below (and a
    // shader without bw_Matrices) reaches this shader's program.
    Graphics_Flush();
    const int* h = s_current->builtinHandles;
    Shader_SetUniformMatrix(h[kSH_Matrices], kMatrixCount, Graphics_MatrixArray());
    g_BaseTextureStage = s_current->baseTextureStage;
    const ShaderLightData& L = g_ShaderLights;
    // Unpacks the colour from the lowest byte up into 0 to 1: 0x40000080 gives about 0.502, 0, 0,
    // 0.251.
    float ambient[4] = {float(L.ambient & 0xFF) / 255.0f, float((L.ambient >> 8) & 0xFF) / 255.0f,
                        float((L.ambient >> 16) & 0xFF) / 255.0f, float(L.ambient >> 24) / 255.0f};
    Shader_SetUniformFArray(h[kSH_Ambient], 4, ambient);
    // The count is in floats, not vectors; the setter divides it by the uniform's component count.
    Shader_SetUniformFArray(h[kSH_LightsDirection], 4 * kShaderLightCount, &L.direction[0][0]);
    // Intensity is multiplied into all four components here, so the shader receives one finished
    // colour per light: 0.5 at intensity 2 arrives as 1.0.
    float colours[kShaderLightCount][4];
    for (int i = 0; i < kShaderLightCount; i++)
        for (int c = 0; c < 4; c++) colours[i][c] = L.colour[i][c] * L.intensity[i];
    Shader_SetUniformFArray(h[kSH_LightsColour], 4 * kShaderLightCount, &colours[0][0]);
    Shader_SetUniformFArray(h[kSH_LightsPosRange], 4 * kShaderLightCount, &L.posRange[0][0]);
    int enabled = L.lightingEnabled ? 1 : 0;
    Shader_SetUniformB(h[kSH_LightingEnabled], 1, &enabled);
}

// An index out of range ends up as null and so selects no shader, just like -1. Unlike
// Shader_SetSelected, this applies the change at once, including one left pending earlier.
void Shader_SetByIndex(int index)
{
    CShader* s = index == -1 ? nullptr : Shader_Get(index);
    if (s != s_selected) {
        s_applyPending = s != s_current;
        s_selected = s;
    }
    if (s_applyPending) Shader_ApplyCurrent();
}

void Shader_Reset()
{
    Graphics_Flush();
    if (s_selected) {
        // If the selected shader was never applied and none is current, there is nothing to undo
        // and no apply follows.
        s_applyPending = s_current != nullptr;
        s_selected = nullptr;
    }
    if (s_applyPending) Shader_ApplyCurrent();
}

void Shader_FlushAndApply()
{
    // Queued vertices are drawn first so that they keep the uniform values they were queued under.
    Graphics_Flush();
    if (s_applyPending) Shader_ApplyCurrent();
}

// The handle is an index into the program's uniforms array, not a GL location. Asking the driver
// for the location and matching on that lets "name" and "name[0]" find the same array entry.
int Shader_GetUniformHandle(CShader* shader, const char* name)
{
    ShaderProgram* p = shader ? Shader_GetProgram(shader->programId) : nullptr;
    if (!p || !p->uniforms || !name || !g_Device.present) return -1;
    int location = g_GL.GetUniformLocation(p->program, name);
    if (location == -1) return -1;
    for (int i = 0; i < p->uniformCount; i++)
        if (p->uniforms[i].location == location) return i;
    return -1;
}

int Shader_GetSamplerStage(CShader* shader, const char* name)
{
    ShaderProgram* p = shader ? Shader_GetProgram(shader->programId) : nullptr;
    if (!p || !name) return -1;
    for (int i = 0; i < p->samplerCount; i++)
        if (p->samplers[i].name && std::strcmp(p->samplers[i].name, name) == 0) return p->samplers[i].stage;
    return -1;
}

// Sets a single value of up to four components. Extra input is dropped: count 4 on a two-component
// uniform sends 2. Returns 0 only when the handle is refused.
int Shader_SetUniformI(int handle, int count, const int* values)
{
    const ShaderUniform* e = CurrentUniform(handle);
    if (!e) return 0;
    int n = count < e->components ? count : e->components;
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < n && i < 4; i++) v[i] = values[i];
    Shader_UniformInts(e->location, n, 1, v);
    return 1;
}

// GL accepts integer uploads for bool uniforms, so no separate path is needed.
int Shader_SetUniformB(int handle, int count, const int* values) { return Shader_SetUniformI(handle, count, values); }

int Shader_SetUniformF(int handle, int count, const float* values)
{
    const ShaderUniform* e = CurrentUniform(handle);
    if (!e) return 0;
    int n = count < e->components ? count : e->components;
    float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < n && i < 4; i++) v[i] = values[i];
    Shader_UniformFloats(e->location, n, 1, v);
    return 1;
}

// count is the total number of floats, and only whole elements are sent: 10 floats for a
// four-component uniform upload 2 elements and ignore the last 2. Too few for one element uploads
// nothing but still returns 1.
int Shader_SetUniformFArray(int handle, int count, const float* values)
{
    const ShaderUniform* e = CurrentUniform(handle);
    if (!e) return 0;
    if (e->matrixSize < 2) {
        if (e->components > 0 && count / e->components > 0)
            Shader_UniformFloats(e->location, e->components, count / e->components, values);
        return 1;
    }
    // Matrices divide by the floats of a whole matrix: at 16 per element, 40 floats make 2
    // matrices. The zero test guards the division.
    int f = e->floatsPerElement;
    if (f != 0 && count / f != 0) Shader_UniformMatrices(e->location, e->matrixSize, count / f, values);
    return 1;
}

int Shader_SetUniformIArray(int handle, int count, const int* values)
{
    const ShaderUniform* e = CurrentUniform(handle);
    if (!e) return 0;
    if (e->matrixSize < 2) {
        if (e->components > 0 && count / e->components > 0)
            Shader_UniformInts(e->location, e->components, count / e->components, values);
        return 1;
    }
    int f = e->floatsPerElement;
    if (f == 0 || count / f == 0) return 1;
    int m = count / f;
    // GL has no integer upload for matrices, so the values are converted to float. Only whole
    // matrices are read: 20 values at 16 each convert the first 16.
    std::vector<float> floats(size_t(m) * size_t(f));
    for (size_t i = 0; i < floats.size(); i++) floats[i] = float(values[i]);
    Shader_UniformMatrices(e->location, e->matrixSize, m, floats.data());
    return 1;
}

// Here count is the number of 4x4 matrices, not of floats as in the array setters. Uniforms
// without four components are refused.
int Shader_SetUniformMatrix(int handle, int count, const float* values)
{
    const ShaderUniform* e = CurrentUniform(handle);
    if (!e || e->components != 4) return 0;
    Shader_UniformMatrices(e->location, 4, count, values);
    return 1;
}
