// The instance iterator.
#include "world/instances/iterator.h"

#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/instance_pending.h"
#include "world/instances/object.h"

namespace {

// From position on, the first instance of a pending list that was changed to the target.
CInstance* ScanPending(const PendingInstanceList& list, int32_t target, int32_t* position)
{
    // The position is left on the match, so asking again without a step finds the same entry. When
    // nothing matches it stays unchanged, and the caller resets it.
    for (int32_t i = *position; i < list.count; ++i) {
        if (list.items[i]->i_objindex == target) {
            *position = i;
            return list.items[i];
        }
    }
    return nullptr;
}

} // namespace

// Every field is set again, so an iterator can be reused for another walk. An index without an
// object stays in kObjectList with a null node, and Current then answers null at once.
void InstanceIterator::Init(int32_t t, CInstance* self, CInstance* other, bool deactivated)
{
    node = nullptr;
    cursor = nullptr;
    deactivatedCursor = nullptr;
    object = nullptr;
    single = nullptr;
    position = 0;
    target = t;
    state = kSingle;
    includeDeactivated = deactivated;
    if (t == kTargetAll) {
        cursor = g_InstanceWorld.activeHead ? g_InstanceWorld.activeHead() : nullptr;
        state = kActiveList;
    } else if (t == kTargetSelf || t == kTargetOther) {
        single = t == kTargetSelf ? self : other;
    } else if (t >= kFirstInstanceId) {
        single = Instance_Find(t);
    } else {
        state = kObjectList;
        object = Object_Data(t);
        if (object != nullptr) {
            node = object->allInstances.First();
            // Current takes a null node for the end of the walk, so an empty object list must go
            // straight on to the pending changes.
            if (node == nullptr)
                state = kObjectChanges;
        }
    }
}

// Not a plain getter: when a pending list has no further match, it moves the state on and falls
// through to the next source.
CInstance* InstanceIterator::Current()
{
    switch (state) {
    case kSingle:
        return single;
    case kActiveList:
        return cursor;
    case kObjectList:
        return node != nullptr ? node->item : nullptr;
    case kObjectChanges:
        if (CInstance* found = ScanPending(g_ObjectChanges, target, &position))
            return found;
        state = kActivations;
        position = 0;
        [[fallthrough]];
    case kActivations:
        if (CInstance* found = ScanPending(g_ActivationChanges, target, &position))
            return found;
        state = kDeactivated;
        position = 0;
        // The state is already kDeactivated and its cursor still null, so later calls answer null
        // too.
        if (!includeDeactivated)
            return nullptr;
        deactivatedCursor = g_InstanceWorld.deactivatedHead ? g_InstanceWorld.deactivatedHead() : nullptr;
        [[fallthrough]];
    case kDeactivated:
        // The member itself is moved to the match, so that Next steps on from there and not from
        // an instance passed over.
        for (; deactivatedCursor != nullptr; deactivatedCursor = deactivatedCursor->i_next) {
            CInstance* candidate = deactivatedCursor;
            if (candidate->i_objindex == target ||
                (candidate->i_object != nullptr && candidate->i_object->IsDescendantOf(target)))
                return candidate;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// The position may reach the count: with 2 entries, a step from 1 gives 2, and the next scan finds
// nothing and moves on.
void InstanceIterator::StepPending(int32_t count, int32_t nextState)
{
    if (position < count) {
        ++position;
    } else {
        state = nextState;
        position = 0;
    }
}

void InstanceIterator::Next()
{
    switch (state) {
    case kObjectList:
        node = node != nullptr ? node->next : nullptr;
        // Leaving the object list here, and not in Current, keeps a null node from ending the walk
        // before the pending lists are seen.
        if (node == nullptr || node->item == nullptr) {
            state = kObjectChanges;
            position = 0;
        }
        break;
    case kObjectChanges:
        StepPending(g_ObjectChanges.count, kActivations);
        break;
    case kActivations:
        StepPending(g_ActivationChanges.count, kDeactivated);
        break;
    case kDeactivated:
        if (deactivatedCursor != nullptr)
            deactivatedCursor = deactivatedCursor->i_next;
        break;
    case kActiveList:
        if (cursor != nullptr)
            cursor = cursor->i_next;
        break;
    default:
        // A single instance is yielded once; clearing it ends the walk.
        single = nullptr;
        break;
    }
}
