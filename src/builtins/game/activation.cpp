// Activation and deactivation built-ins of the "Game.." group: by object, by a rectangle of the
// room or all at once. A flag changes at once and every later query sees it; the instance moves
// between the room's two lists when the step applies the activation list after the phase.
#include "builtins/game/game_families.h"

#include <initializer_list>

#include "core/containers/list.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/instances/iterator.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"

namespace {

// One reusable list for the instances a call gathers: it keeps its block between calls, so a
// game that (de)activates every step allocates only while the list still grows.
List<CInstance*>& Gathered()
{
    static List<CInstance*> list;
    return list;
}

void Deactivate(CInstance* instance)
{
    g_ActivationChanges.AddUnique(instance);
    instance->SetDeactivated(true);
}

void Activate(CInstance* instance)
{
    g_ActivationChanges.AddUnique(instance);
    instance->SetDeactivated(false);
}

// Fills the gathering list with the room's unmarked instances whose deactivated flag is as
// asked, from both lists: an instance whose flag changed earlier in the phase still sits in its
// old list.
List<CInstance*>& Gather(bool deactivated)
{
    List<CInstance*>& list = Gathered();
    list.Clear();
    if (g_CurrentRoom == nullptr)
        return list;
    for (CInstance* head : {g_CurrentRoom->activeHead, g_CurrentRoom->deactivatedHead})
        for (CInstance* instance = head; instance != nullptr; instance = instance->i_next)
            if (!instance->i_marked && instance->i_deactivated == deactivated)
                list.Add(instance);
    return list;
}

// The region of the call being made, in single precision.
struct Region {
    float left, top, right, bottom;
    bool inside;
};

Region ReadRegion(ScriptValue* args)
{
    Region r;
    r.left = GetArgFloat(args, 0);
    r.top = GetArgFloat(args, 1);
    r.right = r.left + GetArgFloat(args, 2);
    r.bottom = r.top + GetArgFloat(args, 3);
    r.inside = GetArgBool(args, 4);
    return r;
}

// Whether the instance's box lies wholly outside the region; touching edges overlap.
bool BoxOutside(CInstance* instance, const Region& r)
{
    if (instance->i_bboxdirty)
        instance->Compute_BoundingBox(true);
    const BoundingBox& b = instance->i_bbox;
    return float(b.left) > r.right || r.left > float(b.right) || r.top > float(b.bottom) ||
           float(b.top) > r.bottom;
}

bool PointOutside(const CInstance* instance, const Region& r)
{
    return r.left > instance->i_x || instance->i_x > r.right || r.top > instance->i_y || instance->i_y > r.bottom;
}

// Self active again after a region or an all call that deactivated it, when not me is asked.
void KeepSelf(CInstance* self, bool notMe)
{
    if (notMe && self != nullptr && !self->i_marked && self->i_deactivated)
        Activate(self);
}

void F_DeactivateAll(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const bool notMe = GetArgBool(args, 0);
    List<CInstance*>& list = Gather(false);
    for (int i = 0; i < list.count; ++i)
        if (!list[i]->i_marked && !list[i]->i_deactivated)
            Deactivate(list[i]);
    KeepSelf(self, notMe);
}

void F_DeactivateObject(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    List<CInstance*>& list = Gathered();
    list.Clear();
    InstanceIterator it;
    it.Init(GetArgInt32(args, 0), self, other, false);
    for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current()) {
        it.Next();
        if (instance->i_marked || instance->i_deactivated)
            continue;
        instance->SetDeactivated(true);
        list.Add(instance);
    }
    for (int i = 0; i < list.count; ++i)
        g_ActivationChanges.AddUnique(list[i]);
}

void F_DeactivateRegion(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const Region region = ReadRegion(args);
    const bool notMe = GetArgBool(args, 5);
    List<CInstance*>& list = Gather(false);
    for (int i = 0; i < list.count; ++i)
        if (BoxOutside(list[i], region) != region.inside)
            Deactivate(list[i]);
    KeepSelf(self, notMe);
}

void F_ActivateAll(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*)
{
    List<CInstance*>& list = Gather(true);
    for (int i = 0; i < list.count; ++i)
        Activate(list[i]);
}

bool ObjectIs(const CInstance* instance, int32_t index)
{
    return instance->i_objindex == index || (instance->i_object != nullptr && instance->i_object->IsDescendantOf(index));
}

void F_ActivateObject(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    const int32_t target = GetArgInt32(args, 0);
    if (target == kTargetSelf || target == kTargetOther) {
        CInstance* instance = target == kTargetSelf ? self : other;
        if (instance != nullptr && !instance->i_marked)
            Activate(instance);
        return;
    }
    if (target >= kFirstInstanceId) {
        CInstance* instance = Instance_Find(target);
        if (instance != nullptr && !instance->i_marked && instance->i_deactivated)
            Activate(instance);
        return;
    }
    if (target != kTargetAll && target < 0)
        return;
    List<CInstance*>& list = Gather(true);
    for (int i = 0; i < list.count; ++i)
        if (target == kTargetAll || ObjectIs(list[i], target))
            Activate(list[i]);
}

void F_ActivateRegion(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const Region region = ReadRegion(args);
    List<CInstance*>& list = Gather(true);
    for (int i = 0; i < list.count; ++i) {
        CInstance* instance = list[i];
        SpriteCollisionInfo info;
        const bool shaped = instance->CollisionSprite(&info);
        const bool outside = shaped ? BoxOutside(instance, region) : PointOutside(instance, region);
        if (outside != region.inside)
            Activate(instance);
    }
}

// An element of an exception list matches the instance when it is the instance's object or id,
// or an existing object that is an ancestor of the instance's object.
bool ListMatches(const ScriptValue& list, const CInstance* instance)
{
    if (ValueKind(list) != VALUE_ARRAY || list.arr == nullptr || list.arr->rowCount < 1)
        return false;
    const ArrayRow& row = list.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        ScriptValue element = row.items[i];
        const double value = GetValueReal(&element);
        if (value == double(instance->i_objindex) || value == double(instance->i_id))
            return true;
        if (value >= 0 && value < double(kFirstInstanceId) && Object_Exists(int32_t(value)) &&
            instance->i_object != nullptr && instance->i_object->IsDescendantOf(int32_t(value)))
            return true;
    }
    return false;
}

void F_DeactivateRegionSpecial(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const Region region = ReadRegion(args);
    const bool notMe = GetArgBool(args, 5);
    // The arguments stay the caller's for the whole call; reading them in place is enough.
    const ScriptValue& keep = args[6];
    const ScriptValue& remove = args[7];
    List<CInstance*>& list = Gather(false);
    for (int i = 0; i < list.count; ++i) {
        CInstance* instance = list[i];
        if (ListMatches(remove, instance)) {
            Deactivate(instance);
            continue;
        }
        if (ListMatches(keep, instance))
            continue;
        if (BoxOutside(instance, region) != region.inside)
            Deactivate(instance);
    }
    KeepSelf(self, notMe);
}

}  // namespace

void GameFns_RegisterActivation()
{
    Function_Add("instance_deactivate_all", F_DeactivateAll, 1, 0);
    Function_Add("instance_deactivate_object", F_DeactivateObject, 1, 0);
    Function_Add("instance_deactivate_region", F_DeactivateRegion, 6, 0);
    Function_Add("instance_activate_all", F_ActivateAll, 0, 0);
    Function_Add("instance_activate_object", F_ActivateObject, 1, 0);
    Function_Add("instance_activate_region", F_ActivateRegion, 5, 0);
    Function_Add("instance_deactivate_region_special", F_DeactivateRegionSpecial, 8, 0);
}
