// The game world's roots of the collector: the instances of the running room, of the
// persistent rooms parked in the running-room table, and every instance of the id map; and
// the collector's place in the frame step and at game end.
#include "world/run/collector.h"

#include "vm/run/gc.h"
#include "world/instances/instance.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/room_table.h"

namespace {

void MarkList(GCMarker* m, CInstance* head)
{
    for (CInstance* i = head; i != nullptr; i = i->i_next)
        GC_MarkObject(m, i);
}

void MarkRoom(GCMarker* m, const CRoom* room)
{
    if (room == nullptr)
        return;
    MarkList(m, room->activeHead);
    MarkList(m, room->deactivatedHead);
}

// Every live instance and what it holds stays: the running room's, a parked persistent
// room's (its instances leave the id map while it waits), and any other one the id map holds.
void MarkWorldRoots(GCMarker* m)
{
    MarkRoom(m, g_CurrentRoom);
    for (int32_t r = 0; r < Room_Number(); ++r)
        if (CRoom* room = RunningRooms_Get(r); room != g_CurrentRoom)
            MarkRoom(m, room);
    if (g_InstanceIdMap == nullptr)
        return;
    for (int b = 0; b < g_InstanceIdMap->BucketCount(); ++b)
        for (auto* node = g_InstanceIdMap->First(b); node != nullptr; node = node->next)
            GC_MarkObject(m, node->value);
}

}  // namespace

void Collector_Install()
{
    GC_InstallWriteTargets();
    GC_AddRootMarker(MarkWorldRoots);
    g_GameLoopHooks.collectGarbage = GC_Collect;
}
