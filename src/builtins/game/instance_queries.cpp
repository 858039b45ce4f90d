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

// The walk of the last instance_find over an object or all, left just past the instance it
// found at index n. A call for index n + 1 of the same target goes on from there, unless
// something the walk counts has changed since (the walk stamp moved) or the room changed.
struct FindResume {
    bool valid = false;
    uint64_t stamp = 0;
    CRoom* room = nullptr;
    int32_t target = 0;
    int32_t index = 0;
    InstanceIterator it;
};
FindResume s_findResume;

// The live instance at index n (0-based) of the walk, counting from where it stands, or null.
CInstance* NextLive(InstanceIterator& it, int32_t n)
{
    for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current()) {
        it.Next();
        if (Live(instance) && n-- == 0)
            return instance;
    }
    return nullptr;
}

// The first live instance of the walk from the n-th on (0-based), or null.
CInstance* FindLive(int32_t target, CInstance* self, CInstance* other, int32_t n)
{
    InstanceIterator it;
    it.Init(target, self, other, false);
    return NextLive(it, n);
}

// instance_find: FindLive, resumed where the previous call's walk stopped when it asks for the
// next index of the same object or all.
CInstance* FindNth(int32_t target, CInstance* self, CInstance* other, int32_t n)
{
    if (target == kTargetSelf || target == kTargetOther || target >= kFirstInstanceId)
        return FindLive(target, self, other, n);
    FindResume& r = s_findResume;
    CInstance* found;
    if (r.valid && r.target == target && int64_t(n) == int64_t(r.index) + 1 && r.stamp == g_InstanceWalkStamp &&
        r.room == g_CurrentRoom) {
        found = NextLive(r.it, 0);
    } else {
        r.it.Init(target, self, other, false);
        found = NextLive(r.it, n);
    }
    r.valid = found != nullptr;
    r.stamp = g_InstanceWalkStamp;
    r.room = g_CurrentRoom;
    r.target = target;
    r.index = n;
    return found;
}

void F_InstanceFind(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    const int32_t target = GetArgInt32(args, 0);
    const int32_t n = GetArgInt32(args, 1);
    CInstance* found = n >= 0 ? FindNth(target, self, other, n) : nullptr;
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
    const CInstance* instance = Room_ActiveInstanceAt(GetArgInt32(args, 0));
    SetReal(*result, instance != nullptr ? double(instance->i_id) : double(kTargetNoone));
}

}  // namespace

int32_t InstanceNumber(int32_t target, CInstance* self, CInstance* other)
{
    if (target == kTargetSelf || target == kTargetOther)
        return Live(target == kTargetSelf ? self : other) ? 1 : 0;
    // The count of the last target stands while nothing it counts has changed: a loop that
    // asks for instance_number(obj) at every step counts once.
    struct Count {
        bool valid;
        uint64_t stamp;
        CRoom* room;
        int32_t target;
        int32_t count;
    };
    static Count s_last = {};
    if (s_last.valid && s_last.target == target && s_last.stamp == g_InstanceWalkStamp && s_last.room == g_CurrentRoom)
        return s_last.count;
    const int32_t count = Command_InstanceNumber(target);
    s_last = {true, g_InstanceWalkStamp, g_CurrentRoom, target, count};
    return count;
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
