// Instance queries of the "Game.." group: counting, testing and finding the instances a target
// designates, the nearest and furthest of them, and the n-th of the room's active list. Every
// query skips instances that are marked for destruction or deactivated.
#include "builtins/game/game_families.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/collision/collision_query.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"
#include "world/rooms/room.h"

namespace {

bool Live(const CInstance* instance)
{
    return instance != nullptr && !instance->i_marked && !instance->i_deactivated;
}

// The first live instance of the walk from the n-th on (0-based), or null.
CInstance* FindLive(int32_t target, CInstance* self, CInstance* other, int32_t n)
{
    InstanceIterator it;
    it.Init(target, self, other, false);
    for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current()) {
        it.Next();
        if (Live(instance) && n-- == 0)
            return instance;
    }
    return nullptr;
}

void F_InstanceFind(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    const int32_t target = GetArgInt32(args, 0);
    const int32_t n = GetArgInt32(args, 1);
    CInstance* found = n >= 0 ? FindLive(target, self, other, n) : nullptr;
    if (g_GameHeader.objectGlobals) {
        result->obj = found;
        result->flags = 0;
        result->kind = VALUE_OBJECT;
        return;
    }
    SetReal(*result, found != nullptr ? double(found->i_id) : double(kTargetNoone));
}

void F_InstanceExists(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    SetReal(*result, FindLive(GetArgInt32(args, 0), self, other, 0) != nullptr ? 1.0 : 0.0);
}

void F_InstanceNumber(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    SetReal(*result, InstanceNumber(GetArgInt32(args, 0), self, other));
}

void ExtremeResult(ScriptValue* result, ScriptValue* args, bool nearest)
{
    const float x = GetArgFloat(args, 0);
    const float y = GetArgFloat(args, 1);
    const int32_t target = GetArgInt32(args, 2);
    CInstance* found = nearest ? Command_InstanceNearest(x, y, target) : Command_InstanceFurthest(x, y, target);
    SetReal(*result, found != nullptr ? double(found->i_id) : double(kTargetNoone));
}

void F_InstanceNearest(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    ExtremeResult(result, args, true);
}

void F_InstanceFurthest(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    ExtremeResult(result, args, false);
}

void F_InstanceIdGet(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    int32_t index = GetArgInt32(args, 0);
    CInstance* instance = g_CurrentRoom != nullptr && index >= 0 ? g_CurrentRoom->activeHead : nullptr;
    while (instance != nullptr && index-- > 0)
        instance = instance->i_next;
    SetReal(*result, instance != nullptr ? double(instance->i_id) : double(kTargetNoone));
}

}  // namespace

int32_t InstanceNumber(int32_t target, CInstance* self, CInstance* other)
{
    if (target == kTargetSelf || target == kTargetOther)
        return Live(target == kTargetSelf ? self : other) ? 1 : 0;
    return Command_InstanceNumber(target);
}

void GameFns_RegisterInstanceQueries()
{
    Function_Add("instance_find", F_InstanceFind, 2, 0);
    Function_Add("instance_exists", F_InstanceExists, 1, 0);
    Function_Add("instance_number", F_InstanceNumber, 1, 0);
}

void GameFns_RegisterInstanceNearest()
{
    Function_Add("instance_nearest", F_InstanceNearest, 3, 0);
    Function_Add("instance_furthest", F_InstanceFurthest, 3, 0);
}

void GameFns_RegisterInstanceIdGet()
{
    Function_Add("instance_id_get", F_InstanceIdGet, 1, 0);
}
