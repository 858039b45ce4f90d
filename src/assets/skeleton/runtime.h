// The skeletal-animation layer skeleton sprites play through: a texture atlas (pages and
// regions, stored upright or turned), skeleton data read from the editor's JSON (bones with
// their inheritance modes, slots with blend modes, skins, IK, transform and path constraints,
// region, mesh, linked-mesh, bounding-box, path, point and clipping attachments, weighted or
// not, event kinds, animations keying every bone, slot, constraint, deform and draw-order
// value with linear, stepped or curved keys), a posed skeleton with y-down world transforms
// and flips computed along its update order, an animation state of looping tracks with
// cross-fades, and the bounds of the visible bounding boxes. Records are plain: the data own
// their attachments and keys, a skeleton only points at them.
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
    uint64_t serial = 0;    // of the texture the page was given: a slot freed and reused shows another
};

struct SkAtlasRegion {
    std::string name;
    SkAtlasPage* page = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    float offsetX = 0, offsetY = 0;
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t degrees = 0;   // stored turned counter-clockwise by 0, 90, 180 or 270; width and height upright
};

// The page coordinates of a point of a region's upright image, s rightward and t downward (0..1).
void SkRegion_PageUV(const SkAtlasRegion& r, float s, float t, float* u, float* v);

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

enum SkAttachmentKind : int32_t {
    kSkRegion = 0,
    kSkBoundingBox = 1,
    kSkMesh = 2,
    kSkPath = 3,
    kSkPoint = 4,
    kSkClipping = 5,
};

struct SkAttachment {
    SkAttachmentKind kind = kSkRegion;
    std::string name;
    // region; point (x, y, rotation)
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    const SkAtlasRegion* region = nullptr;   // region and mesh
    float offset[8] = {};   // corners BL, UL, UR, BR in the bone's space
    float uvs[8] = {};      // their page coordinates
    // Vertex attachments (mesh, bounding box, path, clipping). Unweighted: x, y per vertex in
    // the slot's bone space, `bones` empty. Weighted: `bones` holds per vertex the count of its
    // bones and then their indices; `vertices` holds x, y, weight per (vertex, bone).
    std::vector<int32_t> bones;
    std::vector<float> vertices;
    int32_t worldLength = 0;   // 2 per vertex
    // The attachment whose deform keys this one follows: a linked mesh's source, else itself.
    const SkAttachment* deformSource = nullptr;
    std::vector<float> meshUVs;        // page u, v per vertex
    std::vector<uint16_t> triangles;
    // path
    std::vector<float> lengths;   // setup length from the start to the end of each curve; any more unread
    bool closed = false, constantSpeed = true;
    // clipping: the slot where clipping stops (-1: the end of the draw order)
    int32_t endSlot = -1;
};

// Floats of deform offsets an attachment takes: 2 per vertex, or per (vertex, bone) weighted.
inline size_t SkAttachment_DeformLength(const SkAttachment& a)
{
    return a.bones.empty() ? a.vertices.size() : a.vertices.size() / 3 * 2;
}
inline const SkAttachment* SkAttachment_DeformSource(const SkAttachment* a)
{
    return a->deformSource ? a->deformSource : a;
}

// Corner offsets and page coordinates of a region attachment from its position, scale,
// rotation, size and region.
void SkRegion_UpdateOffset(SkAttachment* region);

// How a bone takes its parent's transform.
enum SkTransformMode : uint8_t {
    kSkNormal,
    kSkOnlyTranslation,
    kSkNoRotationOrReflection,
    kSkNoScale,
    kSkNoScaleOrReflection,
};

struct SkBoneData {
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    SkTransformMode mode = kSkNormal;
    bool skinRequired = false;   // active only while the skin lists it
};

enum SkBlend : uint8_t { kSkBlendNormal, kSkBlendAdditive, kSkBlendMultiply, kSkBlendScreen };

struct SkSlotData {
    std::string name;
    int32_t bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachmentName;   // setup attachment; empty for none
    SkBlend blend = kSkBlendNormal;
};

// Constraints. `order` places them in one sequence across the three kinds; `skinRequired`
// ones act only while the skin lists them.
struct SkIkData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;   // one, or a parent and its direct child
    int32_t target = 0;
    float mix = 1, softness = 0;
    int32_t bend = 1;
    bool compress = false, stretch = false, uniform = false;
};

struct SkTransformData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;
    int32_t target = 0;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    bool local = false, relative = false;
};

enum SkPositionMode : uint8_t { kSkPositionFixed, kSkPositionPercent };
enum SkSpacingMode : uint8_t { kSkSpacingLength, kSkSpacingFixed, kSkSpacingPercent };
enum SkRotateMode : uint8_t { kSkRotateTangent, kSkRotateChain, kSkRotateChainScale };

struct SkPathData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;   // in the order they lie along the path
    int32_t targetSlot = 0;       // the path attachment that slot shows
    SkPositionMode positionMode = kSkPositionPercent;
    SkSpacingMode spacingMode = kSkSpacingLength;
    SkRotateMode rotateMode = kSkRotateTangent;
    float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

struct SkSkinEntry {
    int32_t slot;
    SkAttachment* attachment;
};

struct SkSkin {
    std::string name;
    std::vector<SkSkinEntry> entries;   // owned attachments
    // The skin-only bones and constraints this skin makes active.
    std::vector<int32_t> bones, ik, transforms, paths;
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

enum SkTimelineKind : int32_t {
    kSkRotate,
    kSkTranslate,
    kSkScale,
    kSkShear,
    kSkAttachment,
    kSkColour,
    kSkEvents,
    kSkIkKeys,
    kSkTransformKeys,
    kSkPathPosition,
    kSkPathSpacing,
    kSkPathMix,
    kSkDeform,
    kSkDrawOrder,
};

// A key's curve toward the next key: linear, stepped, or the start of its samples.
constexpr int32_t kSkLinear = -1, kSkStepped = -2;
// A curved key is sampled at this many points between its ends (x, y each).
constexpr int32_t kSkCurveSamples = 9;

// Keys of one timeline: per key its time, `stride` values and its curve; attachment keys
// carry a name (empty: none), draw-order keys the slot index drawn at each place (one -1: the
// setup order), event keys their event.
struct SkTimeline {
    SkTimelineKind kind;
    int32_t target = 0;   // bone, slot or constraint index
    int32_t stride = 0;
    const SkAttachment* attachment = nullptr;   // deform: the attachment keyed
    std::vector<float> times;
    std::vector<float> values;
    std::vector<int32_t> curves;
    std::vector<float> samples;   // kSkCurveSamples x, y pairs per curved key
    std::vector<std::string> names;
    std::vector<int32_t> orders;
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
    std::vector<SkIkData> ik;
    std::vector<SkTransformData> transforms;
    std::vector<SkPathData> paths;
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

// A bone's applied values: the local ones (not copied until asked for), set, or out of date
// after a constraint rewrote the world transform directly.
enum SkApplied : uint8_t { kSkAppliedLocal, kSkAppliedSet, kSkAppliedStale };

struct SkBone {
    const SkBoneData* data;
    SkBone* parent;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;   // local, as animated
    // Applied: the local values that give the world transform now (constraints change them);
    // current only after SkBone_Applied.
    float ax, ay, appliedRotation, ascaleX, ascaleY, ashearX, ashearY;
    float a, b, c, d, worldX, worldY;
    float worldSignX, worldSignY;
    bool active;         // a skin-only bone outside the skin is not posed, and its slots not drawn
    bool sorted;         // building the update order
    SkApplied applied;   // where the applied values stand
};

struct SkSlot {
    const SkSlotData* data;
    SkBone* bone;
    float r, g, b, a;
    const SkAttachment* attachment;
    std::vector<float> deform;   // offsets of the attachment's vertices; empty: none
};

// Constraints as posed: their data and the values timelines key.
struct SkIk {
    const SkIkData* data;
    float mix, softness;
    int32_t bend;
    bool compress, stretch;
    bool active;
};

struct SkTransform {
    const SkTransformData* data;
    float rotateMix, translateMix, scaleMix, shearMix;
    bool active;
};

struct SkPath {
    const SkPathData* data;
    float position, spacing, rotateMix, translateMix;
    bool active;
    // Working space, kept between frames.
    std::vector<float> spaces, positions, world, curves, segments;
};

enum SkUpdateKind : uint8_t { kSkUpdateBone, kSkUpdateIk, kSkUpdateTransform, kSkUpdatePath };
struct SkUpdate {
    SkUpdateKind kind;
    int32_t index;
};

struct SkSkeleton {
    const SkData* data;
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots;
    std::vector<SkSlot*> drawOrder;
    std::vector<SkIk> ik;
    std::vector<SkTransform> transforms;
    std::vector<SkPath> paths;
    // Bones and constraints in the order a pose computes them, and the bones constraints move;
    // rebuilt when the skin changes.
    std::vector<SkUpdate> updateOrder;
    std::vector<int32_t> constrained;
    const SkSkin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    bool flipX = false, flipY = false;
    float x = 0, y = 0;
    SkBone* Root() { return bones.empty() ? nullptr : &bones[0]; }
    // The skeleton-level flip: -1 or 1 per axis, y already turned downward.
    float FlipX() const { return flipX ? -1.0f : 1.0f; }
    float FlipY() const { return flipY ? 1.0f : -1.0f; }
};

SkSkeleton* SkSkeleton_Create(const SkData* data);
// Bones and constraints back to their setup values.
void SkSkeleton_SetBonesToSetupPose(SkSkeleton* s);
void SkSkeleton_SetSlotsToSetupPose(SkSkeleton* s);
// Null removes the skin; a name no skin has changes nothing.
void SkSkeleton_SetSkinByName(SkSkeleton* s, const char* name);
// The attachment of that name for the slot: the current skin first, then the default skin.
const SkAttachment* SkSkeleton_GetAttachment(const SkSkeleton* s, int32_t slot, const std::string& name);
// World transforms of every active bone, y growing downward, constraints applied in order.
void SkSkeleton_UpdateWorldTransform(SkSkeleton* s);
// Rebuilds the update order and which bones and constraints are active (after a skin change).
void SkSkeleton_UpdateCache(SkSkeleton* s);
// Shows an attachment in a slot; deform offsets go unless the new one follows the same keys.
void SkSlot_SetAttachment(SkSlot* slot, const SkAttachment* attachment);
SkBone* SkSkeleton_FindBone(SkSkeleton* s, const std::string& name);
int32_t SkSkeleton_FindSlotIndex(const SkSkeleton* s, const std::string& name);

// World positions: a region's four corners (BL, UL, UR, BR as x, y pairs); a vertex
// attachment's vertices (worldLength floats) shown in the slot, weights and deform applied.
void SkRegion_WorldVertices(const SkAttachment& region, const SkBone& bone, float out[8]);
void SkVertices_World(const SkAttachment& attachment, const SkSlot& slot, const SkSkeleton& s, float* out);

// ---- bone transforms (bone.cpp) and constraints (ik.cpp, transform_constraint.cpp, path_constraint.cpp) ----

// Sets the applied values and the world transform from them; the second form from the local
// values.
void SkBone_UpdateWorld(const SkSkeleton& s, SkBone* b, float x, float y, float rotation, float scaleX,
                        float scaleY, float shearX, float shearY);
void SkBone_UpdateWorldFromLocal(const SkSkeleton& s, SkBone* b);
// The matrix a bone's rotation is measured against (its parent's world, or less for the modes
// that drop some of it) and the angle its mode takes away from the rotation.
void SkBone_RotationFrame(const SkSkeleton& s, const SkBone& b, float m[4], float* theta);
// Makes the applied values current: the local ones, or those recovered from the world
// transform a constraint rewrote.
void SkBone_Applied(const SkSkeleton& s, SkBone* b);
void SkIk_Apply(SkSkeleton* s, const SkIk& ik);
void SkTransform_Apply(SkSkeleton* s, const SkTransform& t);
void SkPath_Apply(SkSkeleton* s, SkPath* p);
float SkWrap180(float degrees);

float SkBone_WorldRotationX(const SkBone& b);
float SkBone_WorldRotationY(const SkBone& b);
float SkBone_WorldScaleX(const SkBone& b);
float SkBone_WorldScaleY(const SkBone& b);

// ---- animation ----

// Applies the animation between two times (wrapped into the duration when looping) at a mix
// weight: over what stands (a timeline before its first key leaves its value as it is) or,
// with `overSetup`, over the setup values of what it keys. The events keyed in
// (lastTime, time] (past the loop's end and from its start when time wrapped below lastTime)
// are appended to `events` when given. With `frame`, the seconds a frame lasts (0: none),
// each time reaches the keys and events a small fraction of a frame after it too, so a key
// on a frame shows on that frame whatever the rounding of the two times.
void SkAnimation_Apply(const SkAnimation& a, SkSkeleton* s, float lastTime, float time, bool loop, float alpha,
                       bool overSetup, float frame, std::vector<const SkEvent*>* events);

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
    float mixTime = 0, mixDuration = 0;   // mixTime within [0, mixDuration] while fading
};

constexpr int32_t kSkEventKeyed = 3;   // the listener's kind for an event keyed in an animation

struct SkState;
using SkListener = void (*)(SkState* state, int32_t track, int32_t kind, const SkEvent* event);

struct SkState {
    SkStateData* data;
    std::vector<SkTrackEntry*> tracks;
    SkListener listener = nullptr;
    void* owner = nullptr;
    // The animations the last apply played: what they key returns to setup once they stop;
    // and the list of those playing now, built at each apply.
    std::vector<const SkAnimation*> played, playing;
    float frame = 0;   // seconds a frame lasts at the last update's frame rate; 0 without one
    ~SkState();
};

SkTrackEntry* SkState_SetAnimation(SkState* s, int32_t track, const SkAnimation* animation, bool loop);
void SkState_ClearTrack(SkState* s, int32_t track);
// Advances every track by delta seconds; a looping track's time stays within its loop and,
// with a frame rate (frames a second), on the animation's frames it lands on. A negative
// delta is a step back, which fires no event; a cross-fade's time stays within its duration.
void SkState_Update(SkState* s, float delta, int32_t frameRate);
// Applies every track over the setup values of what the animations playing now or at the last
// apply key; the listener hears the keyed events after the walk over the tracks.
void SkState_Apply(SkState* s, SkSkeleton* skeleton);
// The fraction of the change from key `key` to the next at fraction p of the time between.
float SkTimeline_Curve(const SkTimeline& t, int32_t key, float p);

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
