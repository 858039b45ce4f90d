// Object asset built-ins of the "Resource.." group: reading and changing object definitions
// (sprite, flags, depth, mask, parent), the ancestor test, and making and deleting objects.
// Each reads the object index first; a missing object gives the neutral result and changes
// nothing.
#include "builtins/resources/resource_families.h"
#include "core/system/console.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/events/event_list.h"
#include "world/gamefile/header.h"
#include "world/instances/object.h"

namespace {

// Null for a missing object. Callers test it before touching a field, which is what makes a bad
// index harmless to the definitions.
CObjectDef* ArgObject(ScriptValue* args) { return Object_Data(GetArgInt32(args, 0)); }

void F_ObjectExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, Object_Exists(GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_ObjectGetName(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* name = Object_Name(GetArgInt32(args, 0));
    // Object_Name may give null, which is turned into an empty string before it reaches
    // SetValueString.
    SetValueString(result, name != nullptr ? name : "");
}

// A getter of one field: the value, or the neutral value for a missing object.
template <typename Read>
void Get(ScriptValue* result, ScriptValue* args, double missing, Read read)
{
    // The read function runs only for an existing object and so takes a reference. Converting to
    // double here lets one helper serve integer fields and bool tests alike.
    CObjectDef* object = ArgObject(args);
    SetReal(*result, object != nullptr ? double(read(*object)) : missing);
}

void F_GetSprite(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    // A definition whose stored sprite index is -1 answers the same as a missing object.
    Get(r, a, -1, [](const CObjectDef& o) { return o.spriteIndex; });
}
void F_GetSolid(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    // The comparison with 0 matters: without it the raw bit would reach the script, so a flag with
    // the value 4 would read as 4 instead of 1.
    Get(r, a, 0, [](const CObjectDef& o) { return (o.flags & kObjectSolid) != 0; });
}
void F_GetVisible(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    Get(r, a, 0, [](const CObjectDef& o) { return (o.flags & kObjectVisible) != 0; });
}
void F_GetPersistent(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    Get(r, a, 0, [](const CObjectDef& o) { return (o.flags & kObjectPersistent) != 0; });
}
void F_GetDepth(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    Get(r, a, -1, [](const CObjectDef& o) { return o.depth; });
}
void F_GetMask(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    Get(r, a, -1, [](const CObjectDef& o) { return o.maskIndex; });
}
void F_GetParent(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    Get(r, a, -1, [](const CObjectDef& o) { return o.parentIndex; });
}
void F_GetPhysics(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    Get(r, a, 0, [](const CObjectDef& o) { return o.usesPhysics; });
}

// Whether ancestor is the parent of the object, of its parent, and so on; -1 (no parent)
// answers true for every existing object. The walk stops after as many steps as there are
// objects, so a loop in the chain ends it.
void F_IsAncestor(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Only a match writes the result; a walk that ends without one leaves it as the built-in
    // received it.
    CObjectDef* object = ArgObject(args);
    const int32_t ancestor = GetArgInt32(args, 1);
    // Allows g_ObjectCount + 1 rounds. With 3 objects a chain without a loop has at most 3 links,
    // so the limit never cuts a proper chain short.
    for (int32_t steps = 0; object != nullptr && steps <= g_ObjectCount; ++steps) {
        // The parent is compared before the walk moves up, so an object isn't counted as its own
        // ancestor. If 5 has parent 3 and 3 has none, asking 5 for 3 matches in the first round,
        // and asking for -1 matches in the second, at 3.
        if (object->parentIndex == ancestor) {
            SetReal(*result, 1.0);
            return;
        }
        object = Object_Data(object->parentIndex);
    }
}

// Sets or clears one bit and leaves the others. With flags 5 and bit 4, switching off gives 1 and
// switching on keeps 5. A missing object is ignored without a report.
void SetFlag(ScriptValue* args, uint32_t bit)
{
    CObjectDef* object = ArgObject(args);
    const bool on = GetArgBool(args, 1);
    if (object != nullptr)
        object->flags = on ? object->flags | bit : object->flags & ~bit;
}

void F_SetSolid(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) { SetFlag(a, kObjectSolid); }
void F_SetVisible(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) { SetFlag(a, kObjectVisible); }
void F_SetPersistent(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) { SetFlag(a, kObjectPersistent); }
void F_SetCollisions(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) { SetFlag(a, kObjectCollisions); }

// A setter of one integer field.
void SetField(ScriptValue* args, int32_t CObjectDef::*field)
{
    // The field is chosen by a pointer to member, so only int32_t fields of CObjectDef fit. The
    // value is stored as given, with no check that it names an existing sprite or mask.
    CObjectDef* object = ArgObject(args);
    const int32_t value = GetArgInt32(args, 1);
    if (object != nullptr)
        object->*field = value;
}

void F_SetSprite(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) { SetField(a, &CObjectDef::spriteIndex); }
void F_SetDepth(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) { SetField(a, &CObjectDef::depth); }
void F_SetMask(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* a) { SetField(a, &CObjectDef::maskIndex); }

void F_SetParent(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    const int32_t parent = GetArgInt32(args, 1);
    CObjectDef* object = Object_Data(index);
    // Making an object its own parent is dropped here without a report, ahead of the cycle test,
    // which looks only at descendants.
    if (index == parent || object == nullptr)
        return;
    // Any negative parent means none, so there is nothing to look up and no cycle to fear.
    if (parent >= 0) {
        CObjectDef* parentObject = Object_Data(parent);
        if (parentObject == nullptr) {
            ReportScriptError("Setting a non-existing parent.", false);
            return;
        }
        // If 2 has parent 1, then setting 1's parent to 2 is refused here, because 2 descends from
        // 1. Walks up the parent chain count on there being no loop.
        if (parentObject->IsDescendantOf(index)) {
            ReportScriptError("Creating a cycle in the parent relation.", false);
            return;
        }
    }
    // The instance lists of the old and new ancestors follow the change.
    if (object->SetParent(parent < 0 ? -1 : parent))
        Object_BuildEventLists();
}

void F_ObjectAdd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    // The answer is what Object_Add returns. The event lists are not rebuilt here, unlike after a
    // deletion or a change of parent.
    SetReal(*result, Object_Add());
}

void F_ObjectDelete(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    // Both failures return with a report and leave the result unwritten; only a completed deletion
    // writes 1.
    if (!Object_Exists(index)) {
        ReportScriptError("Trying to delete non-existing object.", false);
        return;
    }
    // Object_Delete can turn the request down, and the lists are then left as they are.
    if (!Object_Delete(index)) {
        ReportScriptError("Trying to delete an object that is in use.", false);
        return;
    }
    // Follows the deletion, so that the lists are built from the objects that remain.
    Object_BuildEventLists();
    SetReal(*result, 1.0);
}

// Clearing a handler has no step of its own here, so the handler keeps its code; the event
// lists are rebuilt all the same.
void F_EventClear(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CObjectDef* object = ArgObject(args);
    const int32_t type = GetArgInt32(args, 1);
    const int32_t number = GetArgInt32(args, 2);
    // The rebuild is skipped when the object is missing or GetEvent finds no handler for this type
    // and number.
    if (object != nullptr && object->GetEvent(type, number) != nullptr)
        Object_BuildEventLists();
}

void F_EventAdd(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*)
{
    // Reads none of its arguments and changes no object; the name stays callable and only prints
    // this line.
    DebugConsole->Output("object_event_add :: deprecated function\n");
}

}  // namespace

void ResourceFns_RegisterObjects()
{
    Function_Add("object_name", F_ObjectGetName, 1, 0);
    Function_Add("object_exists", F_ObjectExists, 1, 0);
    Function_Add("object_get_name", F_ObjectGetName, 1, 0);
    Function_Add("object_get_sprite", F_GetSprite, 1, 0);
    Function_Add("object_get_solid", F_GetSolid, 1, 0);
    Function_Add("object_get_visible", F_GetVisible, 1, 0);
    // The header must be loaded before this runs, as the choice is made once, at registration. In
    // a version-2 game this function doesn't add the depth pair at all, instead of adding handlers
    // that fail.
    if (!g_GameHeader.version2) {
        Function_Add("object_get_depth", F_GetDepth, 1, 0);
        Function_Add("object_set_depth", F_SetDepth, 2, 0);
    }
    Function_Add("object_get_persistent", F_GetPersistent, 1, 0);
    Function_Add("object_get_mask", F_GetMask, 1, 0);
    Function_Add("object_get_parent", F_GetParent, 1, 0);
    Function_Add("object_get_physics", F_GetPhysics, 1, 0);
    Function_Add("object_is_ancestor", F_IsAncestor, 2, 0);
    Function_Add("object_set_sprite", F_SetSprite, 2, 0);
    Function_Add("object_set_solid", F_SetSolid, 2, 0);
    Function_Add("object_set_visible", F_SetVisible, 2, 0);
    Function_Add("object_set_persistent", F_SetPersistent, 2, 0);
    Function_Add("object_set_mask", F_SetMask, 2, 0);
    Function_Add("object_set_parent", F_SetParent, 2, 0);
    // The collisions flag has a setter but no getter among these names.
    Function_Add("object_set_collisions", F_SetCollisions, 2, 0);
    Function_Add("object_add", F_ObjectAdd, 0, 0);
    Function_Add("object_delete", F_ObjectDelete, 1, 0);
    // The three arguments are the object, the event type and the event number, as F_EventClear
    // reads them.
    Function_Add("object_event_clear", F_EventClear, 3, 0);
    Function_Add("object_event_add", F_EventAdd, 4, 0);
}
