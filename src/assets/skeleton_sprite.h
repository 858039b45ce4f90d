// Skeleton sprites: CSkeletonSprite holds a sprite's atlas and skeleton data (read from an
// atlas and JSON pair of files or from the game file), CSkeletonInstance one posed skeleton
// with its animation state and bounds. Frames of the game's speed map onto animation time;
// posing runs the instance's Animation Update event, keyed events run its Animation Event
// event with event_data set. The world's part (the current drawing instance, events, the
// frame rate) comes through g_SkeletonWorldLink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/skeleton/runtime.h"

class CInstance;
class CSprite;
class CSkeletonInstance;

struct SkeletonWorldLink {
    CInstance* (*drawingInstance)();                   // being drawn or tested; null outside
    CSkeletonInstance* (*stateOf)(CInstance* instance);   // its skeleton state, or null
    void (*performEvent)(CInstance* instance, int32_t subtype);   // an "other" event
    int32_t* eventData;                                // the event_data variable (-1: none)
    int32_t (*frameRate)();                            // frames of the game per second
};
extern SkeletonWorldLink g_SkeletonWorldLink;

constexpr int32_t kEventAnimationUpdate = 58;
constexpr int32_t kEventAnimationEvent = 59;

class CSkeletonSprite {
public:
    // From an atlas and JSON pair named by the JSON file's path.
    explicit CSkeletonSprite(const char* jsonPath);
    // From a game file's kind-2 block: scrambled JSON and atlas texts and a PNG page.
    CSkeletonSprite(const uint8_t* bytes, int32_t jsonLength, int32_t atlasLength, int32_t textureLength,
                    int32_t textureWidth, int32_t textureHeight);
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    bool IsValid() const { return data != nullptr && atlas != nullptr; }
    bool Load(const char* baseName, const char* directory);

    void DrawFrame(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha);
    void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
              float angle, uint32_t colour, float alpha, CInstance* caller);
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
    void DrawInstance(CSkeletonInstance* state, const char* animation, const char* skin, int32_t frame, float x,
                      float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                       float angle);

    void GetAnimationList(int32_t list) const;
    void GetSkinList(int32_t list) const;
    void GetSlotData(int32_t list) const;

    SkAtlas* atlas = nullptr;
    SkData* data = nullptr;
    std::string error;   // why the data could not be read
};

// Submits a posed skeleton's region and mesh attachments (colour 0xBBGGRR, alpha 0..1).
void Skeleton_DrawSkeleton(SkSkeleton* skeleton, uint32_t colour, float alpha);
// Lines of the bounds' extent and of every polygon, in the draw colour.
void Skeleton_DrawBounds(const SkBounds& bounds);
// Frames of an animation at the skeleton frame rate: int(rate x duration + 0.5).
int32_t Skeleton_FrameCount(const SkAnimation* animation);
int32_t Skeleton_FrameRate();

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void Init(const SkData* data);
    void CopyFrom(const CSkeletonInstance* source);
    // Releases everything made from the data (their sprite goes); the record stays, empty.
    void Empty();

    void SetPose(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);
    void SetPoseTime(float time, float x, float y, float xscale, float yscale, float angle);
    int32_t GetAnimationFrames(int32_t track) const;

    // animations
    const SkAnimation* SetAnimation(const char* name);
    void SetAnimationExt(const char* name, int32_t track);
    const char* GetAnimation(int32_t track) const;
    void ClearTrack(int32_t track);
    void SetMix(const char* from, const char* to, float seconds);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFramesByName(const char* name) const;
    double GetFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);
    // skins
    void SetSkin(const char* name);
    const char* GetSkin() const;
    // attachments
    const char* GetAttachment(const char* slot) const;
    void SetAttachment(const char* slot, const char* attachment, bool customOnly);
    const char* FindAttachment(const char* slot, const char* attachment) const;
    void CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame, float xo, float yo,
                                    float xscale, float yscale, float rotation);
    void AddCustomAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                             float left, float top, float right, float bottom, float x, float y, float xscale,
                             float yscale, float rotation, uint64_t serial = 0);
    // bones (ds_map index)
    bool GetBoneData(const char* bone, int32_t map);
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map);
    bool SetBoneState(const char* bone, int32_t map);
    // bounds and collision
    bool GetBoundingBox(int32_t box[4], int32_t frame, float x, float y, float xscale, float yscale, float angle);
    bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
    int32_t GetNumBounds();
    bool GetBounds(int32_t index, const char** name, int32_t* count, std::vector<float>* points);

    int32_t lastFrame = 0;
    bool drawCollision = false;
    bool dirty = false;
    float baseXScale = 1, baseYScale = 1;
    SkSkeleton* skeleton = nullptr;
    SkBounds* bounds = nullptr;
    const SkAnimation* currentAnimation = nullptr;
    SkState* state = nullptr;
    SkStateData* stateData = nullptr;
    const SkData* skeletonData = nullptr;
    // Attachments made from sprite frames, each with its own one-region atlas.
    std::vector<SkAttachment*> customAttachments;
    std::vector<SkAtlas*> customAtlases;
    // Held while a pose, draw or test runs on it; freed then rather than under it.
    int32_t holds = 0;
    bool parked = false;

private:
    void SetTrack0(const SkAnimation* a);
};

// The world's own ends of a state: made for a sprite, freed (or parked while held), held.
void Skeleton_FreeState(CSkeletonInstance* state);
void Skeleton_Hold(CSkeletonInstance* state);
void Skeleton_Release(CSkeletonInstance* state);

// The texture hooks of skeleton pages (installed at start-up).
void Skeleton_InstallTextureHooks();

// ---- collisions (skeleton_collide.cpp): each poses the state first ----

struct SkeletonPose {
    int32_t frame;
    float x, y, xscale, yscale, angle;
};

bool Skeleton_CollidePoint(CSkeletonInstance* s, const SkeletonPose& p, float px, float py);
bool Skeleton_CollideLine(CSkeletonInstance* s, const SkeletonPose& p, float x1, float y1, float x2, float y2);
bool Skeleton_CollideRectangle(CSkeletonInstance* s, const SkeletonPose& p, float x1, float y1, float x2, float y2);
bool Skeleton_CollideEllipse(CSkeletonInstance* s, const SkeletonPose& p, int32_t left, int32_t top, int32_t right,
                             int32_t bottom);
// Against another sprite's mask (or its box when it has no masks), placed as given.
bool Skeleton_CollideMask(CSkeletonInstance* s, const SkeletonPose& p, CSprite* other, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, int32_t frame, float x, float y, float xscale, float yscale,
                          float angle);
bool Skeleton_CollideSkeleton(CSkeletonInstance* a, const SkeletonPose& pa, CSkeletonInstance* b,
                              const SkeletonPose& pb);
