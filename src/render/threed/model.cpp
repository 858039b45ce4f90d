// The model table, model commands and drawing through recorded batches.
#include "render/threed/model.h"

#include "core/memory/memory.h"
#include "render/threed/d3d_primitives.h"
#include "render/threed/graphics_recorder.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "vm/calls/arg_getters.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Keeps models as lists of drawing commands and draws them from recordings. The first draw with a
// given texture value replays the commands through the 3D primitives while a recorder diverts the
// vertices into a new batch; later draws reuse that batch as long as the texture value still leads
// to the same texture. Each model owns its commands and its linked list of batches. Callers hold
// only ids, and the GR_Model functions look the model up by id, most of them doing nothing when
// there is none.
std::vector<C3DModel*> s_models;   // index = id; null for a destroyed model

// The words are untyped 32-bit values; copying the bytes gives the float back without converting
// its bits as a number.
float F(const C3DModelCommand& c, int i)
{
    float f;
    std::memcpy(&f, &c.value[i], sizeof f);
    return f;
}
int32_t I(const C3DModelCommand& c, int i) { return int32_t(c.value[i]); }

// The slot a texture value names now and the serial of the platform texture there.
void TextureNow(int64_t texture, int* slot, uint64_t* serial)
{
    *slot = -1;
    *serial = 0;
    const TexturePageEntry* entry = nullptr;
    int s = -1;
    // Every way of failing leaves slot -1 and serial 0, so no texture, an unresolvable value and
    // an empty slot all compare equal in Draw.
    if (texture == -1 || !TextureValue_Resolve(texture, &s, &entry)) return;
    const CTexture* t = GR_Texture_Get(s);
    if (!t || !t->texture) return;
    *slot = s;
    *serial = t->texture->serial;
}

void Replay(const C3DModelCommand& c, int64_t t)
{
    switch (c.kind) {
    case kModelBegin: {
        const float k = F(c, 0);
        // The range is tested before rounding because a huge value would not fit an int. NaN fails
        // both comparisons and so becomes kind 0 too; 3.6 becomes 4.
        GR_D3D_PrimitiveBegin(k > -1e9f && k < 1e9f ? int(std::lround(k)) : 0, t);
        break;
    }
    case kModelEnd: GR_D3D_PrimitiveEnd(); break;
    case kModelVertex: GR_D3D_Vertex(F(c, 0), F(c, 1), F(c, 2)); break;
    case kModelVertexColour: GR_D3D_VertexColour(F(c, 0), F(c, 1), F(c, 2), uint32_t(I(c, 3)), F(c, 4)); break;
    case kModelVertexTexture: GR_D3D_VertexTexture(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4)); break;
    case kModelVertexTextureColour:
        GR_D3D_VertexTextureColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), uint32_t(I(c, 5)), F(c, 6));
        break;
    case kModelVertexNormal: GR_D3D_VertexNormal(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5)); break;
    case kModelVertexNormalColour:
        GR_D3D_VertexNormalColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), uint32_t(I(c, 6)), F(c, 7));
        break;
    case kModelVertexNormalTexture:
        GR_D3D_VertexNormalTexture(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7));
        break;
    case kModelVertexNormalTextureColour:
        GR_D3D_VertexNormalTextureColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7),
                                         uint32_t(I(c, 8)), F(c, 9));
        break;
    case kModelBlock: GR_D3D_DrawBlock(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), t, F(c, 6), F(c, 7)); break;
    case kModelCylinder:
        GR_D3D_DrawCylinder(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), t, F(c, 6), F(c, 7), I(c, 8) != 0, I(c, 9));
        break;
    case kModelCone:
        GR_D3D_DrawCone(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), t, F(c, 6), F(c, 7), I(c, 8) != 0, I(c, 9));
        break;
    case kModelEllipsoid:
        GR_D3D_DrawEllipsoid(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), t, F(c, 6), F(c, 7), I(c, 8));
        break;
    case kModelWall: GR_D3D_DrawWall(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), t, F(c, 6), F(c, 7)); break;
    case kModelFloor: GR_D3D_DrawFloor(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), t, F(c, 6), F(c, 7)); break;
    default: break;
    }
}

// Kinds whose vertices take the draw colour.
bool TakesDrawColour(int32_t kind) { return kind == 2 || kind == 4 || kind == 6 || kind == 8 || (kind >= 10 && kind <= 15); }

void RecordInto(void* target, int kind, int count, const ModelVertex* vertices)
{
    // The cast is valid only because Draw installs this function together with the address of a
    // RecordedBatch.
    GraphicsRecorder_Record(static_cast<RecordedBatch*>(target), kind, count, vertices);
}

// Takes the batch out of the list, moving the model's first or last pointer when it stood at an
// end. The recording is freed before the delete because its lists are raw pointers that the delete
// would not release. b must not be used afterwards.
void Unlink(C3DModel& m, ModelBatch* b)
{
    (b->prev ? b->prev->next : m.first) = b->next;
    (b->next ? b->next->prev : m.last) = b->prev;
    m.batchCount--;
    GraphicsRecorder_Free(&b->batch);
    delete b;
}

}  // namespace

bool ModelCommand_IsInteger(int32_t kind, int i)
{
    switch (kind) {
    case kModelVertexColour: return i == 3;
    case kModelVertexTextureColour: return i == 5;
    case kModelVertexNormalColour: return i == 6;
    case kModelVertexNormalTextureColour: return i == 8;
    case kModelCylinder:
    case kModelCone: return i == 8 || i == 9;
    case kModelEllipsoid: return i == 8;
    default: return false;
    }
}

void C3DModel::Clear()
{
    // Each command is its own allocation, so they go one by one before the array that points to
    // them. The model itself stays usable and empty.
    for (int32_t i = 0; i < count; i++) MemoryManager::Free(commands[i]);
    MemoryManager::Free(commands);
    commands = nullptr;
    count = capacity = 0;
    while (first) Unlink(*this, first);
}

void C3DModel::Add(int32_t kind, const float* values, int n)
{
    // Values not supplied stay zero, and any past the tenth are ignored.
    uint32_t words[10] = {};
    for (int i = 0; i < n && i < 10; i++) {
        // Integer values arrive as floats and are truncated, so 24.9 steps are stored as 24; the
        // rest keep their exact bits.
        if (ModelCommand_IsInteger(kind, i)) words[i] = uint32_t(TruncToInt32(values[i]));
        else std::memcpy(&words[i], &values[i], sizeof(float));
    }
    AddWords(kind, words);
}

void C3DModel::AddWords(int32_t kind, const uint32_t words[10])
{
    if (count >= capacity) {
        // Room for 32 pointers at first, then doubled: 32, 64, 128.
        const int32_t grown = count > 0 ? count * 2 : 32;
        commands = static_cast<C3DModelCommand**>(
            MemoryManager::ReallocOrEnd(commands, sizeof(C3DModelCommand*) * size_t(grown), __FILE__, __LINE__));
        capacity = grown;
    }
    auto* c = static_cast<C3DModelCommand*>(MemoryManager::AllocOrEnd(sizeof(C3DModelCommand), __FILE__, __LINE__, false));
    c->kind = kind;
    std::memcpy(c->value, words, sizeof c->value);
    commands[count++] = c;
}

void C3DModel::Draw(float x, float y, float z, int64_t texture)
{
    int slot = -1;
    uint64_t serial = 0;
    TextureNow(texture, &slot, &serial);
    // Bit 0 is cleared because a batch colour with that bit set means the batch is never
    // recoloured.
    const uint32_t drawColour = GR_GetDrawColour() & ~1u;
    for (ModelBatch* b = first; b; b = b->next) {
        // Batches are told apart by the texture value as passed in, so drawing one model with two
        // textures keeps two recordings.
        if (b->textureRef != texture) continue;
        // Valid only while the reference names the slot still holding the recorded texture.
        if (b->textureSlot == slot && b->textureSerial == serial) {
            // A colour of 1 marks a recording in which no command took the draw colour. Otherwise
            // a changed draw colour is patched into the recorded vertices rather than replaying
            // the commands.
            if (b->batch.colour != 1u && b->batch.colour != drawColour) GraphicsRecorder_SetColour(&b->batch, drawColour);
            Graphics_DrawStaticBuffer(&b->batch, x, y, z);
            return;
        }
        // The texture behind the value has changed, so the recording is dropped and made anew
        // below. The loop has to stop here, since b is deleted.
        Unlink(*this, b);
        break;
    }
    auto* b = new ModelBatch{};
    b->batch.colour = drawColour;
    b->batch.texture = slot >= 0 ? GR_Texture_GetPlatformTexture(slot) : nullptr;
    b->textureRef = texture;
    b->textureSlot = slot;
    b->textureSerial = serial;
    // The new batch joins the end of the list before recording, so the model already owns it.
    b->prev = last;
    (last ? last->next : first) = b;
    last = b;
    batchCount++;
    // From here until the recorder is removed, submitted primitives go into this batch and not to
    // the screen. The removal must come before anything else is drawn, or that would be recorded
    // too.
    GR_D3D_SetRecorder(RecordInto, &b->batch);
    bool plain = false;
    for (int32_t i = 0; i < count; i++) {
        Replay(*commands[i], texture);
        plain = plain || TakesDrawColour(commands[i]->kind);
    }
    GR_D3D_SetRecorder(nullptr, nullptr);
    // Set only after the replay, when it is known that no command depended on the draw colour.
    if (!plain) b->batch.colour = 1;
    Graphics_DrawStaticBuffer(&b->batch, x, y, z);
}

int32_t GR_Model_Create()
{
    // The lowest free id is used again, so the id of a destroyed model can later name a new one.
    size_t id = 0;
    while (id < s_models.size() && s_models[id]) id++;
    if (id == s_models.size()) {
        // The table's storage is enlarged by 16 places at a time.
        if (s_models.size() == s_models.capacity()) s_models.reserve(s_models.capacity() + 16);
        s_models.push_back(nullptr);
    }
    s_models[id] = new C3DModel{};
    return int32_t(id);
}

C3DModel* GR_Model_Get(int32_t id)
{
    // Negative ids are rejected before the cast to size_t, which would turn them into huge
    // indices. Ids of destroyed models give null as well.
    return id >= 0 && size_t(id) < s_models.size() ? s_models[size_t(id)] : nullptr;
}

void GR_Model_Destroy(int32_t id)
{
    C3DModel* m = GR_Model_Get(id);
    if (!m) return;
    m->Clear();
    delete m;
    // The entry is emptied rather than erased, so the other models keep their ids.
    s_models[size_t(id)] = nullptr;
}

void GR_Model_Clear(int32_t id)
{
    if (C3DModel* m = GR_Model_Get(id)) m->Clear();
}

bool GR_Model_Load(int32_t id, const char* path)
{
    C3DModel* m = GR_Model_Get(id);
    return m && m->Load(path);
}

bool GR_Model_LoadBuffer(int32_t id, int32_t buffer)
{
    C3DModel* m = GR_Model_Get(id);
    return m && m->LoadFromBuffer(buffer);
}

bool GR_Model_Save(int32_t id, const char* path)
{
    C3DModel* m = GR_Model_Get(id);
    return m && m->Save(path);
}

bool GR_Model_SaveBuffer(int32_t id, int32_t buffer)
{
    C3DModel* m = GR_Model_Get(id);
    return m && m->SaveToBuffer(buffer);
}

void GR_Model_Draw(int32_t id, float x, float y, float z, int64_t texture)
{
    if (C3DModel* m = GR_Model_Get(id)) m->Draw(x, y, z, texture);
}

void GR_Model_AddCommand(int32_t id, int32_t kind, const uint32_t words[10])
{
    if (C3DModel* m = GR_Model_Get(id)) m->AddWords(kind, words);
}

void GR_Model_FreeAll()
{
    for (size_t id = 0; id < s_models.size(); id++) GR_Model_Destroy(int32_t(id));
    // Swapping with an empty vector also releases the table's storage, and the next model created
    // gets id 0.
    std::vector<C3DModel*>().swap(s_models);
}
