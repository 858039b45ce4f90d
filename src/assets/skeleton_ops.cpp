// What the skeleton built-ins do to a state: animations on tracks, their frames and times,
// skins, attachments (also ones made from sprite frames), bone setup data and posed bones
// through ds_maps, and the bounding polygons; and the lists of a sprite's animations, skins
// and slots.
#include <cmath>
#include <cstring>

#include "assets/skeleton_sprite.h"
#include "assets/sprite.h"
#include "core/system/console.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "vm/calls/arg_getters.h"

// ---- animations ----

const SkAnimation* CSkeletonInstance::SetAnimation(const char* name)
{
    // Without skeleton data the call gives null and leaves track 0 as it was.
    if (skeletonData == nullptr)
        return nullptr;
    // A null name stands for the first animation in the data. An unknown name, or a null name with
    // no animations, yields null, and that null still goes on to SetTrack0; SetAnimationExt stops
    // before that point instead.
    const SkAnimation* a = name ? skeletonData->FindAnimation(name)
                                : (skeletonData->animations.empty() ? nullptr : skeletonData->animations[0]);
    SetTrack0(a);
    return a;
}

// Track 0 goes through SetTrack0, just as in SetAnimation, while higher tracks are set directly on
// the state. A name the data does not have changes no track.
void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track)
{
    if (skeletonData == nullptr || state == nullptr || track < 0)
        return;
    // A null name has a meaning on track 0 alone, where it picks the first animation. On a higher
    // track it is ignored and does not empty the track; ClearTrack does that.
    if (name == nullptr) {
        if (track == 0)
            SetAnimation(nullptr);
        return;
    }
    const SkAnimation* a = skeletonData->FindAnimation(name);
    if (a == nullptr)
        return;
    if (track == 0) {
        SetTrack0(a);
        return;
    }
    SkState_SetAnimation(state, track, a, true);
}

// The result points into the animation's own name, so it must not be freed or kept beyond the
// skeleton data. It is an empty string rather than null when nothing plays, which lets
// PickAnimation hand it straight to strcmp.
const char* CSkeletonInstance::GetAnimation(int32_t track) const
{
    // A track in range can still hold null, so the entry is tested as well, and only after the
    // index has been checked.
    if (state == nullptr || track < 0 || size_t(track) >= state->tracks.size() || state->tracks[size_t(track)] == nullptr)
        return "";
    return state->tracks[size_t(track)]->animation->name.c_str();
}

void CSkeletonInstance::ClearTrack(int32_t track)
{
    if (state)
        SkState_ClearTrack(state, track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds)
{
    // Both names are needed, since the mix belongs to a pair in a given order: from A to B is set
    // apart from B to A.
    if (skeletonData == nullptr || stateData == nullptr || from == nullptr || to == nullptr)
        return;
    stateData->SetMix(skeletonData->FindAnimation(from), skeletonData->FindAnimation(to), seconds);
}

// The result is in seconds: Skeleton_FrameCount multiplies the same field by the frame rate to get
// frames. An animation that cannot be found gives 0 and a console warning.
float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    // The && binds before the ?:, so the lookup runs only when both the data and the name are
    // there. Either one missing ends in the same warning as an unknown name.
    const SkAnimation* a = skeletonData && name ? skeletonData->FindAnimation(name) : nullptr;
    if (a == nullptr) {
        DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->duration;
}

int32_t CSkeletonInstance::GetAnimationFramesByName(const char* name) const
{
    const SkAnimation* a = skeletonData && name ? skeletonData->FindAnimation(name) : nullptr;
    if (a == nullptr) {
        DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    // The count is worked out from the duration and the current frame rate, so it changes when
    // that rate does.
    return Skeleton_FrameCount(a);
}

double CSkeletonInstance::GetFrame(int32_t track) const
{
    // The track's time is kept in seconds and turned into frames here. At rate 30, a 2-second
    // animation has 60 frames, so a time of 2.5 gives 75, which wraps to frame 15.
    const int32_t rate = Skeleton_FrameRate();
    if (state == nullptr || track < 0 || size_t(track) >= state->tracks.size() || state->tracks[size_t(track)] == nullptr ||
        rate <= 0)
        return 0;
    const SkTrackEntry* e = state->tracks[size_t(track)];
    return double(PositiveFmod(e->time * float(rate), float(rate) * e->animation->duration));
}

// The reverse of GetFrame: the frame is wrapped into the animation's length and stored as seconds.
// At rate 30 with a 2-second animation, frame 75 wraps to 15 and is stored as 0.5.
void CSkeletonInstance::SetFrame(int32_t track, float frame)
{
    const int32_t rate = Skeleton_FrameRate();
    // The rate is a divisor below, so it must be at least 1. A NaN or infinite frame is refused
    // because it would stay in the track's time.
    if (state == nullptr || track < 0 || size_t(track) >= state->tracks.size() || state->tracks[size_t(track)] == nullptr ||
        rate < 1 || !std::isfinite(frame))
        return;
    SkTrackEntry* e = state->tracks[size_t(track)];
    e->time = PositiveFmod(frame, float(rate) * e->animation->duration) / float(rate);
    // The time was written straight into the track entry, so the change has to be flagged by hand.
    dirty = true;
}

// ---- skins ----

void CSkeletonInstance::SetSkin(const char* name)
{
    // Only the skeleton is tested; the code below counts on skeletonData being set whenever a
    // skeleton exists.
    if (skeleton == nullptr)
        return;
    // A null name asks for the default skin. If the data have none, the current skin stays, but
    // the slots are still reset below.
    if (name)
        SkSkeleton_SetSkinByName(skeleton, name);
    else if (skeletonData->defaultSkin)
        SkSkeleton_SetSkinByName(skeleton, skeletonData->defaultSkin->name.c_str());
    // This has to follow the skin change, so that the slots take their setup attachments from the
    // new skin. It also replaces what SetAttachment put on the slots, so custom attachments must
    // be set after the skin.
    SkSkeleton_SetSlotsToSetupPose(skeleton);
}

const char* CSkeletonInstance::GetSkin() const
{
    // No skin gives an empty string, never null, because PickSkin compares the result with strcmp.
    return skeleton && skeleton->skin ? skeleton->skin->name.c_str() : "";
}

// ---- attachments ----

const char* CSkeletonInstance::GetAttachment(const char* slotName) const
{
    if (skeleton == nullptr || slotName == nullptr)
        return "";
    // An unknown slot and an empty slot both give the empty string, so a caller cannot tell them
    // apart.
    const int32_t i = SkSkeleton_FindSlotIndex(skeleton, slotName);
    if (i < 0 || skeleton->slots[size_t(i)].attachment == nullptr)
        return "";
    return skeleton->slots[size_t(i)].attachment->name.c_str();
}

// The name is looked up in the current skin, then in the data's skins in order, then among the
// custom attachments, and the first match wins. With customOnly the skins are passed over, which
// reaches a custom attachment that shares its name with one in a skin. A name found nowhere leaves
// the slot unchanged.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool customOnly)
{
    if (skeleton == nullptr || slotName == nullptr)
        return;
    const int32_t i = SkSkeleton_FindSlotIndex(skeleton, slotName);
    if (i < 0)
        return;
    SkSlot& slot = skeleton->slots[size_t(i)];
    // A null name empties the slot; it is not a failed lookup.
    if (name == nullptr) {
        SkSlot_SetAttachment(&slot, nullptr);
        return;
    }
    if (!customOnly) {
        const SkAttachment* found = skeleton->skin ? skeleton->skin->Find(i, name) : nullptr;
        // The test on found skips this loop when the current skin already had the attachment, and
        // ends it at the first skin that does. Skins are keyed by slot index and name together, so
        // the same name under another slot does not match.
        for (size_t k = 0; found == nullptr && k < skeletonData->skins.size(); ++k)
            found = skeletonData->skins[k]->Find(i, name);
        if (found) {
            SkSlot_SetAttachment(&slot, found);
            return;
        }
    }
    // Custom attachments are not tied to a slot and match by name alone. AddCustomAttachment
    // appends without looking for duplicates, so of two with one name the earlier is taken.
    for (const SkAttachment* a : customAttachments)
        if (a->name == name) {
            SkSlot_SetAttachment(&slot, a);
            return;
        }
}

// On success this hands back the caller's own name pointer, not a stored string, so it lives only
// as long as the argument does. Null means not found.
const char* CSkeletonInstance::FindAttachment(const char* slotName, const char* name) const
{
    if (skeleton == nullptr || slotName == nullptr || name == nullptr)
        return nullptr;
    const int32_t i = SkSkeleton_FindSlotIndex(skeleton, slotName);
    // An unknown slot rules out the skins only. The custom attachments below have no slot and are
    // searched either way.
    if (i >= 0)
        for (const SkSkin* skin : skeletonData->skins)
            if (skin->Find(i, name))
                return name;
    for (const SkAttachment* a : customAttachments)
        if (a->name == name)
            return name;
    return nullptr;
}

// Builds a one-page, one-region atlas by hand, so that a plain texture rectangle can act as a
// region attachment. Nothing appears on the skeleton yet: SetAttachment must then put it on a slot
// by name.
void CSkeletonInstance::AddCustomAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                            int32_t height, float left, float top, float right, float bottom, float x,
                                            float y, float xscale, float yscale, float rotation, uint64_t serial)
{
    if (skeleton == nullptr || name == nullptr)
        return;
    auto* atlas = new SkAtlas;
    auto* page = new SkAtlasPage;
    page->name = pageName ? pageName : "";
    // Any negative id becomes -1, the value for no texture; otherwise only the low 16 bits are
    // kept, so 0x10003 becomes 3.
    page->texture = texture < 0 ? -1 : (texture & 0xFFFF);
    page->serial = serial;
    const CTexture* t = GR_Texture_Get(page->texture);
    page->width = t ? t->width : 0;
    page->height = t ? t->height : 0;
    auto* region = new SkAtlasRegion;
    region->name = name;
    region->page = page;
    // The original size equals the packed size, so the region counts as having no trimmed border.
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    // These are texture coordinates, not pixels; CreateAttachmentFromSprite does the scaling
    // before it calls.
    region->u = left, region->v = top, region->u2 = right, region->v2 = bottom;
    atlas->pages.push_back(page);
    atlas->regions.push_back(region);
    auto* a = new SkAttachment;
    a->kind = kSkRegion;
    a->name = name;
    a->region = region;
    a->width = float(width), a->height = float(height);
    a->x = x, a->y = y, a->scaleX = xscale, a->scaleY = yscale, a->rotation = rotation;
    // The corner offsets are computed from the size, position, scale and rotation, so this must
    // come after all of them are set.
    SkRegion_UpdateOffset(a);
    // The atlas and the attachment go into the instance's lists together, since the attachment
    // points at the atlas's region and needs it for as long as it is used.
    customAtlases.push_back(atlas);
    customAttachments.push_back(a);
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame, float xo,
                                                   float yo, float xscale, float yscale, float rotation)
{
    if (sprite == nullptr)
        return;
    // The entries and the frame count are tested before FrameEntry is asked. A sprite without a
    // usable frame or texture gets the console error below, while a null sprite returns silently.
    const TexturePageEntry* e = sprite->entries && sprite->frameCount > 0 ? sprite->FrameEntry(frame) : nullptr;
    const CTexture* t = e ? GR_Texture_Get(e->Texture()) : nullptr;
    if (e == nullptr || t == nullptr) {
        DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->name ? sprite->name : "");
        return;
    }
    // The frame's rectangle on its page is in pixels and is scaled by the texture's inverse size.
    // A frame at x 64 and 32 wide, on a texture 256 wide, runs from 0.25 to 0.375. The entry's own
    // offset is taken off the origin, so xo 10 with offset 4 passes 6.
    const float sx = float(e->Get(kTPE_X)), sy = float(e->Get(kTPE_Y));
    const float sw = float(e->Get(kTPE_Width)), sh = float(e->Get(kTPE_Height));
    // The texture's serial: once the sprite goes and another takes its slot, the attachment
    // draws nothing rather than the newcomer's picture.
    AddCustomAttachment(name, sprite->name, e->Texture(), int32_t(sw), int32_t(sh), sx * t->inverseWidth,
                        sy * t->inverseHeight, (sx + sw) * t->inverseWidth, (sy + sh) * t->inverseHeight,
                        xo - float(e->Get(kTPE_XOffset)), yo - float(e->Get(kTPE_YOffset)), xscale, yscale, rotation,
                        t->texture ? t->texture->serial : 0);
}

// ---- bones ----

namespace {

// The value of a key present in the map, as a number.
bool MapNumber(CDS_Map* map, const char* key, float* out)
{
    ScriptValue k;
    InitValueString(&k, key);
    CDS_MapEntry* e = map->Find(k);
    // The key was needed for the lookup alone and is freed before the test, so both returns leave
    // nothing behind.
    FreeValue(&k);
    // A missing key leaves the target untouched, which is what lets SetBoneData and SetBoneState
    // accept maps holding only some of the keys.
    if (e == nullptr)
        return false;
    *out = float(GetArgReal(&e->value, 0));
    return true;
}

// Holds the ds mutex for a scope, so that each early return unlocks it too. The bone functions
// declare it first, which keeps finding the map and using it under a single hold.
struct DsLock {
    DsLock() { DsMutex_Lock(); }
    ~DsLock() { DsMutex_Unlock(); }
};

}  // namespace

bool CSkeletonInstance::GetBoneData(const char* name, int32_t map)
{
    DsLock lock;
    const int32_t bi = skeletonData && name ? skeletonData->FindBone(name) : -1;
    // Both the bone and the map are checked before the clear, so a failed call leaves the map's
    // contents alone.
    if (bi < 0 || DsMap_Get(map) == nullptr)
        return false;
    const SkBoneData& b = skeletonData->bones[size_t(bi)];
    DsMap_Clear(map);
    DsMap_AddReal(map, "length", b.length);
    DsMap_AddReal(map, "x", b.x);
    DsMap_AddReal(map, "y", b.y);
    DsMap_AddReal(map, "angle", b.rotation);
    DsMap_AddReal(map, "xscale", b.scaleX);
    DsMap_AddReal(map, "yscale", b.scaleY);
    // A root bone has a negative parent index and gets no "parent" key, so scripts must test for
    // the key.
    if (b.parent >= 0)
        DsMap_AddString(map, "parent", skeletonData->bones[size_t(b.parent)].name.c_str());
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* name, int32_t map)
{
    DsLock lock;
    const int32_t bi = skeletonData && name ? skeletonData->FindBone(name) : -1;
    CDS_Map* m = DsMap_Get(map);
    if (bi < 0 || m == nullptr)
        return false;
    // The setup data are the sprite's own: every state of it sees the change.
    SkBoneData& b = const_cast<SkBoneData&>(skeletonData->bones[size_t(bi)]);
    // These are the number keys GetBoneData writes, so its map can be edited and handed back.
    // "parent" is not read: the hierarchy cannot be changed this way.
    MapNumber(m, "length", &b.length);
    MapNumber(m, "x", &b.x);
    MapNumber(m, "y", &b.y);
    MapNumber(m, "angle", &b.rotation);
    MapNumber(m, "xscale", &b.scaleX);
    MapNumber(m, "yscale", &b.scaleY);
    // True says that the bone and the map were found, even if the map held none of the keys.
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* name, int32_t map)
{
    DsLock lock;
    SkBone* b = skeleton && name ? SkSkeleton_FindBone(skeleton, name) : nullptr;
    if (b == nullptr || DsMap_Get(map) == nullptr)
        return false;
    // This must come before the table below, which copies the bone's values at the moment it is
    // built.
    SkBone_Applied(*skeleton, b);
    DsMap_Clear(map);
    // The first five are the bone's local values and the rest come from its world transform or
    // applied pose. worldAngleX is the direction of the bone's x axis, turned from radians to
    // degrees: a = 0 and c = 1 give about 90.
    const struct {
        const char* key;
        double value;
    } pairs[] = {{"x", b->x},
                 {"y", b->y},
                 {"angle", b->rotation},
                 {"xscale", b->scaleX},
                 {"yscale", b->scaleY},
                 {"worldX", b->worldX},
                 {"worldY", b->worldY},
                 {"worldAngleX", std::atan2(b->c, b->a) * 57.2957763671875},
                 {"worldAngleY", SkBone_WorldRotationY(*b)},
                 {"worldScaleX", SkBone_WorldScaleX(*b)},
                 {"worldScaleY", SkBone_WorldScaleY(*b)},
                 {"appliedAngle", b->appliedRotation},
                 {"worldSignX", b->worldSignX},
                 {"worldSignY", b->worldSignY}};
    for (const auto& p : pairs)
        DsMap_AddReal(map, p.key, p.value);
    if (b->parent)
        DsMap_AddString(map, "parent", b->parent->data->name.c_str());
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* name, int32_t map)
{
    DsLock lock;
    SkBone* b = skeleton && name ? SkSkeleton_FindBone(skeleton, name) : nullptr;
    CDS_Map* m = DsMap_Get(map);
    if (b == nullptr || m == nullptr)
        return false;
    // Only the five local values are taken; world keys in a map filled by GetBoneState are
    // ignored. The world transform is not recomputed here, so it follows at the next update.
    MapNumber(m, "x", &b->x);
    MapNumber(m, "y", &b->y);
    MapNumber(m, "angle", &b->rotation);
    MapNumber(m, "xscale", &b->scaleX);
    MapNumber(m, "yscale", &b->scaleY);
    return true;
}

// ---- bounds ----

bool CSkeletonInstance::GetBoundingBox(int32_t box[4], int32_t frame, float x, float y, float xscale, float yscale,
                                       float angle)
{
    if (bounds == nullptr || bounds->polygons.empty())
        return false;
    // The box is measured on the pose asked for, and the instance stays in that pose afterwards.
    // The bounds are tested again before they are read.
    SetPose(frame, x, y, xscale, yscale, angle, nullptr);
    if (bounds == nullptr)
        return false;
    // Adds a half and drops the fraction, so 3.6 becomes 4. A value that is not finite, or is 2e9
    // or more in size, gives 0, because converting a float outside int32_t's range is undefined.
    auto whole = [](float v) {
        const float r = v + 0.5f;
        return std::isfinite(r) && std::fabs(r) < 2.0e9f ? int32_t(r) : 0;
    };
    box[0] = whole(bounds->minX);
    box[1] = whole(bounds->minY);
    box[2] = whole(bounds->maxX);
    box[3] = whole(bounds->maxY);
    return true;
}

bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY)
{
    if (bounds == nullptr || bounds->polygons.empty() || skeleton == nullptr)
        return false;
    // Unlike GetBoundingBox, this measures the current pose. The world transforms come first
    // because the polygons are placed by the bones.
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkBounds_Update(bounds, skeleton, true);
    *minX = bounds->minX, *minY = bounds->minY, *maxX = bounds->maxX, *maxY = bounds->maxY;
    return true;
}

int32_t CSkeletonInstance::GetNumBounds()
{
    if (bounds == nullptr || skeleton == nullptr)
        return 0;
    // False is passed where GetMinMax passes true: only the number of polygons is read here, not
    // the extents.
    SkBounds_Update(bounds, skeleton, false);
    return int32_t(bounds->polygons.size());
}

bool CSkeletonInstance::GetBounds(int32_t index, const char** name, int32_t* count, std::vector<float>* points)
{
    if (bounds == nullptr || skeleton == nullptr || index < 0 || size_t(index) >= bounds->polygons.size())
        return false;
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkBounds_Update(bounds, skeleton, true);
    // The index is tested once more because the update just above can change the list of polygons.
    if (size_t(index) >= bounds->polygons.size())
        return false;
    // The reference is good only until the next update. The points are x, y pairs, so 8 floats
    // count as 4 points. The name stays owned by the attachment, while the points are copied out
    // when the caller wants them.
    const SkPolygon& p = bounds->polygons[size_t(index)];
    *name = p.attachment->name.c_str();
    *count = int32_t(p.points.size() / 2);
    if (points)
        *points = p.points;
    return true;
}

// ---- the sprite's lists ----

void CSkeletonSprite::GetAnimationList(int32_t list) const
{
    // Names are appended in the data's order and the list is not cleared first. Without data it
    // stays as it was.
    if (data)
        for (const SkAnimation* a : data->animations)
            DsList_AddString(list, a->name.c_str());
}

void CSkeletonSprite::GetSkinList(int32_t list) const
{
    if (data)
        for (const SkSkin* s : data->skins)
            DsList_AddString(list, s->name.c_str());
}

void CSkeletonSprite::GetSlotData(int32_t list) const
{
    if (data == nullptr)
        return;
    for (const SkSlotData& s : data->slots) {
        // A slot with no setup attachment gets a readable placeholder, so the "attachment" key is
        // there for each slot.
        const char* attachment = s.attachmentName.empty() ? "(none)" : s.attachmentName.c_str();
        // Each of the three entries is passed as key, number, string. A new map is made per slot
        // on each call and only its handle goes into the list; nothing here destroys the maps.
        const int32_t map =
            DsMap_CreateWithPairsOrEnd(3, "name", 0.0, s.name.c_str(), "bone", 0.0,
                                       data->bones[size_t(s.bone)].name.c_str(), "attachment", 0.0, attachment);
        DsList_AddReal(list, double(map));
    }
}
