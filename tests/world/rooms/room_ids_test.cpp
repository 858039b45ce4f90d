// The id map across room changes: a parked persistent room's instances, active and
// deactivated, leave the map while it waits and come back when it is entered again; a room being
// made leaves out a definition whose id a parked instance keeps; and a carried instance whose id
// the resumed room holds on its deactivated list (a game saved by a runner that made a second
// instance under one id) takes over that instance, active, so the id names one instance.
#include "world/vm/vm_support.h"

#include "gamebuild/description.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/room_table.h"

namespace {

// rm_a is persistent and holds obj_other (100400); rm_b places the persistent obj_player (100500).
const char* const kGame = R"(
object obj_other
end
object obj_player
  persistent 1
end
room rm_a
  persistent 1
  instance obj_other 0 0 id 100400
end
room rm_b
  instance obj_player 0 0 id 100500
end
)";

constexpr int32_t kRoomA = 0, kRoomB = 1;
constexpr int32_t kOther = 100400, kPlayer = 100500;

class RoomIds : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        LoadGame(gb::parse_description(kGame));
        RunningRooms_Reset(Room_Number());
    }
    void TearDown() override
    {
        RunningRooms_FreeAll();
        CarriedInstances_Free();
        g_CurrentRoom = nullptr;
        VmTest::TearDown();
    }

    // The instances of a list with the id.
    static int Count(const CInstance* head, int32_t id)
    {
        int n = 0;
        for (const CInstance* i = head; i != nullptr; i = i->i_next)
            n += i->i_id == id;
        return n;
    }

    // The player carried from rm_b into rm_a, both of rm_a's instances deactivated there, and rm_b
    // entered again: rm_a waits, parked, with the two.
    void ParkThePlayer()
    {
        Run_RoomStart(kRoomB, false);
        SwitchRoom(kRoomA);
        for (CInstance* i = g_CurrentRoom->activeHead; i != nullptr; i = i->i_next)
            i->SetDeactivated(true);
        g_CurrentRoom->UpdateActivation();
        SwitchRoom(kRoomB);
    }
};

TEST_F(RoomIds, ParkedInstancesLeaveTheMapAndTheirIdsMakeNoSecondInstance)
{
    ParkThePlayer();
    CRoom* parked = RunningRooms_Get(kRoomA);
    ASSERT_NE(parked, nullptr);
    ASSERT_NE(parked, g_CurrentRoom);
    EXPECT_EQ(Count(parked->deactivatedHead, kPlayer), 1);
    EXPECT_EQ(Count(parked->deactivatedHead, kOther), 1);
    // rm_b made no player beside the one waiting in rm_a, and the map holds neither.
    EXPECT_EQ(g_CurrentRoom->activeHead, nullptr);
    EXPECT_EQ(Instance_Find(kPlayer), nullptr);
    EXPECT_EQ(Instance_Find(kOther), nullptr);
    EXPECT_EQ(g_InstanceIdMap->Count(), 0);

    // Back in rm_a, the deactivated instances are found by their ids again.
    SwitchRoom(kRoomA);
    ASSERT_EQ(g_CurrentRoom, parked);
    ASSERT_NE(Instance_Find(kPlayer), nullptr);
    ASSERT_NE(Instance_Find(kOther), nullptr);
    EXPECT_TRUE(Instance_Find(kPlayer)->i_deactivated);
    EXPECT_EQ(g_InstanceIdMap->Count(), 2);
}

TEST_F(RoomIds, ACarriedInstanceTakesOverTheDeactivatedOneWithItsId)
{
    ParkThePlayer();
    // What a game saved by an older runner brings: a second player under the parked one's id.
    CInstance* second = g_CurrentRoom->AddInstance(40, 30, Object_Find("obj_player"));
    ASSERT_NE(second, nullptr);
    second->SetId(kPlayer, true);

    SwitchRoom(kRoomA);
    CRoom* room = g_CurrentRoom;
    EXPECT_EQ(Count(room->activeHead, kPlayer), 1);
    EXPECT_EQ(Count(room->deactivatedHead, kPlayer), 0);
    EXPECT_EQ(Count(room->deactivatedHead, kOther), 1);
    CInstance* player = Instance_Find(kPlayer);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->i_deactivated);
    EXPECT_EQ(player->i_x, 40.0f);   // the carried state
    EXPECT_EQ(g_InstanceIdMap->Count(), 2);
}

}  // namespace
