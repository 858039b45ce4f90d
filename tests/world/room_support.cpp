/*
 * Test fixture that puts the global room state into a known shape before each test and takes it
 * down afterwards. SetUp fills g_RoomWorld with the small functions below, which write what a room
 * asks of them into g_RoomCalls, and the test then reads that record. SetUp replaces the whole
 * record, so a test has to choose its treeMode after SetUp has run.
 */
#include "world/room_support.h"

#include "vm/code/code.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/instance_pending.h"
#include "world/instances/object.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_table.h"

RoomCalls g_RoomCalls;

namespace {

void BuildLayers(CRoom* room, const uint8_t*) { g_RoomCalls.layerBlocks.push_back(room->name); }
bool TreeMode() { return g_RoomCalls.treeMode; }
void DeleteTree() { ++g_RoomCalls.treeDeletes; }
void RebuildTree() { ++g_RoomCalls.treeRebuilds; }

// A world is never dereferenced by the rooms: any distinct address will do.
CPhysicsWorld* CreateWorld(float pixelsToMetres, int32_t speed)
{
    // The record is one flat list in call order: a world made with 0.1 and 60, then given gravity
    // 0 and 10, leaves {0.1, 60, 0, 10}.
    g_RoomCalls.worlds.push_back(pixelsToMetres);
    g_RoomCalls.worlds.push_back(float(speed));
    return reinterpret_cast<CPhysicsWorld*>(&g_RoomCalls);
}
void SetGravity(CPhysicsWorld*, float x, float y)
{
    g_RoomCalls.worlds.push_back(x);
    g_RoomCalls.worlds.push_back(y);
}
void DestroyWorld(CPhysicsWorld*) {}

void PerformEvent(CInstance* instance, int32_t type, int32_t) { g_RoomCalls.events.emplace_back(instance->i_id, type); }

} // namespace

void RoomTest::SetUp()
{
    LoaderTest::SetUp();
    g_RoomCalls = RoomCalls{};
    g_RoomWorld = {};
    g_RoomWorld.buildRoomLayers = BuildLayers;
    g_RoomWorld.collisionTreeMode = TreeMode;
    g_RoomWorld.deleteCollisionTree = DeleteTree;
    g_RoomWorld.rebuildCollisionTree = RebuildTree;
    g_RoomWorld.createPhysicsWorld = CreateWorld;
    g_RoomWorld.setPhysicsGravity = SetGravity;
    g_RoomWorld.destroyPhysicsWorld = DestroyWorld;
    g_RoomWorld.performEvent = PerformEvent;
    g_InstanceWorld = {};
    // Runs after both world links are emptied, so that nothing it installs is wiped.
    Room_InstallInstanceLinks();
    g_MarkedInstanceCount = 0;
    Object_Init();
}

void RoomTest::TearDown()
{
    g_CurrentRoom = nullptr;
    Room_Free();
    Instance_FreeAll();
    g_ObjectChanges.Free();
    g_DepthChanges.Free();
    g_ActivationChanges.Free();
    Object_Free();
    Code_FreeTable();
    // Emptied only after the frees above, which still run with the recording functions in place.
    g_RoomWorld = {};
    g_InstanceWorld = {};
    LoaderTest::TearDown();
}

CInstance* RoomTest::Make(float depth, CRoom* room)
{
    auto* instance = new CInstance(0, 0, nextId_++, -1, false);
    instance->i_depth = depth;
    if (room != nullptr) {
        // The depth is already set here, so the list receives the instance with its final depth.
        room->AddToActiveList(instance);
        Instance_AddToIdMap(instance);
    }
    return instance;
}

std::vector<int32_t> RoomTest::Ids(const CInstance* head)
{
    std::vector<int32_t> ids;
    // A null head gives an empty vector.
    for (; head != nullptr; head = head->i_next)
        ids.push_back(head->i_id);
    return ids;
}
