// A posed skeleton: bones, slots and constraints made from the data, the setup pose, skins,
// and world transforms computed along the update order (y growing downward, so the editor's
// upright figure stands upright on the screen).
#include <cmath>

#include "assets/skeleton/runtime.h"

namespace {

constexpr float kRadDeg = 180.0f / 3.1415927f;

}  // namespace

// Builds the posed skeleton in three passes over the data: allocate and link the records, copy the
// setup values, then build the update order. Null data or data without bones gives null. The
// skeleton keeps pointers into `data`, which must outlive it. World transforms are not computed in
// this function, so run SkSkeleton_UpdateWorldTransform before reading them.
SkSkeleton* SkSkeleton_Create(const SkData* data)
{
    if (data == nullptr || data->bones.empty())
        return nullptr;
    auto* s = new SkSkeleton;
    s->data = data;
    // Sized once, before any address is taken: parent pointers, slot bone pointers and the draw
    // order all point into these vectors, so growing one later would leave them dangling.
    s->bones.resize(data->bones.size());
    for (size_t i = 0; i < data->bones.size(); ++i) {
        SkBone& b = s->bones[i];
        b = SkBone{};
        b.data = &data->bones[i];
        // The parent's address is valid even if its own entry is not filled yet. A negative index
        // marks a root and gives null.
        b.parent = data->bones[i].parent >= 0 ? &s->bones[size_t(data->bones[i].parent)] : nullptr;
    }
    s->slots.resize(data->slots.size());
    for (size_t i = 0; i < data->slots.size(); ++i) {
        s->slots[i].data = &data->slots[i];
        // The bone index is used unchecked, so the data must hold one within range.
        s->slots[i].bone = &s->bones[size_t(data->slots[i].bone)];
        s->slots[i].attachment = nullptr;
    }
    s->ik.resize(data->ik.size());
    for (size_t i = 0; i < data->ik.size(); ++i)
        s->ik[i].data = &data->ik[i];
    s->transforms.resize(data->transforms.size());
    for (size_t i = 0; i < data->transforms.size(); ++i)
        s->transforms[i].data = &data->transforms[i];
    s->paths.resize(data->paths.size());
    for (size_t i = 0; i < data->paths.size(); ++i)
        s->paths[i].data = &data->paths[i];
    SkSkeleton_SetBonesToSetupPose(s);
    SkSkeleton_SetSlotsToSetupPose(s);
    SkSkeleton_UpdateCache(s);
    return s;
}

// Restores just the local values and the constraint values that are posed. World matrices keep
// their last result until the next world update, and the skin is left alone.
void SkSkeleton_SetBonesToSetupPose(SkSkeleton* s)
{
    for (SkBone& b : s->bones) {
        const SkBoneData& d = *b.data;
        b.x = d.x, b.y = d.y;
        b.rotation = d.rotation;
        b.scaleX = d.scaleX, b.scaleY = d.scaleY;
        b.shearX = d.shearX, b.shearY = d.shearY;
    }
    for (SkIk& c : s->ik) {
        const SkIkData& d = *c.data;
        // `uniform` has no posed copy, so it is not reset here and stays in the data.
        c.mix = d.mix, c.softness = d.softness, c.bend = d.bend, c.compress = d.compress, c.stretch = d.stretch;
    }
    for (SkTransform& c : s->transforms) {
        const SkTransformData& d = *c.data;
        c.rotateMix = d.rotateMix, c.translateMix = d.translateMix, c.scaleMix = d.scaleMix, c.shearMix = d.shearMix;
    }
    for (SkPath& c : s->paths) {
        const SkPathData& d = *c.data;
        c.position = d.position, c.spacing = d.spacing, c.rotateMix = d.rotateMix, c.translateMix = d.translateMix;
    }
}

void SkSkeleton_SetSlotsToSetupPose(SkSkeleton* s)
{
    // The setup draw order is the slot order, rebuilt here to undo any reordering.
    s->drawOrder.clear();
    for (size_t i = 0; i < s->slots.size(); ++i) {
        SkSlot& slot = s->slots[i];
        s->drawOrder.push_back(&slot);
        slot.r = slot.data->r, slot.g = slot.data->g, slot.b = slot.data->b, slot.a = slot.data->a;
        // The name is looked up through the current skin, so the same setup name can show
        // different attachments. A name found in neither skin empties the slot.
        SkSlot_SetAttachment(&slot, slot.data->attachmentName.empty()
                                        ? nullptr
                                        : SkSkeleton_GetAttachment(s, int32_t(i), slot.data->attachmentName));
    }
}

void SkSlot_SetAttachment(SkSlot* slot, const SkAttachment* a)
{
    if (slot->attachment == a)
        return;
    // Offsets fit the vertices of one deform source, so they survive a swap between a linked mesh
    // and its source but not a swap to an unrelated attachment. The null tests come first because
    // SkAttachment_DeformSource dereferences its argument.
    if (a == nullptr || slot->attachment == nullptr ||
        SkAttachment_DeformSource(a) != SkAttachment_DeformSource(slot->attachment))
        slot->deform.clear();
    slot->attachment = a;
}

// Swaps attachments only when no skin was set before, and only in slots whose setup name the new
// skin holds. Going from one skin to another, or to none, leaves the slots showing what they had
// until something sets them, such as SkSkeleton_SetSlotsToSetupPose.
void SkSkeleton_SetSkinByName(SkSkeleton* s, const char* name)
{
    const SkSkin* skin = nullptr;
    if (name != nullptr) {
        skin = s->data->FindSkin(name);
        if (skin == nullptr)
            return;
        if (s->skin == nullptr)
            for (size_t i = 0; i < s->slots.size(); ++i)
                if (!s->slots[i].data->attachmentName.empty())
                    if (const SkAttachment* a = skin->Find(int32_t(i), s->slots[i].data->attachmentName))
                        SkSlot_SetAttachment(&s->slots[i], a);
    }
    s->skin = skin;
    // Skin-only bones and constraints become active or inactive with the skin, so the order has to
    // be rebuilt after `skin` is assigned.
    SkSkeleton_UpdateCache(s);
}

const SkAttachment* SkSkeleton_GetAttachment(const SkSkeleton* s, int32_t slot, const std::string& name)
{
    if (s->skin)
        if (const SkAttachment* a = s->skin->Find(slot, name))
            return a;
    return s->data->defaultSkin ? s->data->defaultSkin->Find(slot, name) : nullptr;
}

void SkSkeleton_UpdateWorldTransform(SkSkeleton* s)
{
    // Constraints read applied values: they start as the animated ones. A bone computed from
    // its own entry is marked so there; a bone only a constraint computes is marked here.
    for (int32_t index : s->constrained)
        s->bones[size_t(index)].applied = kSkAppliedLocal;
    // Each entry reads world values left by earlier ones, so a parent has to come before its
    // children and a target before its constraint. The loop does not test `active`; what runs is
    // decided by what the update order holds.
    for (const SkUpdate& u : s->updateOrder) {
        switch (u.kind) {
        case kSkUpdateBone:
            SkBone_UpdateWorldFromLocal(*s, &s->bones[size_t(u.index)]);
            break;
        case kSkUpdateIk:
            SkIk_Apply(s, s->ik[size_t(u.index)]);
            break;
        case kSkUpdateTransform:
            SkTransform_Apply(s, s->transforms[size_t(u.index)]);
            break;
        case kSkUpdatePath:
            SkPath_Apply(s, &s->paths[size_t(u.index)]);
            break;
        }
    }
}

SkBone* SkSkeleton_FindBone(SkSkeleton* s, const std::string& name)
{
    // A linear search that returns the first match; the pointer aims into the skeleton's own
    // vector.
    for (SkBone& b : s->bones)
        if (b.data->name == name)
            return &b;
    return nullptr;
}

int32_t SkSkeleton_FindSlotIndex(const SkSkeleton* s, const std::string& name)
{
    for (size_t i = 0; i < s->slots.size(); ++i)
        if (s->slots[i].data->name == name)
            return int32_t(i);
    return -1;
}

// The angle of the world X axis, the matrix column (a, c), within -180 to 180 degrees: a = 0, c =
// 1 gives 90. The Y version does the same with the column (b, d).
float SkBone_WorldRotationX(const SkBone& b) { return std::atan2(b.c, b.a) * kRadDeg; }
float SkBone_WorldRotationY(const SkBone& b) { return std::atan2(b.d, b.b) * kRadDeg; }
float SkBone_WorldScaleX(const SkBone& b) { return std::sqrt(b.a * b.a + b.b * b.b) * b.worldSignX; }
float SkBone_WorldScaleY(const SkBone& b) { return std::sqrt(b.c * b.c + b.d * b.d) * b.worldSignY; }
