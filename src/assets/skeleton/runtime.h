// The skeletal-animation layer skeleton sprites play through: a texture atlas (pages and
// regions), skeleton data read from the editor's JSON (bones, slots, skins with region, mesh
// and bounding-box attachments, event kinds, animations keying bone rotation, translation and
// scale, slot attachments and colours, and events, linear or stepped), a posed skeleton with
// y-down world transforms and flips, an animation state of looping tracks with cross-fades,
// and the bounds of the visible bounding boxes. No constraints, weighted meshes or curves:
// such parts of a file are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- atlas ----

struct SkAtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t texture = -1;   // texture slot; -1 none
};

struct SkAtlasRegion {
    std::string name;
    SkAtlasPage* page = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    float offsetX = 0, offsetY = 0;
    int32_t originalWidth = 0, originalHeight = 0;
    bool rotate = false;
};

struct SkAtlas {
    std::vector<SkAtlasPage*> pages;
    std::vector<SkAtlasRegion*> regions;
    ~SkAtlas();
    const SkAtlasRegion* Find(const std::string& name) const;
};

// Page textures: made when a page is read and freed when the atlas is released.
struct SkTextureHooks {
    void (*create)(SkAtlasPage* page);
    void (*dispose)(SkAtlasPage* page);
};
extern SkTextureHooks g_SkTextureHooks;

// The atlas of a text; null with `error` set for text that is not an atlas.
SkAtlas* SkAtlas_Read(const char* text, size_t length, std::string* error);
// Releases the atlas; page textures go through the hook only when `disposeTextures` is set.
void SkAtlas_Release(SkAtlas* atlas, bool disposeTextures);

// ---- skeleton data ----

enum SkAttachmentKind : int32_t { kSkRegion = 0, kSkBoundingBox = 1, kSkMesh = 2 };

struct SkAttachment {
    SkAttachmentKind kind = kSkRegion;
    std::string name;
    // region
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    const SkAtlasRegion* region = nullptr;
    float offset[8] = {};   // corners BL, UL, UR, BR in the bone's space
    float uvs[8] = {};
    // mesh and bounding box: x, y per vertex in the bone's space
    std::vector<float> vertices;
    std::vector<float> meshUVs;        // u, v per vertex
    std::vector<uint16_t> triangles;
};

// Corner offsets of a region attachment from its position, scale, rotation and size.
void SkRegion_UpdateOffset(SkAttachment* region);

struct SkBoneData {
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SkSlotData {
    std::string name;
    int32_t bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachmentName;   // setup attachment; empty for none
};

struct SkSkinEntry {
    int32_t slot;
    SkAttachment* attachment;
};

struct SkSkin {
    std::string name;
    std::vector<SkSkinEntry> entries;   // owned attachments
    ~SkSkin();
    SkAttachment* Find(int32_t slot, const std::string& name) const;
};

struct SkEventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

struct SkEvent {
    const SkEventData* data;
    float time;
    int32_t intValue;
    float floatValue;
    std::string stringValue;
    bool hasString;
};

enum SkTimelineKind : int32_t { kSkRotate, kSkTranslate, kSkScale, kSkAttachment, kSkColour, kSkEvents };

// Keys of one timeline: per key its time, up to four values, whether it is stepped, and (for
// attachments) a name (empty: no attachment) or (for events) its event.
struct SkTimeline {
    SkTimelineKind kind;
    int32_t target = 0;   // bone or slot index
    std::vector<float> times;
    std::vector<float> values;   // 4 per key
    std::vector<uint8_t> stepped;
    std::vector<std::string> names;
    std::vector<SkEvent> events;
};

struct SkAnimation {
    std::string name;
    float duration = 0;
    std::vector<SkTimeline> timelines;
};

struct SkData {
    std::vector<SkBoneData> bones;
    std::vector<SkSlotData> slots;
    std::vector<SkSkin*> skins;
    SkSkin* defaultSkin = nullptr;
    std::vector<SkEventData*> events;
    std::vector<SkAnimation*> animations;
    ~SkData();
    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    SkAnimation* FindAnimation(const std::string& name) const;
    SkSkin* FindSkin(const std::string& name) const;
};

// Skeleton data from the editor's JSON, attachments finding their regions in the atlas; null
// with `error` set for a text that is not such data.
SkData* SkData_ReadJson(const char* text, size_t length, const SkAtlas* atlas, std::string* error);

// ---- posed skeleton ----

struct SkBone {
    const SkBoneData* data;
    SkBone* parent;
    float x, y, rotation, scaleX, scaleY;
    float appliedRotation;
    float a, b, c, d, worldX, worldY;
    float worldSignX, worldSignY;
};

struct SkSlot {
    const SkSlotData* data;
    SkBone* bone;
    float r, g, b, a;
    const SkAttachment* attachment;
};

struct SkSkeleton {
    const SkData* data;
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots;
    std::vector<SkSlot*> drawOrder;
    const SkSkin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    bool flipX = false, flipY = false;
    float x = 0, y = 0;
    SkBone* Root() { return bones.empty() ? nullptr : &bones[0]; }
};

SkSkeleton* SkSkeleton_Create(const SkData* data);
void SkSkeleton_SetBonesToSetupPose(SkSkeleton* s);
void SkSkeleton_SetSlotsToSetupPose(SkSkeleton* s);
// Null removes the skin; a name no skin has changes nothing.
void SkSkeleton_SetSkinByName(SkSkeleton* s, const char* name);
// The attachment of that name for the slot: the current skin first, then the default skin.
const SkAttachment* SkSkeleton_GetAttachment(const SkSkeleton* s, int32_t slot, const std::string& name);
// World transforms of every bone, y growing downward.
void SkSkeleton_UpdateWorldTransform(SkSkeleton* s);
SkBone* SkSkeleton_FindBone(SkSkeleton* s, const std::string& name);
int32_t SkSkeleton_FindSlotIndex(const SkSkeleton* s, const std::string& name);

// World positions: a region's four corners (BL, UL, UR, BR as x, y pairs), a mesh's or box's
// vertices (2 floats each).
void SkRegion_WorldVertices(const SkAttachment& region, const SkBone& bone, float out[8]);
void SkVertices_World(const SkAttachment& attachment, const SkBone& bone, float* out);

float SkBone_WorldRotationX(const SkBone& b);
float SkBone_WorldRotationY(const SkBone& b);
float SkBone_WorldScaleX(const SkBone& b);
float SkBone_WorldScaleY(const SkBone& b);

// ---- animation ----

// Applies the animation between two times (wrapped into the duration when looping) at a mix
// weight; the events keyed in (lastTime, time] are appended to `events` when given.
void SkAnimation_Apply(const SkAnimation& a, SkSkeleton* s, float lastTime, float time, bool loop, float alpha,
                       std::vector<const SkEvent*>* events);

struct SkMix {
    const SkAnimation* from;
    const SkAnimation* to;
    float duration;
};

struct SkStateData {
    const SkData* data;
    std::vector<SkMix> mixes;
    float GetMix(const SkAnimation* from, const SkAnimation* to) const;
    void SetMix(const SkAnimation* from, const SkAnimation* to, float duration);
};

struct SkTrackEntry {
    const SkAnimation* animation = nullptr;
    bool loop = true;
    float time = 0, lastTime = -1;
    SkTrackEntry* previous = nullptr;   // owned, while cross-fading from it
    float mixTime = 0, mixDuration = 0;
};

constexpr int32_t kSkEventKeyed = 3;   // the listener's kind for an event keyed in an animation

struct SkState;
using SkListener = void (*)(SkState* state, int32_t track, int32_t kind, const SkEvent* event);

struct SkState {
    SkStateData* data;
    std::vector<SkTrackEntry*> tracks;
    SkListener listener = nullptr;
    void* owner = nullptr;
    ~SkState();
};

SkTrackEntry* SkState_SetAnimation(SkState* s, int32_t track, const SkAnimation* animation, bool loop);
void SkState_ClearTrack(SkState* s, int32_t track);
void SkState_Update(SkState* s, float delta);
// Applies every track; the listener hears the keyed events after the walk over the tracks.
void SkState_Apply(SkState* s, SkSkeleton* skeleton);

// ---- bounds ----

struct SkPolygon {
    const SkAttachment* attachment;
    std::vector<float> points;   // x, y pairs
};

struct SkBounds {
    std::vector<SkPolygon> polygons;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Polygons of the visible bounding boxes and, with `extent`, their extent.
void SkBounds_Update(SkBounds* b, const SkSkeleton* s, bool extent);
// The first polygon holding the point (even-odd rule), or null.
const SkAttachment* SkBounds_ContainsPoint(const SkBounds& b, float x, float y);
// The first polygon with an edge crossing the segment, or null.
const SkAttachment* SkBounds_IntersectsSegment(const SkBounds& b, float x1, float y1, float x2, float y2);
bool SkPolygon_ContainsPoint(const SkPolygon& p, float x, float y);
bool SkPolygon_IntersectsSegment(const SkPolygon& p, float x1, float y1, float x2, float y2);
