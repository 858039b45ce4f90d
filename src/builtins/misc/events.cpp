// Event built-ins of the "Misc.." group: running the parent's handler of the current event, and
// running an event of self's object or of any object for self.
#include "builtins/misc/misc_families.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"
#include "world/events/perform_event.h"

namespace {

// User events 0 to 15 are the other-events 10 to 25.
constexpr int32_t kFirstUserEvent = 10;

// The lookup starts from Current_Event_Object and not from self, so the parent is that of the
// object recorded for the running event, even where self belongs to a descendant.
void F_EventInherited(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue*)
{
    CObjectDef* object = Object_Data(Current_Event_Object);
    // The null test has to come first because parentIndex is read through the pointer. Without an
    // existing parent the call quietly does nothing.
    if (object == nullptr || !Object_Exists(object->parentIndex))
        return;
    PerformEvent(self, other, object->parentIndex, Current_Event_Type, Current_Event_Number);
}

void F_EventPerform(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    const int32_t type = GetArgInt32(args, 0);
    const int32_t number = GetArgInt32(args, 1);
    // Without a self there is no instance to perform the event on, so the call is skipped.
    if (self != nullptr)
        PerformInstanceEvent(self, other, type, number);
}

void F_EventUser(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    const int32_t n = GetArgInt32(args, 0);
    // event_user(0) performs other-event 10 and event_user(15) performs 25.
    if (self != nullptr)
        PerformInstanceEvent(self, other, kEventOther, n + kFirstUserEvent);
}

// The object index comes from the script, so the handler may belong to an object unrelated to
// self.
void F_EventPerformObject(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    const int32_t object = GetArgInt32(args, 0);
    const int32_t type = GetArgInt32(args, 1);
    const int32_t number = GetArgInt32(args, 2);
    PerformEvent(self, other, object, type, number);
}

}  // namespace

void MiscFns_RegisterEvents()
{
    Function_Add("event_inherited", F_EventInherited, 0, 0);
    Function_Add("event_perform", F_EventPerform, 2, 0);
    Function_Add("event_user", F_EventUser, 1, 0);
    Function_Add("event_perform_object", F_EventPerformObject, 3, 0);
}
