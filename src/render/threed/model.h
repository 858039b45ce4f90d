// 3D models: stored lists of 3D drawing commands (primitive begin and end, eight vertex kinds,
// six shapes) kept in a table by id, drawn by replaying them once per texture into a recorded
// batch that later draws reuse, and saved to and loaded from a text form in files and buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/threed/graphics_recorder.h"

// One command: its kind and ten values, each a float or, for the colour, closed and steps
// fields of some kinds, an integer.
struct C3DModelCommand {
    int32_t kind;
    uint32_t value[10];
};

enum ModelCommandKind : int32_t {
    kModelBegin = 0, kModelEnd = 1, kModelVertex = 2, kModelVertexColour = 3, kModelVertexTexture = 4,
    kModelVertexTextureColour = 5, kModelVertexNormal = 6, kModelVertexNormalColour = 7,
    kModelVertexNormalTexture = 8, kModelVertexNormalTextureColour = 9, kModelBlock = 10, kModelCylinder = 11,
    kModelCone = 12, kModelEllipsoid = 13, kModelWall = 14, kModelFloor = 15,
};

// True when value i (0-based) of a command of that kind holds an integer.
bool ModelCommand_IsInteger(int32_t kind, int i);

// A recorded batch of a model and what it was recorded with.
struct ModelBatch {
    RecordedBatch batch;
    ModelBatch* next;
    ModelBatch* prev;
    int64_t textureRef;       // the texture value the model was drawn with
    int textureSlot;          // the slot it named then, -1 for none
    uint64_t textureSerial;   // the platform texture that slot held then, 0 for none
};

struct C3DModel {
    int32_t count;
    int32_t capacity;
    C3DModelCommand** commands;
    ModelBatch* first;        // one recorded batch per texture reference drawn with
    ModelBatch* last;
    int32_t batchCount;

    void Clear();
    // Appends a command; values beyond those given are 0. Integer fields are the floats given
    // for them truncated.
    void Add(int32_t kind, const float* values, int n);
    // Appends a command of ten ready words (float bits or integers).
    void AddWords(int32_t kind, const uint32_t words[10]);
    bool Load(const char* path);
    bool LoadFromBuffer(int32_t buffer);
    // Reads the text form from bytes (no terminator needed); false for a wrong first line.
    bool LoadText(const uint8_t* text, size_t length);
    bool Save(const char* path) const;
    bool SaveToBuffer(int32_t buffer) const;
    void Draw(float x, float y, float z, int64_t texture);
};

int32_t GR_Model_Create();
// The model with that id, or null for an id no model has.
C3DModel* GR_Model_Get(int32_t id);
void GR_Model_Destroy(int32_t id);
void GR_Model_Clear(int32_t id);
bool GR_Model_Load(int32_t id, const char* path);
bool GR_Model_LoadBuffer(int32_t id, int32_t buffer);
bool GR_Model_Save(int32_t id, const char* path);
bool GR_Model_SaveBuffer(int32_t id, int32_t buffer);
void GR_Model_Draw(int32_t id, float x, float y, float z, int64_t texture);
// Appends a command of that kind: ten words, float bits or the integer fields.
void GR_Model_AddCommand(int32_t id, int32_t kind, const uint32_t words[10]);
// Frees every model and the table (end of the run).
void GR_Model_FreeAll();
