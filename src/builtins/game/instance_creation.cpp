// Instance creation, copying, change, destruction and sprite built-ins of the "Game.." group.
#include "builtins/game/game_families.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/events/instance_walk.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/instances/iterator.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"
#include "world/rooms/room.h"
#include "world/run/run_commands.h"

namespace {

// An instance as a creation's result: its id, or the instance itself as an object value in
// object mode; failure gives failed (or an empty object value).
void SetInstanceResult(ScriptValue* result, CInstance* instance, double failed)
{
    // In object mode failed is not used: a null instance still gives an object value, with a null
    // pointer in it, so a caller's -1 or -4 reaches scripts only in the id mode below.
    if (g_GameHeader.objectGlobals) {
        result->obj = instance;
        result->flags = 0;
        result->kind = VALUE_OBJECT;
        return;
    }
    SetReal(*result, instance != nullptr ? double(instance->i_id) : failed);
}

// The arguments are x, y and the object. The object is the last argument here and in the depth
// form, but the command takes it first.
void F_InstanceCreate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x = GetArgFloat(args, 0);
    const float y = GetArgFloat(args, 1);
    SetInstanceResult(result, Command_InstanceCreate(GetArgInt32(args, 2), x, y), -1);
}

void F_InstanceCreateDepth(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x = GetArgFloat(args, 0);
    const float y = GetArgFloat(args, 1);
    const int32_t depth = GetArgInt32(args, 2);
    SetInstanceResult(result, Command_InstanceCreateDepth(GetArgInt32(args, 3), x, y, depth), -1);
}

// The layer is a name when given as a string, else an id.
void F_InstanceCreateLayer(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const float x = GetArgFloat(args, 0);
    const float y = GetArgFloat(args, 1);
    const int32_t object = GetArgInt32(args, 3);
    // The kind of the value itself decides, without conversion: a string is looked up as a layer
    // name even when its text is a number.
    CInstance* instance = ValueKind(args[2]) == VALUE_STRING
                              ? Command_InstanceCreateLayerName(object, x, y, GetArgString(args, 2))
                              : Command_InstanceCreateLayer(object, x, y, GetArgInt32(args, 2));
    // A failed creation on a layer gives -4, while the two creators above give -1.
    SetInstanceResult(result, instance, -4);
}

void F_InstanceCopy(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const bool perform = GetArgBool(args, 0);
    // A copy needs both an instance to copy and a room to add it to. On this return, and when the
    // room gives no instance, the result is not written.
    if (self == nullptr || g_CurrentRoom == nullptr)
        return;
    CInstance* copy = g_CurrentRoom->AddInstance(self->i_x, self->i_y, self->i_objindex);
    if (copy == nullptr)
        return;
    // The new id is taken before CopyFrom and put back after it, so whatever CopyFrom writes
    // there, the copy keeps the id AddInstance gave it and does not share self's.
    const int32_t id = copy->i_id;
    copy->CopyFrom(self, true);
    copy->i_id = id;
    // The copy is queued only once its fields are those of self, and before its events run;
    // AddUnique keeps it from being listed twice.
    g_DepthChanges.AddUnique(copy);
    // With perform, the copy runs its pre-create and then its create event, as both self and
    // other, and is marked as created only after both. Without it neither event runs and i_created
    // stays as the steps above left it.
    if (perform) {
        PerformInstanceEvent(copy, copy, kEventPreCreate, 0);
        PerformInstanceEvent(copy, copy, kEventCreate, 0);
        copy->i_created = true;
    }
    // The result is the id as a number even in object mode, as this does not go through
    // SetInstanceResult.
    SetReal(*result, id);
}

void F_InstanceDestroy(ScriptValue*, CInstance* self, CInstance* other, int argc, ScriptValue* args)
{
    // Both arguments are optional: a call with none destroys self with its events, and a call with
    // only a target also performs them. Passing false as the second leaves just the clean-up
    // event.
    const int32_t target = argc >= 1 ? GetArgInt32(args, 0) : kTargetSelf;
    const bool perform = argc >= 2 ? GetArgBool(args, 1) : true;
    DestroyInstances(self, other, target, perform);
}

void F_InstanceChange(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const int32_t object = GetArgInt32(args, 0);
    Command_InstanceChange(self, object, GetArgBool(args, 1));
}

void F_InstanceSprite(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Command_InstanceSprite(self, GetArgInt32(args, 0));
}

}  // namespace

// The destroy and clean-up events may make instances of the target, which its list holds
// further on: the walk ends all the same (instance_walk.h).
void DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool perform)
{
    InstanceIterator it;
    it.Init(target, self, other, false);
    InstanceWalk walk;
    for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current()) {
        // The iterator moves on before any event runs, so the loop does not step from an instance
        // that its own events have just changed or destroyed.
        it.Next();
        // An instance that an earlier event in this walk has already marked is passed over here,
        // so it does not get its events a second time.
        if (instance->i_marked || instance->i_deactivated)
            continue;
        // The return inside this lambda ends the visit of one instance, not the walk.
        walk.Visit(instance, [&] {
            if (perform) {
                Command_Destroy(instance);
                return;
            }
            // The clean-up event runs before the mark, while the instance still counts as live for
            // the queries that skip marked ones.
            PerformInstanceEvent(instance, instance, kEventCleanUp, 0);
            instance->Mark();
        });
    }
}

void GameFns_RegisterInstanceCreation()
{
    if (!g_GameHeader.version2)
        Function_Add("instance_create", F_InstanceCreate, 3, 0);
    Function_Add("instance_create_depth", F_InstanceCreateDepth, 4, 0);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, 4, 0);
    Function_Add("instance_copy", F_InstanceCopy, 1, 0);
    Function_Add("instance_change", F_InstanceChange, 2, 0);
    // Registered with -1 in place of a fixed count, as F_InstanceDestroy chooses its defaults from
    // argc.
    Function_Add("instance_destroy", F_InstanceDestroy, -1, 0);
    Function_Add("instance_sprite", F_InstanceSprite, 1, 0);
}
