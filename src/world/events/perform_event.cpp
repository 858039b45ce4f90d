// Event handler search, performing with the pending-room filter and the nesting limit, and
// timeline moments.
#include "world/events/perform_event.h"

#include "script/value.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/code/script.h"
#include "vm/debug/vm_error.h"
#include "world/instances/instance.h"
#include "world/events/event_table.h"
#include "world/events/instance_walk.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"

TimeLineLink g_TimeLineLink = {};

namespace {

// The handler along the chain from the object up its ancestors; *owner follows the chain.
CEvent* ChainSearch(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner)
{
    *owner = objectIndex;
    CObjectDef* object = Object_Data(objectIndex);
    while (object != nullptr) {
        if (CEvent* event = object->GetEvent(type, number))
            return event;
        const int32_t parent = object->parentIndex;
        if (parent < 0 || !Object_Exists(parent))
            return nullptr;
        object = Object_Data(parent);
        if (object != nullptr)
            *owner = parent;
    }
    return nullptr;
}

// Events a pending room change lets through for persistent instances or rooms.
bool RunsWhileRoomPending(int32_t type)
{
    return type == kEventCreate || type == kEventDestroy || type == kEventAlarm || type == kEventOther ||
           type == kEventPreCreate;
}

bool HeldBack(CInstance* self, int32_t type)
{
    if (type == kEventCleanUp)
        return g_ErrorPending;
    if (RoomChangeRequest == -1)
        return false;
    const bool persistent = (self != nullptr && self->i_persistent) || Run_RoomIsPersistent();
    return !(persistent && RunsWhileRoomPending(type));
}

// The object's resolved entry, or null when the table cannot answer (the search along the
// chain must). An instance's own object is taken from its pointer when that names the index.
const ResolvedEvent* FromTable(CInstance* self, int32_t objectIndex, int32_t type, int32_t number)
{
    CObjectDef* object = self != nullptr ? self->i_object : nullptr;
    if (object == nullptr || object->index != objectIndex)
        object = Object_Data(objectIndex);
    return object != nullptr ? object->ResolvedEntry(type, number) : nullptr;
}

// The handler from the object's resolved table, or by the search along the chain.
CEvent* Resolve(CInstance* self, int32_t objectIndex, int32_t type, int32_t number, int32_t* owner)
{
    if (const ResolvedEvent* found = FromTable(self, objectIndex, type, number)) {
        *owner = found->owner;
        return found->handler;
    }
    return FindEventHandler(objectIndex, type, number, owner);
}

void Perform(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    int32_t owner = objectIndex;
    if (CEvent* handler = Resolve(self, objectIndex, type, number, &owner))
        VM_RunEvent(handler->code, self, other, owner, type, number);
}

// PerformInstanceEvent the general way: a stale table built first, the held-back test after
// the lookup (both are free of side effects), the search when the table cannot answer.
__attribute__((noinline)) void PerformOwnEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number)
{
    if (const ResolvedEvent* found = FromTable(instance, instance->i_objindex, type, number)) {
        if (found->handler != nullptr && !HeldBack(instance, type))
            VM_RunEvent(found->handler->code, instance, other, found->owner, type, number);
        return;
    }
    PerformEvent(instance, other, instance->i_objindex, type, number);
}

}  // namespace

CEvent* FindEventHandler(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner)
{
    if (CEvent* event = ChainSearch(objectIndex, type, number, owner))
        return event;
    *owner = objectIndex;
    if (type != kEventCollision)
        return nullptr;
    // A collision with an instance of B also answers to the handlers for B's ancestors.
    CObjectDef* other = Object_Data(number);
    if (other == nullptr)
        return nullptr;
    for (int32_t parent = other->parentIndex; parent >= 0;) {
        if (!Object_Exists(parent))
            return nullptr;
        if (CEvent* event = ChainSearch(objectIndex, kEventCollision, parent, owner))
            return event;
        CObjectDef* ancestor = Object_Data(parent);
        parent = ancestor != nullptr ? ancestor->parentIndex : -1;
    }
    *owner = objectIndex;
    return nullptr;
}

// Runs the handler's code with the "relative" flag cleared; its result is thrown away.
void CEvent_Execute(CEvent* event, CInstance* self, CInstance* other)
{
    if (event == nullptr || event->code == nullptr)
        return;
    const bool relative = Argument_Relative;
    Argument_Relative = false;
    Code_RunEventCode(self, other, event->code, nullptr, 0);
    Argument_Relative = relative;
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    if (HeldBack(self, type))
        return;
    Perform(self, other, objectIndex, type, number);
}

void PerformEventDirect(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                        int32_t number)
{
    Perform(self, other, objectIndex, type, number);
}

void PerformInstanceEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number)
{
    if (instance == nullptr)
        return;
    // The common case, kept free of calls but the one that runs the handler: the instance's own
    // object answers from its current table, and no room change is pending. Most lookups
    // (animation end, path end) find nothing to run.
    const CObjectDef* object = instance->i_object;
    if (object != nullptr && object->index == instance->i_objindex &&
        object->resolved.generation == g_EventTableGeneration) {
        if (const ResolvedEvent* found = object->CurrentEntry(type, number)) {
            if (found->handler == nullptr)
                return;
            if (RoomChangeRequest == -1 && type != kEventCleanUp)
                return VM_RunEvent(found->handler->code, instance, other, found->owner, type, number);
        }
    }
    PerformOwnEvent(instance, other, type, number);
}

void PerformEventAll(int32_t type, int32_t number)
{
    if (RoomChangeRequest != -1)
        return;
    InstanceWalk_List(
        Run_ActiveHead(), [](const CInstance* i) { return !i->i_marked && !i->i_deactivated; },
        [=](CInstance* i) { PerformEvent(i, i, i->i_objindex, type, number); });
}

void PerformTimeLineEvent(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment)
{
    if (RoomChangeRequest != -1 || g_TimeLineLink.momentEntry == nullptr || timeLine < 0)
        return;
    const intptr_t entry = g_TimeLineLink.momentEntry(timeLine, moment);
    if (entry == 0)
        return;
    const CurrentEventScope event(timeLine, kTimeLineEventType,
                                  g_TimeLineLink.momentTime ? g_TimeLineLink.momentTime(timeLine, moment) : 0);
    if (g_TimeLineLink.momentRunning)
        g_TimeLineLink.momentRunning(true);
    if ((entry & 1) != 0) {
        ScriptValue result;
        SetReal(result, 0.0);
        Script_Perform(int32_t(entry >> 1), self, other, 0, &result, nullptr);
        ReleaseValue(result);
    } else {
        CEvent_Execute(reinterpret_cast<CEvent*>(entry), self, other);
    }
    if (g_TimeLineLink.momentRunning)
        g_TimeLineLink.momentRunning(false);
}
