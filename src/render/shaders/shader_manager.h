// The shader manager of the back end: the table of linked GLSL programs, compiling and linking
// with error reports, each program's attributes, samplers and uniforms, the current and pending
// program, the typed uniform setters, and the GL program current in the driver.
#pragma once

#include <cstdint>

struct ShaderSampler {
    char* name;
    int32_t location;
    int32_t stage;
};

struct ShaderUniform {
    char* name;
    int32_t location;
    int32_t glType;
    int32_t components;
    int32_t matrixSize;
    int32_t floatsPerElement;
    int32_t arraySize;
};

// Built-in uniform slots.
enum BuiltinUniform : int {
    kU_Matrices, kU_BaseTexture, kU_LightingEnabled, kU_VSFogEnabled, kU_FogStart, kU_RcpFogRange,
    kU_PSFogEnabled, kU_FogColour, kU_AlphaTestEnabled, kU_AlphaRefValue, kU_LightAmbient,
    kU_DirLightDir, kU_DirLightColour, kU_PointLightPosRange, kU_PointLightColour, kU_Count,
};

// Standard attribute slots.
enum StandardAttrib : int { kA_Position, kA_Normal, kA_TexCoord, kA_Colour, kA_Count };

struct ShaderProgram {
    uint32_t vertexShader;     // 0xFFFFFFFF after deletion
    uint32_t fragmentShader;
    uint32_t program;
    char* vertexSource;
    char* fragmentSource;
    ShaderSampler* samplers;
    int32_t samplerCount;
    int32_t attribLocation[kA_Count];
    int32_t* attribListLocation;   // the attribute list of a game shader that names its inputs
    int32_t* attribListUsage;
    int32_t* attribListUsageIndex;
    int32_t attribListCount;
    int32_t uniformLocation[kU_Count];
    ShaderUniform* uniforms;
    int32_t uniformCount;
    uint32_t matricesUploaded;   // the matrix version its bw_Matrices holds (built-in programs)
};

int Shader_CreateProgram(const char* vertexSource, const char* fragmentSource, char** error, int* fragmentFailed,
                         int attribCount, const char* const* attribNames);
ShaderProgram* Shader_GetProgram(int id);
int Shader_ProgramCount();
void Shader_LinkAll();
void Shader_DeleteGLObjects();
void Shader_FreeAll();
void Shader_SetPending(int id);
void Shader_ApplyPending();
bool Shader_ChangePending();
int Shader_CurrentId();     // the game shader in use, -1 none
int Shader_PendingId();

uint32_t CompileShader(uint32_t kind, const char* source, char** error);
int LinkShaderProgram(ShaderProgram* p, char** error, int* fragmentFailed, int attribCount,
                      const char* const* attribNames);
void Shader_FindSamplers(ShaderProgram* p);
void Shader_BindAttributes(ShaderProgram* p, int count, const char* const* names);

void Shader_UniformFloats(int location, int components, int count, const float* data);
void Shader_UniformInts(int location, int components, int count, const int* data);
void Shader_UniformMatrices(int location, int size, int count, const float* data);

// Makes this GL program current in the driver unless it already is (0: none). Every program
// change of the back end goes through here, so uniform uploads know their target.
void Shader_UseGL(uint32_t program);
uint32_t Shader_CurrentGL();
void Shader_ForgetGLCurrent();   // the driver's current program is unknown (new context)

// The built-in programs: 4 textured, 4 textured with normals, 16 lit, 4 untextured.
enum DefaultShaderSet : int { kSetTextured, kSetTexturedNormals, kSetLit, kSetUntextured };
void Graphics_CreateDefaultShaders();
void Graphics_ResetDefaultShaderIds();
int Graphics_DefaultShaderId(int set, int entry);
// The assembled sources of one built-in program (for tests and diagnostics); the caller frees
// both with delete[].
void Graphics_DefaultShaderSources(int set, int entry, char** vertex, char** fragment);
