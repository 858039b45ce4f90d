// The game's own shaders: one record per shader of the game file, compiled through the shader
// manager; the selected and current game shader; the built-in uniforms (matrices, lights) a game
// shader reads; and the typed uniform setters the shader built-ins use.
#pragma once

#include <cstdint>

struct CShader {
    int32_t index;
    const char* name;
    int32_t type;                  // bit 31 cleared
    const char* texts[8];          // texts 3 and 4 are the GLSL vertex and fragment sources
    const uint8_t* blobs[6];       // kept, not used here
    uint32_t blobSizes[4];
    char* error;                   // compile or link log, a fixed text, or null while fine
    int fragmentFailed;
    int32_t attribCount;
    const char** attribNames;      // owned array; the texts live in the game file
    int32_t programId;             // shader manager id, -1 when not compiled
    int32_t baseTextureStage;      // stage of bw_BaseTexture, -1 without one
    int32_t builtinHandles[6];     // bw_Matrices, bw_Lights_Direction, bw_Lights_PosRange,
                                   // bw_Lights_Colour, bw_AmbientColour, bw_LightingEnabled
};

enum ShaderBuiltinHandle : int {
    kSH_Matrices, kSH_LightsDirection, kSH_LightsPosRange, kSH_LightsColour, kSH_Ambient, kSH_LightingEnabled,
};

int Shader_Count();
CShader* Shader_Get(int index);
bool Shader_Exists(int index);
int Shader_FindByName(const char* name);

// Appends a record (fields as read from the file; the attribute-name array is copied).
CShader* Shader_Add(const char* name, int32_t type, const char* const texts[8], const uint8_t* const blobs[6],
                    const uint32_t blobSizes[4], int32_t attribCount, const char* const* attribNames);
// Compiles the record: 1 compiled, 0 failed (without a device nothing is compiled).
int Shader_Load(CShader* shader);
// Compiles a freshly added record and, when it failed without a log, marks it "Invalid shader".
void Shader_LoadOrMarkInvalid(CShader* shader);
// Frees every record and the selection (the programs stay with the shader manager).
void Shader_FreeTable();

// Selection.
CShader* Shader_Selected();
CShader* Shader_Current();
bool Shader_ApplyIsPending();
void Shader_SetSelected(CShader* shader);
void Shader_ApplyCurrent();
void Shader_Select(CShader* shader);
// shader_set with an index already checked (-1 = none) and shader_reset.
void Shader_SetByIndex(int index);
void Shader_Reset();
// Applies a pending selection after flushing (what every uniform built-in does first).
void Shader_FlushAndApply();

int Shader_GetUniformHandle(CShader* shader, const char* name);
int Shader_GetSamplerStage(CShader* shader, const char* name);

int Shader_SetUniformI(int handle, int count, const int* values);
int Shader_SetUniformF(int handle, int count, const float* values);
int Shader_SetUniformB(int handle, int count, const int* values);
int Shader_SetUniformIArray(int handle, int count, const int* values);
int Shader_SetUniformFArray(int handle, int count, const float* values);
int Shader_SetUniformMatrix(int handle, int count, const float* values);

void Shader_RegisterFunctions();
