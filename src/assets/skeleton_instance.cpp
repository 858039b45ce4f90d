// One posed skeleton: made from a sprite's data, copied, emptied when its data go, freed
// (or parked while a pose runs on it), posed from frame numbers with the instance's Animation
// Update event, and the listener that hands keyed events to the instance being drawn.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/skeleton_sprite.h"
#include "assets/sprite.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"

namespace {

// Every state alive, so that states made from data that go can be emptied.
std::vector<CSkeletonInstance*> s_live;

// Packs a keyed event into a map, publishes its id through the link's eventData while the drawing
// instance's event runs, then clears it. With no instance being drawn the event is dropped.
void Listener(SkState* state, int32_t track, int32_t kind, const SkEvent* event)
{
    if (kind != kSkEventKeyed || event == nullptr || event->data == nullptr)
        return;
    CInstance* current = g_SkeletonWorldLink.drawingInstance ? g_SkeletonWorldLink.drawingInstance() : nullptr;
    if (current == nullptr || g_SkeletonWorldLink.performEvent == nullptr || g_SkeletonWorldLink.eventData == nullptr)
        return;
    (void)state;
    const char* text = event->hasString ? event->stringValue.c_str() : "";
    // Each of the five pairs is a key, a number and a string, with a null string for the numeric
    // ones.
    const int32_t map = DsMap_CreateWithPairsOrEnd(5, "name", 0.0, event->data->name.c_str(), "track", double(track),
                                                   nullptr, "integer", double(event->intValue), nullptr, "float",
                                                   double(event->floatValue), nullptr, "string", 0.0, text);
    int32_t* eventData = g_SkeletonWorldLink.eventData;
    *eventData = map;
    g_SkeletonWorldLink.performEvent(current, kEventAnimationEvent);
    // The id is read again, since the handler can have changed it or destroyed the map. The lookup
    // and the destruction share one lock.
    if (*eventData >= 0) {
        DsMutex_Lock();
        if (DsMap_Get(*eventData) != nullptr)
            DsMap_Destroy(*eventData);
        DsMutex_Unlock();
    }
    *eventData = -1;
}

}  // namespace

void Skeleton_ForgetData(const SkData* data)
{
    if (data == nullptr)
        return;
    // Emptying leaves s_live as it is, so the loop stays valid. Held states are emptied as well,
    // which is why SetPose tests its skeleton again after running events.
    for (CSkeletonInstance* s : s_live)
        if (s->skeletonData == data)
            s->Empty();
}

void Skeleton_FreeState(CSkeletonInstance* state)
{
    if (state == nullptr)
        return;
    // A pose is still running on this state, so the last Skeleton_Release deletes it instead.
    if (state->holds > 0) {
        state->parked = true;
        return;
    }
    delete state;
}

void Skeleton_Hold(CSkeletonInstance* state) { ++state->holds; }

void Skeleton_Release(CSkeletonInstance* state)
{
    // The state may be gone after this call, so the caller must not touch it again. Holds nest:
    // going from 2 to 1 keeps a parked state alive.
    if (--state->holds <= 0 && state->parked)
        delete state;
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite)
{
    // Listed even when it has no data yet, because CopyFrom can fill it later.
    s_live.push_back(this);
    if (sprite && sprite->data)
        Init(sprite->data);
}

CSkeletonInstance::~CSkeletonInstance()
{
    Empty();
    s_live.erase(std::remove(s_live.begin(), s_live.end(), this), s_live.end());
}

// Can be called again on an empty instance, as the pointers are nulled and the lists cleared. The
// state goes before the stateData it points to, and the skeleton before the custom attachments its
// slots may show. The hold count and the parked flag stay, so a running pose can still release the
// instance.
void CSkeletonInstance::Empty()
{
    delete state;
    delete stateData;
    delete bounds;
    delete skeleton;
    state = nullptr;
    stateData = nullptr;
    bounds = nullptr;
    skeleton = nullptr;
    for (SkAtlas* a : customAtlases)
        SkAtlas_Release(a, false);
    for (SkAttachment* a : customAttachments)
        delete a;
    customAtlases.clear();
    customAttachments.clear();
    currentAnimation = nullptr;
    skeletonData = nullptr;
}

void CSkeletonInstance::SetTrack0(const SkAnimation* a)
{
    if (state == nullptr || a == nullptr)
        return;
    SkState_SetAnimation(state, 0, a, true);
    // The next SetPose then measures its step from the start of the new animation.
    lastFrame = 0;
    currentAnimation = a;
}

// Expects an empty instance, since it overwrites the owned pointers without deleting them. If no
// skeleton can be made, skeletonData stays set while state and bounds stay null.
void CSkeletonInstance::Init(const SkData* data)
{
    skeletonData = data;
    skeleton = SkSkeleton_Create(data);
    if (skeleton == nullptr)
        return;
    // Read before any pose overwrites the root's scale. SetPose multiplies the caller's scale by
    // these: a base of 0.5 drawn at 2 gives the root 1.
    baseXScale = skeleton->bones[0].scaleX;
    baseYScale = skeleton->bones[0].scaleY;
    stateData = new SkStateData{data, {}};
    state = new SkState();
    state->data = stateData;
    state->listener = Listener;
    state->owner = this;
    if (!data->animations.empty())
        SetTrack0(data->animations[0]);
    if (data->defaultSkin)
        SkSkeleton_SetSkinByName(skeleton, data->defaultSkin->name.c_str());
    SkSkeleton_SetSlotsToSetupPose(skeleton);
    bounds = new SkBounds;
    // Nothing is posed yet: the first pose is computed in full wherever it is.
    dirty = true;
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance* s)
{
    // Runs before the source is read, so s must be a different instance; copying from itself would
    // only empty it.
    Empty();
    if (s == nullptr || s->skeletonData == nullptr)
        return;
    Init(s->skeletonData);
    if (skeleton == nullptr)
        return;
    if (!s->state->tracks.empty() && s->state->tracks[0])
        SetTrack0(s->state->tracks[0]->animation);
    if (s->skeleton->skin)
        SkSkeleton_SetSkinByName(skeleton, s->skeleton->skin->name.c_str());
    SkSkeleton_SetSlotsToSetupPose(skeleton);
    // Custom regions are built anew from their values, because the source deletes its own
    // attachments when it is emptied.
    for (size_t i = 0; i < s->customAttachments.size(); ++i) {
        const SkAttachment* a = s->customAttachments[i];
        const SkAtlasRegion* r = a->region;
        if (a->kind != kSkRegion || r == nullptr)
            continue;
        AddCustomAttachment(r->name.c_str(), r->page->name.c_str(), r->page->texture, r->width, r->height, r->u, r->v,
                            r->u2, r->v2, a->x, a->y, a->scaleX, a->scaleY, a->rotation, r->page->serial);
    }
    // Comes after the custom attachments are added, so that a slot showing one can find it by
    // name.
    for (const SkSlot& slot : s->skeleton->slots)
        if (slot.attachment)
            SetAttachment(slot.data->name.c_str(), slot.attachment->name.c_str(), false);
    stateData->mixes = s->stateData->mixes;
    drawCollision = s->drawCollision;
    SkBone* root = s->skeleton->Root();
    // Makes SetPose take its full path even if the numbers happen to match.
    dirty = true;
    // Posed in full at the source's pose; its scales are already the base times the image's.
    const float sx = root->scaleX / (baseXScale != 0 ? std::fabs(baseXScale) : 1) * (s->skeleton->flipX ? -1 : 1);
    // Divides the base out, since SetPose multiplies it in again: a root scale of 3 over a base of
    // 1.5 passes 2. A zero base divides by 1 instead.
    const float sy = root->scaleY / (baseYScale != 0 ? std::fabs(baseYScale) : 1) * (s->skeleton->flipY ? -1 : 1);
    SetPose(s->lastFrame, s->skeleton->x, s->skeleton->y, sx, sy, root->rotation, nullptr);
    dirty = false;
}

void CSkeletonInstance::SetPose(int32_t frame, float x, float y, float sx, float sy, float angle, CInstance* instance)
{
    if (skeleton == nullptr)
        return;
    SkBone* root = skeleton->Root();
    // The root gets only the size of the scale; its sign goes into flipX and flipY below.
    const float gx = std::fabs(baseXScale * sx), gy = std::fabs(baseYScale * sy);
    const bool unchanged = !dirty && frame == lastFrame && x == skeleton->x && y == skeleton->y &&
                           gx == root->scaleX && gy == root->scaleY && angle == root->rotation;
    // An event handler may free this instance while the pose runs. The hold delays the deletion
    // until Skeleton_Release, which therefore comes last on both ways out.
    Skeleton_Hold(this);
    if (unchanged) {
        // The event runs even for an unchanged pose, and the handler may move bones, so the world
        // transforms and bounds are computed again after it. Without an instance the earlier
        // results still stand.
        if (instance && g_SkeletonWorldLink.performEvent) {
            g_SkeletonWorldLink.performEvent(instance, kEventAnimationUpdate);
            if (skeleton) {
                SkSkeleton_UpdateWorldTransform(skeleton);
                SkBounds_Update(bounds, skeleton, true);
            }
        }
        Skeleton_Release(this);
        return;
    }
    SkTrackEntry* track0 = state && !state->tracks.empty() ? state->tracks[0] : nullptr;
    if (track0 && track0->animation) {
        const int32_t f = Skeleton_FrameCount(track0->animation);
        if (f > 0) {
            const int32_t c = frame % f, l = lastFrame % f;
            int64_t delta = int64_t(c) - l;
            // A step from the last frame to the first counts as one forward: with 30 frames, going
            // from 29 to 30 gives c 0, l 29 and delta -29, which becomes 1. Other backward steps
            // stay negative.
            if (int64_t(l) - c >= int64_t(f) - 1)
                delta += f;
            const float duration = currentAnimation ? currentAnimation->duration : track0->animation->duration;
            // Converts frames to animation time: 1 frame of 30 in a duration of 2 advances it by
            // about 0.067.
            SkState_Update(state, float(delta) / float(f) * duration, Skeleton_FrameRate());
            SkState_Apply(state, skeleton);
        }
    }
    // Keyed events go out through the listener, whose handler may have emptied this instance, so
    // the skeleton is tested and its root fetched again.
    if (skeleton) {
        root = skeleton->Root();
        lastFrame = frame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->flipX = sx * baseXScale < 0;
        skeleton->flipY = sy * baseYScale < 0;
        root->scaleX = gx;
        root->scaleY = gy;
        root->rotation = angle;
        dirty = false;
        // Raised once the new pose values are in place but before the world transforms, so that
        // bones the handler moves are included in them and in the bounds.
        if (instance && g_SkeletonWorldLink.performEvent)
            g_SkeletonWorldLink.performEvent(instance, kEventAnimationUpdate);
    }
    if (skeleton) {
        SkSkeleton_UpdateWorldTransform(skeleton);
        SkBounds_Update(bounds, skeleton, true);
    }
    Skeleton_Release(this);
}

void CSkeletonInstance::SetPoseTime(float time, float x, float y, float sx, float sy, float angle)
{
    SkTrackEntry* track0 = state && !state->tracks.empty() ? state->tracks[0] : nullptr;
    const int32_t f = track0 ? Skeleton_FrameCount(track0->animation) : 0;
    // Without an animation to measure the time by, frame 0 is posed.
    const float duration = currentAnimation ? currentAnimation->duration : 0;
    // The added half rounds a positive time to the nearest frame: time 0.52 of a duration of 2
    // with 60 frames gives 16.1, so frame 16.
    const float at = duration > 0 ? time / duration * float(f) + 0.5f : 0.0f;
    // The test keeps the cast within int32_t; a time too large or not finite poses frame 0.
    const int32_t frame = std::isfinite(at) && std::fabs(at) < 2.0e9f ? int32_t(at) : 0;
    SetPose(frame, x, y, sx, sy, angle, nullptr);
}

int32_t CSkeletonInstance::GetAnimationFrames(int32_t track) const
{
    // The negative test must precede the cast to size_t. A track beyond the list or with no entry
    // has 0 frames.
    if (state == nullptr || track < 0 || size_t(track) >= state->tracks.size() || state->tracks[size_t(track)] == nullptr)
        return 0;
    return Skeleton_FrameCount(state->tracks[size_t(track)]->animation);
}
