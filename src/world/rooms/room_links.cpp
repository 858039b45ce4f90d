// Until the parts beside them start, rooms see no layers, tree, physics, cameras or events.
// The instances' view of the running room is the current room.
#include "world/rooms/room_links.h"

#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/rooms/room.h"

RoomWorldLink g_RoomWorld = {};

namespace {

CInstance* ActiveHead() { return g_CurrentRoom ? g_CurrentRoom->activeHead : nullptr; }

CInstance* DeactivatedHead() { return g_CurrentRoom ? g_CurrentRoom->deactivatedHead : nullptr; }

// An instance whose object changed goes back by its (possibly new) depth.
void ReplaceInActiveList(CInstance* instance)
{
    if (g_CurrentRoom != nullptr)
        g_CurrentRoom->ReplaceByDepth(instance);
}

void UnlinkFromRoom(CInstance* instance)
{
    if (g_CurrentRoom != nullptr)
        g_CurrentRoom->UnlinkInstance(instance);
}

CPhysicsWorld* PhysicsWorld() { return g_CurrentRoom ? g_CurrentRoom->physicsWorld : nullptr; }

} // namespace

void Room_InstallInstanceLinks()
{
    g_InstanceWorld.activeHead = ActiveHead;
    g_InstanceWorld.deactivatedHead = DeactivatedHead;
    g_InstanceWorld.replaceInActiveList = ReplaceInActiveList;
    g_InstanceWorld.unlinkFromRoom = UnlinkFromRoom;
    g_InstanceWorld.physicsWorld = PhysicsWorld;
}
