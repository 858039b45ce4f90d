// Compiling, linking and inspecting GLSL programs; the program table and the pending program.
#include "render/shaders/shader_manager.h"

#include "core/system/console.h"
#include "render/backend/gl_api.h"
#include "render/backend/vertex_batch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns GLSL sources into linked programs, records their uniforms, samplers and attributes, and
// tracks which program is in use. Ids are indices into a growing table, and each entry keeps its
// sources so Shader_LinkAll can rebuild it after Shader_DeleteGLObjects. Selecting is done in two
// steps: Shader_SetPending notes an id and Shader_ApplyPending makes it current. Program binding
// goes through Shader_UseGL, which remembers the last one. This value marks a GL name that is not
// held, apart from the 0 GL returns on failure.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The program table: a plain growable array (no destructor at exit, so a process that ends
// without shutting graphics down still holds its programs).
ShaderProgram** s_programs;
int s_programCount;
int s_programCapacity;
// The id last applied, or -1; s_pending is the id last asked for, and they differ only until the
// change is applied or dropped.
int s_current = -1;
int s_pending = -1;
bool s_changePending;
uint32_t s_glCurrent;
// While false, s_glCurrent says nothing about GL and the next Shader_UseGL must make the call.
bool s_glCurrentKnown;

// Indexed by the kU_ constants, so the order here must match them. The names must also match the
// GLSL sources letter for letter.
const char* const kUniformNames[kU_Count] = {
    "bw_Matrices", "bw_BaseTexture", "bw_LightingEnabled", "bw_VS_FogEnabled", "bw_FogStart",
    "bw_RcpFogRange", "bw_PS_FogEnabled", "bw_FogColour", "bw_AlphaTestEnabled", "bw_AlphaRefValue",
    "u_LightEnv.ambientcol", "u_LightEnv.m_dirLights_dir", "u_LightEnv.m_dirLights_diffusecol",
    "u_LightEnv.m_pointLights_posrange", "u_LightEnv.m_pointLights_diffusecol",
};
// Indexed by the kA_ constants in the same way.
const char* const kAttribNames[kA_Count] = {"in_Position", "in_Normal", "in_TextureCoord", "in_Colour"};

char* CopyText(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Overwrites *error with a new[] copy that the caller has to delete[].
void StoreError(char** error, const char* text)
{
    DebugConsole->Output("Copying error %s\n", text);
    *error = CopyText(text);
}

// The info log of a shader or program; a reported length of 1 or less is read as 1024.
std::vector<char> InfoLog(uint32_t name, bool program)
{
    GLint length = 0;
    if (program) g_GL.GetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
    else g_GL.GetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) length = 1024;
    // One byte more than the length and filled with zeros, so the text is terminated even if GL
    // writes nothing.
    std::vector<char> log(size_t(length) + 1, '\0');
    if (program) g_GL.GetProgramInfoLog(name, length, nullptr, log.data());
    else g_GL.GetShaderInfoLog(name, length, nullptr, log.data());
    return log;
}

// Pointers and counts are reset as well, so this can run again on the same program, as it does on
// every relink. It also drops the attribute lists, not only samplers and uniforms.
void FreeTables(ShaderProgram* p)
{
    for (int i = 0; i < p->samplerCount; i++) delete[] p->samplers[i].name;
    delete[] p->samplers;
    p->samplers = nullptr;
    p->samplerCount = 0;
    for (int i = 0; i < p->uniformCount; i++) delete[] p->uniforms[i].name;
    delete[] p->uniforms;
    p->uniforms = nullptr;
    p->uniformCount = 0;
    delete[] p->attribListLocation;
    delete[] p->attribListUsage;
    delete[] p->attribListUsageIndex;
    p->attribListLocation = p->attribListUsage = p->attribListUsageIndex = nullptr;
    p->attribListCount = 0;
}

void DeleteGL(ShaderProgram* p)
{
    if (p->program != kNone) {
        // GL only marks a program for deletion while it is in use, and a stale remembered name
        // could match a later program given the same number, so 0 is bound first.
        if (s_glCurrentKnown && s_glCurrent == p->program) Shader_UseGL(0);
        g_GL.DeleteProgram(p->program);
    }
    if (p->vertexShader != kNone) g_GL.DeleteShader(p->vertexShader);
    if (p->fragmentShader != kNone) g_GL.DeleteShader(p->fragmentShader);
    p->program = p->vertexShader = p->fragmentShader = kNone;
}

// Needs the GL context still alive whenever the program holds GL objects.
void Destroy(ShaderProgram* p)
{
    DeleteGL(p);
    FreeTables(p);
    delete[] p->vertexSource;
    delete[] p->fragmentSource;
    delete p;
}

ShaderProgram* NewProgram(const char* vs, const char* fs)
{
    ShaderProgram* p = new ShaderProgram{};
    // Set before any compile, so DeleteGL after a failed link deletes only what was really
    // created.
    p->vertexShader = p->fragmentShader = p->program = kNone;
    p->vertexSource = CopyText(vs);
    p->fragmentSource = CopyText(fs);
    for (int32_t& l : p->attribLocation) l = -1;
    for (int32_t& l : p->uniformLocation) l = -1;
    return p;
}

// For a matrix this is the length of one column; vec4, mat4 and any type not listed give 4.
int ComponentsOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT: case GL_INT: case GL_BOOL: return 1;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: case GL_FLOAT_MAT3: return 3;
    default: return 4;
    }
}

// The number of columns, with 1 for anything that is not a square matrix so it can serve as a
// factor.
int MatrixSizeOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_MAT3: return 3;
    case GL_FLOAT_MAT4: return 4;
    default: return 1;
    }
}

// Sorts attribute names into usages: 1 position, 3 normal, 2 colour and 4 for everything else.
// Colour may carry an index from 0 to 16 without leading zeros: in_Colour7 gives 2, while
// in_Colour07 and in_Colour17 give 4.
int UsageOfName(const char* name)
{
    if (std::strcmp(name, "in_Position") == 0) return 1;
    if (std::strcmp(name, "in_Normal") == 0) return 3;
    for (const char* base : {"in_Colour", "in_Color"}) {
        size_t n = std::strlen(base);
        if (std::strncmp(name, base, n) != 0) continue;
        const char* rest = name + n;
        if (*rest == '\0') return 2;
        // in_Colour0 .. in_Colour16
        char* end = nullptr;
        long k = std::strtol(rest, &end, 10);
        // strtol would accept leading spaces and signs, so the first character must itself be a
        // digit, and the number must reach the end of the name.
        if (end != rest && *end == '\0' && rest[0] >= '0' && rest[0] <= '9' && k >= 0 && k <= 16 &&
            !(rest[0] == '0' && rest[1] != '\0'))
            return 2;
    }
    return 4;
}

}  // namespace

// Skips the GL call when the program is known to be in use already. Code that calls glUseProgram
// directly has to call Shader_ForgetGLCurrent afterwards, or this check works from an outdated
// name.
void Shader_UseGL(uint32_t program)
{
    if (s_glCurrentKnown && s_glCurrent == program) return;
    g_GL.UseProgram(program);
    s_glCurrent = program;
    s_glCurrentKnown = true;
}

// Gives 0 both when no program is bound and when the binding is not known.
uint32_t Shader_CurrentGL() { return s_glCurrentKnown ? s_glCurrent : 0; }
void Shader_ForgetGLCurrent() { s_glCurrentKnown = false; }

// Returns the shader's GL name, or 0 after printing the log and source. On failure the shader
// object is already deleted, so the caller has only the optional error text to free.
uint32_t CompileShader(uint32_t kind, const char* source, char** error)
{
    GLuint shader = g_GL.CreateShader(kind);
    if (shader == 0) {
        if (error) StoreError(error, "Could not create GL shader object\n");
        return 0;
    }
    g_GL.ShaderSource(shader, 1, &source, nullptr);
    g_GL.CompileShader(shader);
    GLint ok = 0;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    std::vector<char> log = InfoLog(shader, false);
    DebugConsole->Output("Error compiling shader:\n%s\n", log.data());
    DebugConsole->Output("\n%s\n", source);
    if (error) StoreError(error, log.data());
    g_GL.DeleteShader(shader);
    return 0;
}

// Returns 1 on success and 0 on failure. fragmentFailed becomes 1 only when the fragment shader
// does not compile; a failure in the vertex, program creation or link step sets it to 0, and
// success leaves it as it was.
int LinkShaderProgram(ShaderProgram* p, char** error, int* fragmentFailed, int attribCount,
                      const char* const* attribNames)
{
    int dummy = 0;
    if (!fragmentFailed) fragmentFailed = &dummy;
    uint32_t vs = CompileShader(GL_VERTEX_SHADER, p->vertexSource, error);
    if (!vs) {
        *fragmentFailed = 0;
        return 0;
    }
    // Stored at once, so that if a later step fails, DeleteGL can still find and delete this
    // shader.
    p->vertexShader = vs;
    uint32_t fs = CompileShader(GL_FRAGMENT_SHADER, p->fragmentSource, error);
    if (!fs) {
        *fragmentFailed = 1;
        return 0;
    }
    p->fragmentShader = fs;
    GLuint program = g_GL.CreateProgram();
    if (program == 0) {
        if (error) StoreError(error, "Could not create GL program object\n");
        *fragmentFailed = 0;
        return 0;
    }
    p->program = program;
    g_GL.AttachShader(program, vs);
    g_GL.AttachShader(program, fs);
    g_GL.LinkProgram(program);
    GLint ok = 0;
    g_GL.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::vector<char> log = InfoLog(program, true);
        DebugConsole->Output("Error linking program:\n%s\n", log.data());
        if (error) StoreError(error, log.data());
        *fragmentFailed = 0;
        return 0;
    }
    // Locations exist only after a successful link; a name the program does not use gives -1.
    for (int i = 0; i < kA_Count; i++) p->attribLocation[i] = g_GL.GetAttribLocation(program, kAttribNames[i]);
    for (int i = 0; i < kU_Count; i++) p->uniformLocation[i] = g_GL.GetUniformLocation(program, kUniformNames[i]);
    // Has to run before Shader_BindAttributes, because it starts with FreeTables, which would
    // throw the attribute lists away.
    Shader_FindSamplers(p);
    if (attribCount > 0 && attribNames) Shader_BindAttributes(p, attribCount, attribNames);
    return 1;
}

// Reads the active uniforms into a list, counts them by type to size the two tables, then fills
// the tables in a second pass. Cube samplers go into neither table.
void Shader_FindSamplers(ShaderProgram* p)
{
    FreeTables(p);
    // The program must be in use, since the Uniform1i calls further down act on the program bound.
    Shader_UseGL(p->program);
    GLint active = 0;
    g_GL.GetProgramiv(p->program, GL_ACTIVE_UNIFORMS, &active);
    struct Found {
        std::vector<char> name;
        GLint size;
        GLenum type;
    };
    std::vector<Found> all;
    for (GLint i = 0; i < active; i++) {
        // GL is told 255 bytes, so the last zero of the 256 remains; longer names are cut.
        Found f{std::vector<char>(256, '\0'), 0, 0};
        GLsizei length = 0;
        g_GL.GetActiveUniform(p->program, GLuint(i), 255, &length, &f.size, &f.type, f.name.data());
        all.push_back(std::move(f));
    }
    int samplers = 0, others = 0;
    bool hasBase = false;
    for (const Found& f : all) {
        if (f.type == GL_SAMPLER_2D) {
            samplers++;
            if (std::strcmp(f.name.data(), "bw_BaseTexture") == 0) hasBase = true;
        } else if (f.type != GL_SAMPLER_CUBE) {
            others++;
        }
    }
    p->samplers = samplers ? new ShaderSampler[samplers] : nullptr;
    p->samplerCount = samplers;
    p->uniforms = others ? new ShaderUniform[others] : nullptr;
    p->uniformCount = others;
    // Stage 0 is reserved for bw_BaseTexture if present, wherever it appears in the list. With
    // u_mask, bw_BaseTexture and u_noise in that order, the stages are 1, 0 and 2.
    int nextStage = hasBase ? 1 : 0, u = 0;
    for (const Found& f : all) {
        const char* name = f.name.data();
        if (f.type == GL_SAMPLER_2D) {
            int stage = std::strcmp(name, "bw_BaseTexture") == 0 ? 0 : nextStage++;
            GLint location = g_GL.GetUniformLocation(p->program, name);
            // The stage is also the index, so the stages must run from 0 without gaps to fill the
            // table exactly.
            p->samplers[stage] = ShaderSampler{CopyText(name), location, stage};
            g_GL.Uniform1i(location, stage);
        } else if (f.type != GL_SAMPLER_CUBE) {
            ShaderUniform& e = p->uniforms[u++];
            e.name = CopyText(name);
            e.location = g_GL.GetUniformLocation(p->program, name);
            e.glType = int32_t(f.type);
            e.components = ComponentsOf(f.type);
            e.matrixSize = MatrixSizeOf(f.type);
            // A mat4 gives 4 * 4 = 16 floats, a vec3 gives 3 * 1 = 3; array length is kept apart
            // in arraySize.
            e.floatsPerElement = e.components * e.matrixSize;
            e.arraySize = f.size;
        }
    }
    // Leaves no program in use, so a caller that needs one has to bind it again, as Shader_LinkAll
    // does.
    Shader_UseGL(0);
}

// Records location, usage and usage index for each name, in the caller's order. The index counts
// earlier names of the same usage: in_Position, in_TextureCoord, in_Colour and in_Tangent have
// usages 1, 4, 2, 4 and indices 0, 0, 0, 1.
void Shader_BindAttributes(ShaderProgram* p, int count, const char* const* names)
{
    delete[] p->attribListLocation;
    delete[] p->attribListUsage;
    delete[] p->attribListUsageIndex;
    p->attribListLocation = new int32_t[count];
    p->attribListUsage = new int32_t[count];
    p->attribListUsageIndex = new int32_t[count];
    p->attribListCount = count;
    for (int i = 0; i < count; i++) {
        p->attribListLocation[i] = g_GL.GetAttribLocation(p->program, names[i]);
        p->attribListUsage[i] = UsageOfName(names[i]);
        int same = 0;
        for (int j = 0; j < i; j++)
            if (p->attribListUsage[j] == p->attribListUsage[i]) same++;
        p->attribListUsageIndex[i] = same;
    }
}

// Returns the id of the new program, or -1 for a missing source or a failed build, in which case
// nothing is added to the table.
int Shader_CreateProgram(const char* vs, const char* fs, char** error, int* fragmentFailed, int attribCount,
                         const char* const* attribNames)
{
    if (!vs || !fs) return -1;
    ShaderProgram* p = NewProgram(vs, fs);
    if (!LinkShaderProgram(p, error, fragmentFailed, attribCount, attribNames)) {
        Destroy(p);
        return -1;
    }
    if (s_programCount == s_programCapacity) {
        // Grows from 32 to 64, 128 and so on. Only the pointers move, so a ShaderProgram obtained
        // earlier stays valid.
        int capacity = s_programCapacity ? s_programCapacity * 2 : 32;
        auto** grown = new ShaderProgram*[size_t(capacity)];
        for (int i = 0; i < s_programCount; i++) grown[i] = s_programs[i];
        delete[] s_programs;
        s_programs = grown;
        s_programCapacity = capacity;
    }
    s_programs[s_programCount] = p;
    return s_programCount++;
}

// Gives null for -1 and every other id out of range, so callers may pass s_current or s_pending
// unchecked.
ShaderProgram* Shader_GetProgram(int id)
{
    return id >= 0 && id < s_programCount ? s_programs[id] : nullptr;
}

int Shader_ProgramCount() { return s_programCount; }

// Rebuilds each program without a GL program from its stored sources, keeping its id, and leaves
// linked ones alone.
void Shader_LinkAll()
{
    for (int i = 0; i < s_programCount; i++) {
        ShaderProgram* p = s_programs[i];
        if (!p || p->program != kNone) continue;
        // Clears shader names that an earlier failed attempt may have left before new ones
        // overwrite them.
        DeleteGL(p);
        LinkShaderProgram(p, nullptr, nullptr, 0, nullptr);
    }
    // Linking ends with program 0 in use, so the current program is bound again here.
    if (s_current != -1) {
        ShaderProgram* p = Shader_GetProgram(s_current);
        if (!p) s_current = -1;
        else Shader_UseGL(p->program);
    }
    // A selection not yet applied is dropped in favour of the current program.
    if (s_current != s_pending) {
        s_pending = s_current;
        s_changePending = false;
    }
}

// Entries, ids and sources stay, which is what lets Shader_LinkAll restore the programs later.
void Shader_DeleteGLObjects()
{
    for (int i = 0; i < s_programCount; i++)
        if (s_programs[i]) DeleteGL(s_programs[i]);
}

// Every id handed out before becomes invalid, and the next program created gets id 0 again.
void Shader_FreeAll()
{
    for (int i = 0; i < s_programCount; i++)
        if (s_programs[i]) Destroy(s_programs[i]);
    delete[] s_programs;
    s_programs = nullptr;
    s_programCount = s_programCapacity = 0;
    s_current = s_pending = -1;
    s_changePending = false;
}

void Shader_SetPending(int id)
{
    if (id == s_pending) return;
    // Going back to the current id cancels the change: with 3 current, asking for 5 and then 3
    // leaves nothing to apply.
    s_changePending = id != s_current;
    s_pending = id;
}

// Does nothing unless a change is pending, so it is cheap to call repeatedly. A pending id without
// a program makes the current id -1.
void Shader_ApplyPending()
{
    if (!s_changePending) return;
    ShaderProgram* p = Shader_GetProgram(s_pending);
    if (p) {
        s_current = s_pending;
        Shader_UseGL(p->program);
    } else {
        s_current = -1;
    }
    s_changePending = false;
}

bool Shader_ChangePending() { return s_changePending; }
int Shader_CurrentId() { return s_current; }
int Shader_PendingId() { return s_pending; }

// count is the number of array elements, so data must hold components * count floats. Location -1,
// null data and component counts outside 1 to 4 are ignored.
void Shader_UniformFloats(int location, int components, int count, const float* data)
{
    if (location == -1 || !data) return;
    switch (components) {
    case 1: g_GL.Uniform1fv(location, count, data); break;
    case 2: g_GL.Uniform2fv(location, count, data); break;
    case 3: g_GL.Uniform3fv(location, count, data); break;
    case 4: g_GL.Uniform4fv(location, count, data); break;
    default: break;
    }
}

void Shader_UniformInts(int location, int components, int count, const int* data)
{
    if (location == -1 || !data || components < 1 || components > 4) return;
    // Vertices already queued must be drawn with the old value, so they are flushed before it
    // changes. The checks come first, so an ignored call causes no flush.
    Graphics_Flush();
    switch (components) {
    case 1: g_GL.Uniform1iv(location, count, data); break;
    case 2: g_GL.Uniform2iv(location, count, data); break;
    case 3: g_GL.Uniform3iv(location, count, data); break;
    default: g_GL.Uniform4iv(location, count, data); break;
    }
}

// Sends square matrices of side 2 to 4; data must hold size * size * count floats, so five 4 x 4
// matrices need 80. GL_FALSE means no transposing, so the floats are taken column by column.
void Shader_UniformMatrices(int location, int size, int count, const float* data)
{
    if (location == -1 || !data || size < 2 || size > 4) return;
    Graphics_Flush();
    switch (size) {
    case 2: g_GL.UniformMatrix2fv(location, count, GL_FALSE, data); break;
    case 3: g_GL.UniformMatrix3fv(location, count, GL_FALSE, data); break;
    default: g_GL.UniformMatrix4fv(location, count, GL_FALSE, data); break;
    }
}
