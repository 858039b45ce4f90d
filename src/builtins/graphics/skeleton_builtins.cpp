// Skeleton animation built-ins: the calling instance's animations, frames, skins,
// attachments, bones and bounding polygons; drawing skeleton sprites with given settings and
// other instances' skeletons; and a skeleton sprite's animations, skins and slots listed into
// ds_lists. An instance whose sprite is not a skeleton has no state: the state built-ins then
// return their failure value.
#include <cmath>
#include <cstdio>
#include <vector>

#include "assets/skeleton_sprite.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "builtins/graphics/graphics_families.h"
#include "core/system/console.h"
#include "data/ds_tables.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/calls/result_arrays.h"
#include "world/instances/instance.h"

namespace {

// Names the result, the calling instance, the argument count and the arguments; the second
// instance stays unnamed because no built-in here uses it. A typical body looks up a skeleton
// state or a skeleton sprite, forwards the converted arguments to it and writes the result.
#define BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance*, int argc, ScriptValue* args)

// Null covers both a missing caller and an instance without skeleton state, so one test in each
// built-in is enough. After a non-null return, self is known to be non-null too.
CSkeletonInstance* State(CInstance* self) { return self ? self->GetSkeletonInstance() : nullptr; }

// A string argument's text, or null for any other value.
const char* Text(ScriptValue* args, int i)
{
    // The kind is tested first, so GetArgString is reached only for strings. Callers pass the null
    // straight on: a number given as an animation name reaches SetAnimation as null.
    return ValueKind(args[i]) == VALUE_STRING ? GetArgString(args, i) : nullptr;
}

void Real(ScriptValue* result, double v) { SetReal(*result, v); }
// Null and empty text take the same path, so a getter without a state and one that finds an empty
// name give the script the same result.
void String(ScriptValue* result, const char* text) { SetValueString(result, text && *text ? text : nullptr); }

// Gives the skeleton data of a sprite index, or null when the index does not exist or the sprite
// is of another kind. Existence is tested before Sprite_Data is asked, so callers may pass a
// script's number unchecked.
CSkeletonSprite* SkeletonOf(int32_t sprite)
{
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    return s && s->kind == kSpriteSkeleton ? s->skeleton : nullptr;
}

BUILTIN(F_SkeletonAnimationSet)
{
    CSkeletonInstance* s = State(self);
    // The failure value here is 0, whereas the other setters that test for a missing state return
    // -1.
    if (s == nullptr)
        return Real(result, 0);
    s->SetAnimation(Text(args, 0));
    // The image index goes back to 0 so that the new animation does not start from the frame
    // position of the old one.
    self->i_imageindex = 0;
    Real(result, 1);
}

BUILTIN(F_SkeletonAnimationGet)
{
    CSkeletonInstance* s = State(self);
    // This function serves two script names: without an argument it reads track 0, and with one
    // argument it reads the track given. Testing argc keeps args[0] from being read when there is
    // none.
    const int32_t track = argc == 1 ? GetArgInt32(args, 0) : 0;
    String(result, s ? s->GetAnimation(track) : nullptr);
}

BUILTIN(F_SkeletonAnimationMix)
{
    CSkeletonInstance* s = State(self);
    if (s == nullptr)
        return Real(result, -1);
    s->SetMix(Text(args, 0), Text(args, 1), GetArgFloat(args, 2));
    Real(result, 1);
}

BUILTIN(F_SkeletonAnimationSetExt)
{
    CSkeletonInstance* s = State(self);
    if (s == nullptr)
        return Real(result, -1);
    const int32_t track = GetArgInt32(args, 1);
    s->SetAnimationExt(Text(args, 0), track);
    // Only track 0 resets the image index. Setting an animation on track 1, for example, leaves
    // the instance's current frame position alone.
    if (track == 0)
        self->i_imageindex = 0;
    Real(result, 1);
}

BUILTIN(F_SkeletonAnimationGetDuration)
{
    CSkeletonInstance* s = State(self);
    // A missing state gives 0 here and in the frame count below, so a script cannot tell it from a
    // real 0.
    Real(result, s ? double(s->GetAnimationDuration(Text(args, 0))) : 0);
}

BUILTIN(F_SkeletonAnimationGetFrames)
{
    CSkeletonInstance* s = State(self);
    Real(result, s ? double(s->GetAnimationFramesByName(Text(args, 0))) : 0);
}

BUILTIN(F_SkeletonAnimationClear)
{
    // The result is 0 whether or not there was a state to clear.
    if (CSkeletonInstance* s = State(self))
        s->ClearTrack(GetArgInt32(args, 0));
    Real(result, 0);
}

BUILTIN(F_SkeletonSkinSet)
{
    CSkeletonInstance* s = State(self);
    if (s == nullptr)
        return Real(result, -1);
    s->SetSkin(Text(args, 0));
    Real(result, 1);
}

BUILTIN(F_SkeletonSkinGet)
{
    CSkeletonInstance* s = State(self);
    String(result, s ? s->GetSkin() : nullptr);
}

// Puts an attachment in a slot, named either by a string or by a sprite index. A sprite is turned
// into an attachment under its own name the first time it is needed, and later calls find that
// attachment and reuse it.
BUILTIN(F_SkeletonAttachmentSet)
{
    CSkeletonInstance* s = State(self);
    if (s == nullptr)
        return Real(result, -1);
    const char* slot = Text(args, 0);
    const char* name = nullptr;
    if (ValueKind(args[1]) == VALUE_STRING) {
        name = GetArgString(args, 1);
    } else {
        const int32_t index = GetArgInt32(args, 1);
        // For an index that does not exist, name stays null and that null is what SetAttachment
        // receives below.
        if (Sprite_Exists(index)) {
            CSprite* sprite = Sprite_Data(index);
            name = sprite->name;
            // The lookup comes first so that repeated calls with one sprite do not create the
            // attachment again. The new one uses frame 0 and the sprite's own origin.
            if (name && s->FindAttachment(slot, name) == nullptr)
                s->CreateAttachmentFromSprite(name, sprite, 0, float(sprite->xOrigin), float(sprite->yOrigin), 1, 1, 0);
        }
    }
    s->SetAttachment(slot, name, false);
    Real(result, 1);
}

BUILTIN(F_SkeletonAttachmentGet)
{
    CSkeletonInstance* s = State(self);
    String(result, s ? s->GetAttachment(Text(args, 0)) : nullptr);
}

BUILTIN(F_SkeletonAttachmentCreate)
{
    CSkeletonInstance* s = State(self);
    const int32_t sprite = GetArgInt32(args, 1), frame = GetArgInt32(args, 2);
    // The sprite must exist before Sprite_Data is asked for it, and a negative frame is refused.
    // These failures and a missing state all return -1.
    if (s == nullptr || !Sprite_Exists(sprite) || frame < 0)
        return Real(result, -1);
    s->CreateAttachmentFromSprite(Text(args, 0), Sprite_Data(sprite), frame, GetArgFloat(args, 3),
                                  GetArgFloat(args, 4), GetArgFloat(args, 5), GetArgFloat(args, 6),
                                  GetArgFloat(args, 7));
    Real(result, 1);
}

BUILTIN(F_SkeletonCollisionDrawSet)
{
    CSkeletonInstance* s = State(self);
    if (s == nullptr)
        return Real(result, -1);
    // The flag is stored on the instance's skeleton state, so it stays set after this call until
    // it is changed.
    s->drawCollision = GetArgBool(args, 0);
    Real(result, 1);
}

// The four bone built-ins: 1 or 0 from the state, -1 without one.
template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
void BoneOp(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    CSkeletonInstance* s = State(self);
    if (s == nullptr)
        return Real(result, -1);
    Real(result, (s->*Op)(Text(args, 0), GetArgInt32(args, 1)) ? 1 : 0);
}

BUILTIN(F_SkeletonBoneDataGet) { BoneOp<&CSkeletonInstance::GetBoneData>(result, self, args); }
BUILTIN(F_SkeletonBoneDataSet) { BoneOp<&CSkeletonInstance::SetBoneData>(result, self, args); }
BUILTIN(F_SkeletonBoneStateGet) { BoneOp<&CSkeletonInstance::GetBoneState>(result, self, args); }
BUILTIN(F_SkeletonBoneStateSet) { BoneOp<&CSkeletonInstance::SetBoneState>(result, self, args); }

BUILTIN(F_DrawSkeleton)
{
    // A sprite that is not a skeleton draws nothing and raises no error; the result is -1 either
    // way. The calling instance is passed along with the drawing settings.
    if (CSkeletonSprite* k = SkeletonOf(GetArgInt32(args, 0)))
        k->Draw(Text(args, 1), Text(args, 2), GetArgInt32(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5),
                GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8), uint32_t(GetArgInt32(args, 9)),
                GetArgFloat(args, 10), self);
    Real(result, -1);
}

BUILTIN(F_DrawSkeletonTime)
{
    // Unlike draw_skeleton, argument 3 stays a float here, so a fractional value such as 0.25 is
    // kept.
    if (CSkeletonSprite* k = SkeletonOf(GetArgInt32(args, 0)))
        k->DrawTime(Text(args, 1), Text(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5),
                    GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8), uint32_t(GetArgInt32(args, 9)),
                    GetArgFloat(args, 10));
    Real(result, -1);
}

BUILTIN(F_DrawSkeletonInstance)
{
    // The result is set before the checks, so each early return below already leaves -1.
    Real(result, -1);
    const int32_t id = GetArgInt32(args, 0);
    // A negative id is not looked up and is reported as not found.
    CInstance* other = id >= 0 ? Instance_Find(id) : nullptr;
    if (other == nullptr) {
        DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* state = other->GetSkeletonInstance();
    if (state == nullptr) {
        DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The sprite is taken from the other instance, not from the arguments, and it must still be a
    // skeleton sprite even though the instance has a state.
    CSkeletonSprite* k = SkeletonOf(other->i_spriteindex);
    if (k == nullptr)
        return;
    // The state is held for the length of the draw. All early returns come before this line, so
    // each hold is matched by the release below; a return added in between must release as well.
    Skeleton_Hold(state);
    // The frame is rounded down, not cut toward zero: 2.7 gives 2, and -0.5 gives -1 where a plain
    // cast would give 0.
    k->DrawInstance(state, Text(args, 1), Text(args, 2), int32_t(std::floor(GetArgFloat(args, 3))),
                    GetArgFloat(args, 4), GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7),
                    GetArgFloat(args, 8), uint32_t(GetArgInt32(args, 9)), GetArgFloat(args, 10));
    Skeleton_Release(state);
}

BUILTIN(F_DrawSkeletonCollision)
{
    if (CSkeletonSprite* k = SkeletonOf(GetArgInt32(args, 0)))
        k->DrawCollision(Text(args, 1), GetArgInt32(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                         GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7));
    Real(result, -1);
}

// The list built-ins: a skeleton sprite and an existing ds_list, or a script error.
CSkeletonSprite* ListTarget(ScriptValue* args, const char* who, int32_t* list)
{
    CSkeletonSprite* k = SkeletonOf(GetArgInt32(args, 0));
    if (k == nullptr) {
        char message[96];
        // The longest name passed in, skeleton_animation_list, makes a 49-character message, which
        // fits the 96 bytes; snprintf would cut a longer one.
        std::snprintf(message, sizeof message, "%s: Sprite is not a Skeleton", who);
        ReportScriptError(message, false);
        return nullptr;
    }
    *list = GetArgInt32(args, 1);
    int32_t count = 0;
    CDS_List** lists = DsList_GetTable(&count);
    // The range is tested before the table is indexed: with a count of 4, indices 0 to 3 go on to
    // the test for an empty entry.
    if (*list < 0 || *list >= count || lists == nullptr || lists[*list] == nullptr) {
        ReportScriptError("Data structure with index does not exist.", false);
        return nullptr;
    }
    return k;
}

BUILTIN(F_SkeletonAnimationList)
{
    int32_t list;
    // The list is filled by the sprite's own method, and the script's result is -1 on success and
    // failure alike.
    if (CSkeletonSprite* k = ListTarget(args, "skeleton_animation_list", &list))
        k->GetAnimationList(list);
    Real(result, -1);
}

BUILTIN(F_SkeletonSkinList)
{
    int32_t list;
    if (CSkeletonSprite* k = ListTarget(args, "skeleton_skin_list", &list))
        k->GetSkinList(list);
    Real(result, -1);
}

BUILTIN(F_SkeletonSlotData)
{
    int32_t list;
    if (CSkeletonSprite* k = ListTarget(args, "skeleton_slot_map", &list))
        k->GetSlotData(list);
    Real(result, -1);
}

BUILTIN(F_SkeletonAnimationGetFrame)
{
    CSkeletonInstance* s = State(self);
    // -1 marks a missing state, which keeps it apart from frame 0.
    Real(result, s ? s->GetFrame(GetArgInt32(args, 0)) : -1);
}

BUILTIN(F_SkeletonAnimationSetFrame)
{
    if (CSkeletonInstance* s = State(self))
        s->SetFrame(GetArgInt32(args, 0), GetArgFloat(args, 1));
    Real(result, 0);
}

BUILTIN(F_SkeletonGetMinmax)
{
    float v[4] = {0, 0, 0, 0};
    CSkeletonInstance* s = State(self);
    // The values are cleared again on failure because GetMinMax may have written some of them. The
    // script gets an array of four numbers in every case.
    if (s == nullptr || !s->GetMinMax(&v[0], &v[1], &v[2], &v[3]))
        v[0] = v[1] = v[2] = v[3] = 0;
    const double reals[4] = {v[0], v[1], v[2], v[3]};
    SetResultRealArray(result, 4, reals);
}

BUILTIN(F_SkeletonGetNumBounds)
{
    CSkeletonInstance* s = State(self);
    Real(result, s ? double(s->GetNumBounds()) : 0);
}

BUILTIN(F_SkeletonGetBounds)
{
    CSkeletonInstance* s = State(self);
    const char* name = nullptr;
    int32_t count = 0;
    std::vector<float> points;
    // The failure result keeps the shape of a real one, a number followed by a string, so a script
    // can read the first two entries without checking.
    if (s == nullptr || !s->GetBounds(GetArgInt32(args, 0), &name, &count, &points)) {
        const ResultItem none[2] = {{0, nullptr}, {0, ""}};
        SetResultValueArray(result, 2, none);
        return;
    }
    // The array holds the count, the name and then the coordinates in the order GetBounds gave
    // them. With 8 floats in points it has 10 entries.
    std::vector<ResultItem> items;
    items.push_back({double(count), nullptr});
    items.push_back({0, name});
    for (float p : points)
        items.push_back({double(p), nullptr});
    SetResultValueArray(result, int32_t(items.size()), items.data());
}

}  // namespace

void GraphicsFns_RegisterSkeleton()
{
    // The group is registered in a fixed order, so keep these calls in sequence when changing
    // them.
    Function_Add("skeleton_animation_set", F_SkeletonAnimationSet, 1, 0);
    Function_Add("skeleton_animation_get", F_SkeletonAnimationGet, 0, 0);
    Function_Add("skeleton_animation_mix", F_SkeletonAnimationMix, 3, 0);
    Function_Add("skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2, 0);
    // Shares its function with skeleton_animation_get; the single argument registered here is what
    // selects the track.
    Function_Add("skeleton_animation_get_ext", F_SkeletonAnimationGet, 1, 0);
    Function_Add("skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1, 0);
    Function_Add("skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1, 0);
    Function_Add("skeleton_animation_clear", F_SkeletonAnimationClear, 1, 0);
    Function_Add("skeleton_skin_set", F_SkeletonSkinSet, 2, 0);
    Function_Add("skeleton_skin_get", F_SkeletonSkinGet, 2, 0);
    Function_Add("skeleton_attachment_set", F_SkeletonAttachmentSet, 2, 0);
    Function_Add("skeleton_attachment_get", F_SkeletonAttachmentGet, 2, 0);
    Function_Add("skeleton_attachment_create", F_SkeletonAttachmentCreate, 8, 0);
    Function_Add("skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1, 0);
    Function_Add("skeleton_bone_data_get", F_SkeletonBoneDataGet, 2, 0);
    Function_Add("skeleton_bone_data_set", F_SkeletonBoneDataSet, 2, 0);
    Function_Add("skeleton_bone_state_get", F_SkeletonBoneStateGet, 2, 0);
    Function_Add("skeleton_bone_state_set", F_SkeletonBoneStateSet, 2, 0);
    // The 11 matches the highest argument read, index 10; change both together.
    Function_Add("draw_skeleton", F_DrawSkeleton, 11, 0);
    Function_Add("draw_skeleton_time", F_DrawSkeletonTime, 11, 0);
    Function_Add("draw_skeleton_instance", F_DrawSkeletonInstance, 11, 0);
    Function_Add("draw_skeleton_collision", F_DrawSkeletonCollision, 9, 0);
    Function_Add("skeleton_animation_list", F_SkeletonAnimationList, 2, 0);
    Function_Add("skeleton_skin_list", F_SkeletonSkinList, 2, 0);
    Function_Add("skeleton_slot_data", F_SkeletonSlotData, 2, 0);
    Function_Add("skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1, 0);
    Function_Add("skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2, 0);
    Function_Add("skeleton_get_minmax", F_SkeletonGetMinmax, 0, 0);
    Function_Add("skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0, 0);
    Function_Add("skeleton_get_bounds", F_SkeletonGetBounds, 1, 0);
}
