// The order a pose computes a skeleton in: constraints in their shared order, each after the
// bones it reads, and every bone after its parent. A constraint owns the world transform of
// the bones it constrains; their descendants come again after it, so they follow the
// constrained pose. Built when the skeleton is made and whenever the skin changes, which also
// decides the active skin-only bones (with their ancestors) and constraints.
#include <algorithm>

#include "assets/skeleton/runtime.h"

namespace {

bool Listed(const std::vector<int32_t>& list, size_t index)
{
    return std::find(list.begin(), list.end(), int32_t(index)) != list.end();
}

// Adds the bone after its unsorted ancestors (bones come after their parents, so a walk up
// and back down needs no recursion).
void Sort(SkSkeleton* s, SkBone* b, std::vector<SkBone*>* chain)
{
    chain->clear();
    for (; b && !b->sorted; b = b->parent)
        chain->push_back(b);
    for (auto it = chain->rbegin(); it != chain->rend(); ++it) {
        (*it)->sorted = true;
        s->updateOrder.push_back({kSkUpdateBone, int32_t(*it - s->bones.data())});
    }
}

// Marks every descendant of the bone unsorted, so it is computed again later.
void Unsort(SkSkeleton* s, size_t bone, std::vector<uint8_t>* below)
{
    below->assign(s->bones.size(), 0);
    (*below)[bone] = 1;
    for (size_t i = bone + 1; i < s->bones.size(); ++i) {
        const int32_t parent = s->bones[i].data->parent;
        if (parent >= 0 && (*below)[size_t(parent)]) {
            (*below)[i] = 1;
            if (s->bones[i].active)
                s->bones[i].sorted = false;
        }
    }
}

// A constraint acts only while its target and every bone it moves are active.
bool Active(const SkSkeleton& s, const std::vector<int32_t>& bones)
{
    for (int32_t b : bones)
        if (!s.bones[size_t(b)].active)
            return false;
    return true;
}

struct Entry {
    int32_t order;
    SkUpdateKind kind;
    int32_t index;
};

// Decides which constraints of a kind act (their target active, every bone they move active,
// and when skin-only, listed by the skin) and lists those.
template <class Constraint, class TargetActive>
void Activate(const SkSkeleton& s, std::vector<Constraint>* list, const std::vector<int32_t>* skinList,
              SkUpdateKind kind, std::vector<Entry>* out, TargetActive targetActive)
{
    for (size_t i = 0; i < list->size(); ++i) {
        Constraint& c = (*list)[i];
        c.active = targetActive(*c.data) && Active(s, c.data->bones) &&
                   (!c.data->skinRequired || (skinList && Listed(*skinList, i)));
        if (c.active)
            out->push_back({c.data->order, kind, int32_t(i)});
    }
}

}  // namespace

void SkSkeleton_UpdateCache(SkSkeleton* s)
{
    const SkData& d = *s->data;
    const SkSkin* skin = s->skin;
    // Active bones: every bone not skin-only, and the skin's with their ancestors.
    for (size_t i = 0; i < s->bones.size(); ++i) {
        SkBone& b = s->bones[i];
        b.active = !b.data->skinRequired;
    }
    if (skin)
        for (int32_t index : skin->bones)
            for (SkBone* b = &s->bones[size_t(index)]; b; b = b->parent)
                b->active = true;
    for (SkBone& b : s->bones)
        b.sorted = !b.active;   // inactive bones are never added
    std::vector<Entry> constraints;
    Activate(*s, &s->ik, skin ? &skin->ik : nullptr, kSkUpdateIk, &constraints,
             [&](const SkIkData& c) { return s->bones[size_t(c.target)].active; });
    Activate(*s, &s->transforms, skin ? &skin->transforms : nullptr, kSkUpdateTransform, &constraints,
             [&](const SkTransformData& c) { return s->bones[size_t(c.target)].active; });
    Activate(*s, &s->paths, skin ? &skin->paths : nullptr, kSkUpdatePath, &constraints,
             [&](const SkPathData& c) { return s->slots[size_t(c.targetSlot)].bone->active; });
    // Ties keep the kinds' order (IK, transform, path) and the file's.
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const Entry& a, const Entry& b) { return a.order < b.order; });
    s->updateOrder.clear();
    s->constrained.clear();
    std::vector<SkBone*> chain;
    std::vector<uint8_t> below;
    const std::vector<int32_t>* constrained = nullptr;
    for (const Entry& e : constraints) {
        switch (e.kind) {
        case kSkUpdateIk: {
            const SkIkData& c = *s->ik[size_t(e.index)].data;
            Sort(s, &s->bones[size_t(c.target)], &chain);
            Sort(s, &s->bones[size_t(c.bones[0])], &chain);
            constrained = &c.bones;
            break;
        }
        case kSkUpdateTransform: {
            const SkTransformData& c = *s->transforms[size_t(e.index)].data;
            Sort(s, &s->bones[size_t(c.target)], &chain);
            for (int32_t b : c.bones)
                Sort(s, c.local ? s->bones[size_t(b)].parent : &s->bones[size_t(b)], &chain);
            constrained = &c.bones;
            break;
        }
        case kSkUpdatePath: {
            const SkPathData& c = *s->paths[size_t(e.index)].data;
            Sort(s, s->slots[size_t(c.targetSlot)].bone, &chain);
            // The bones a weighted path of that slot follows, in the skin and the default skin.
            for (const SkSkin* from : {skin, static_cast<const SkSkin*>(d.defaultSkin)}) {
                if (from == nullptr)
                    continue;
                for (const SkSkinEntry& entry : from->entries) {
                    const SkAttachment* a = entry.attachment;
                    if (entry.slot != c.targetSlot || a->kind != kSkPath)
                        continue;
                    for (size_t k = 0; k < a->bones.size(); k += size_t(a->bones[k]) + 1)
                        for (int32_t j = 1; j <= a->bones[k]; ++j)
                            Sort(s, &s->bones[size_t(a->bones[k + size_t(j)])], &chain);
                }
            }
            for (int32_t b : c.bones)
                Sort(s, &s->bones[size_t(b)], &chain);
            constrained = &c.bones;
            break;
        }
        case kSkUpdateBone:
            break;
        }
        s->updateOrder.push_back({e.kind, e.index});
        for (int32_t b : *constrained)
            Unsort(s, size_t(b), &below);
        for (int32_t b : *constrained) {
            s->bones[size_t(b)].sorted = true;
            if (std::find(s->constrained.begin(), s->constrained.end(), b) == s->constrained.end())
                s->constrained.push_back(b);
        }
    }
    for (SkBone& b : s->bones)
        Sort(s, &b, &chain);
}
