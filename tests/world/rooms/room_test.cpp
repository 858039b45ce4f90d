// Rooms from builder-made games: what the ROOM chunk gives a stored room, the room table and
// order, the running room made from a stored room, the run-time room built-ins' back ends, and
// the records the loader refuses.
#include <gtest/gtest.h>

#include <string>

#include "gamebuild/builder.h"
#include "vm/code/code.h"
#include "assets/game_file.h"
#include "world/instances/instance.h"
#include "world/gamefile/loader.h"
#include "world/rooms/room.h"
#include "world/room_support.h"
#include "world/rooms/room_table.h"

namespace {

// Two rooms, the second persistent and first in the order.
const char* const kTwoRooms = R"(name rooms
object obj_far
  depth 5
end
object obj_near
end
code cc_hello
  exit.i
end
room rm_one
  size 320 240
  speed 60
  caption "One"
  background 0 10 20 speed 1 -2
  background 1 0 0 hidden tile 0 1
  view 0 0 320 240 0 0 640 480 follow obj_far
  instance obj_far 16 16 code cc_hello
  instance obj_near 32 48 scale 2 3 colour 0x80FF0000 angle 45
  instance obj_near 64 64
  tile 3 0 0 0 0 16 16 -100
  tile 3 16 0 16 0 16 16 100
end
room rm_two
  persistent 1
  colour 0x202020
  code
    exit.i
  end
end
order rm_two rm_one
)";

// Adds nothing to RoomTest. The patch functions of MalformedRecordsAreRefused take this type by
// reference to reach Word and Chunk.
class RoomLoadTest : public RoomTest {};

TEST_F(RoomLoadTest, StoredRoomsTakeTheirRecords)
{
    Build(kTwoRooms);
    ASSERT_TRUE(Load()) << GameFile_Error();
    ASSERT_EQ(Room_Number(), 2);
    EXPECT_STREQ(Room_Name(0), "rm_one");
    EXPECT_EQ(Room_Find("rm_two"), 1);
    // Names are matched with their case, so "RM_two" finds nothing and the answer is -1.
    EXPECT_EQ(Room_Find("RM_two"), -1);

    const CRoom* one = Room_Data(0);
    EXPECT_EQ(one->width, 320);
    EXPECT_EQ(one->height, 240);
    EXPECT_EQ(one->speed, 60);
    EXPECT_STREQ(one->caption, "One");
    EXPECT_FALSE(one->persistent);
    EXPECT_EQ(one->creationCode, nullptr);
    EXPECT_TRUE(one->viewsEnabled);
    EXPECT_TRUE(one->clearDisplay);
    const CRoomBackground& b0 = one->backgrounds[0];
    EXPECT_TRUE(b0.visible);
    EXPECT_EQ(b0.index, 0);
    EXPECT_EQ(b0.x, 10.0f);
    // The second number after "speed" is the vertical one: "speed 1 -2" gives vspeed -2.
    EXPECT_EQ(b0.vspeed, -2.0f);
    EXPECT_EQ(b0.blend, 0xFFFFFF);
    EXPECT_FALSE(one->backgrounds[1].visible);
    EXPECT_FALSE(one->backgrounds[1].tileH);
    // A slot the game text leaves out holds index -1, since 0 is a real background, as slot 0
    // shows.
    EXPECT_EQ(one->backgrounds[2].index, -1);
    // follow holds an object index, and obj_far is the first object declared, so 0 here is a
    // followed object and not "none".
    EXPECT_EQ(one->views[0].follow, 0);
    EXPECT_EQ(one->views[0].portW, 640);
    // The first four numbers of the view line are the area in the room and the last four the port,
    // hence 320 here and 640 above.
    EXPECT_EQ(one->views[0].viewW, 320.0f);

    // Definitions are used in place; code fields now name code-table slots.
    ASSERT_NE(one->instanceDefs, nullptr);
    ASSERT_EQ(one->instanceDefs->count, 3);
    EXPECT_TRUE(IsWadPointer(one->instanceDefs->entries[0]));
    EXPECT_NE(Code_GetEntry(one->instanceDefs->entries[0]->creationCode), nullptr);
    // An instance without code still has a code field, but the slot it names answers null.
    EXPECT_EQ(Code_GetEntry(one->instanceDefs->entries[1]->creationCode), nullptr);
    ASSERT_EQ(one->tileDefs->count, 2);
    EXPECT_EQ(one->tileDefs->entries[1]->id, 10000002);
    // Loading leaves the counter at the highest tile id in the file, so that tiles added later do
    // not repeat one.
    EXPECT_EQ(g_RoomLastTileId, 10000002);
    EXPECT_EQ(one->tileCount, 0);   // a stored room has no runtime tiles

    const CRoom* two = Room_Data(1);
    EXPECT_TRUE(two->persistent);
    EXPECT_EQ(two->colour, 0x202020);
    EXPECT_NE(two->creationCode, nullptr);
    // A room without instances has no list at all rather than an empty one, so a reader must test
    // the pointer before the count.
    EXPECT_EQ(two->instanceDefs, nullptr);

    // Navigation follows the order list, not the indexes: "order rm_two rm_one" is 1 then 0, so
    // the first room is 1 and the one after it is 0.
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Last(), 0);
    EXPECT_EQ(Room_Next(1), 0);
    EXPECT_EQ(Room_Previous(0), 1);
}

// CopyFrom turns the definitions of a stored room into live instances and tiles. The stored room
// is left as it was, and the live objects belong to the running room.
TEST_F(RoomLoadTest, RunningRoomMakesInstancesAndTilesFromDefinitions)
{
    Build(kTwoRooms);
    ASSERT_TRUE(Load()) << GameFile_Error();
    const CRoom* stored = Room_Data(0);
    {
        CRoom running;
        // The current room is set before the copy and cleared before the block ends, so the global
        // never points at a destroyed room.
        g_CurrentRoom = &running;
        running.CopyFrom(stored, false, true);
        EXPECT_EQ(running.width, 320);
        EXPECT_STREQ(running.caption, "One");
        // The running room has no definition list of its own; what it got from them is its
        // instances and tiles.
        EXPECT_EQ(running.instanceDefs, nullptr);

        // Depth order: the two of depth 0 in definition order, then the one of depth 5.
        EXPECT_EQ(Ids(running.activeHead), (std::vector<int32_t>{100002, 100003, 100001}));
        ASSERT_EQ(running.createdCount, 3);
        // createdIds keeps the definition order, unlike the active list, which goes by depth:
        // 100001 is first here and last there.
        EXPECT_EQ(running.createdIds[0], 100001);
        CInstance* first = Instance_Find(100001);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first->i_creationcode, nullptr);
        EXPECT_EQ(first->i_x, 16.0f);
        CInstance* scaled = Instance_Find(100002);
        EXPECT_EQ(scaled->i_imagescalex, 2.0f);
        EXPECT_EQ(scaled->i_imagescaley, 3.0f);
        EXPECT_EQ(scaled->i_imageangle, 45.0f);
        // The definition's colour word is split: 0x80FF0000 gives the blend from its low 24 bits,
        // 0xFF0000, and the alpha from its top byte, 0x80 = 128, so 128 / 255.
        EXPECT_EQ(scaled->i_imageblend, 0xFF0000);
        EXPECT_FLOAT_EQ(scaled->i_imagealpha, 128.0f / 255.0f);
        EXPECT_EQ(scaled->i_creationcode, nullptr);

        ASSERT_EQ(running.tileCount, 2);
        EXPECT_EQ(running.tiles[0].depth, -100.0f);
        // Tiles arrive in definition order, -100 then 100. Sorting puts the greater depth first,
        // so the second definition, id 10000002, moves to index 0.
        running.SortTiles();
        EXPECT_EQ(running.tiles[0].depth, 100.0f);
        EXPECT_EQ(running.tiles[0].id, 10000002);
        EXPECT_TRUE(running.tiles[1].visible);
        g_CurrentRoom = nullptr;
    }
    EXPECT_EQ(Instance_Find(100001), nullptr);   // freed with the running room
}

// Moves through orders that name fewer rooms than the game has, including from both ends and from
// a room outside the order.
TEST_F(RoomLoadTest, RoomOrderNavigation)
{
    // Room i is declared as "rm" plus i, so the digits in the order texts are also the room
    // indexes the cases use.
    std::string game = "name order\n";
    for (int i = 0; i < 8; ++i)
        game += "room rm" + std::to_string(i) + "\nend\n";
    struct Case {
        const char* order;
        int32_t room, next, previous;
    };
    // With the order 4, 2, 7 the ends do not answer -1: before the first comes the second-last
    // entry, 2, and after the last comes the second entry, also 2. A one-entry order has neither,
    // so both answers are -1.
    const Case cases[] = {
        {"order rm4 rm2 rm7", 4, 2, 2},   // the first: previous is the second-last
        {"order rm4 rm2 rm7", 2, 7, 4},
        {"order rm4 rm2 rm7", 7, 2, 2},   // the last: next is the second entry
        {"order rm4 rm2 rm7", 5, 2, 2},   // not in the order
        {"order rm3", 3, -1, -1},
    };
    for (const Case& c : cases) {
        Build(game + c.order + "\n");
        ASSERT_TRUE(Load()) << GameFile_Error();
        EXPECT_EQ(Room_Next(c.room), c.next) << c.order << " room " << c.room;
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.order << " room " << c.room;
        // Each case loads a whole game, so the last one is freed before the next is built.
        Loader_FreeGameData();
    }
}

TEST_F(RoomLoadTest, EmptySlotsCountButDoNotExist)
{
    Build(kTwoRooms);
    // The chunk starts with the room count, followed by one record offset per room, so room 0's
    // offset lies 4 bytes in.
    const uint32_t list = Chunk("ROOM").payload;
    Put(list + 4, 0);   // room 0 has no record
    ASSERT_TRUE(Load()) << GameFile_Error();
    EXPECT_EQ(Room_Number(), 2);
    EXPECT_FALSE(Room_Exists(0));
    // An empty slot and an index past the end answer the same text, so the name does not tell them
    // apart.
    EXPECT_STREQ(Room_Name(0), "<undefined>");
    EXPECT_STREQ(Room_Name(7), "<undefined>");
    EXPECT_EQ(Room_Data(-1), nullptr);
}

TEST_F(RoomLoadTest, AddDuplicateAndAssign)
{
    Build(kTwoRooms);
    ASSERT_TRUE(Load()) << GameFile_Error();
    EXPECT_EQ(Room_Add(), 2);
    // The name is made from the new index: two rooms exist, so the added one is number 2.
    EXPECT_STREQ(Room_Name(2), "__newroom2");
    EXPECT_EQ(Room_Data(2)->speed, 30);
    EXPECT_EQ(Room_Duplicate(0), 3);
    EXPECT_STREQ(Room_Name(3), "__newroom3");
    EXPECT_EQ(Room_Duplicate(9), -1);

    // The duplicate holds copies of the definitions, and added ones follow on.
    CRoom* copy = Room_Data(3);
    ASSERT_EQ(copy->instanceDefs->count, 3);
    // The entries are copied out of the file image, so changing the duplicate does not touch room
    // 0. The ids are kept, not renewed.
    EXPECT_FALSE(IsWadPointer(copy->instanceDefs->entries[0]));
    EXPECT_EQ(copy->instanceDefs->entries[2]->id, 100003);
    const int32_t last = g_RoomLastInstanceId;
    // Positions are cut towards zero and not rounded down: 5.9 becomes 5 and -5.9 becomes -5.
    EXPECT_EQ(copy->AddInstanceDef(5.9f, -5.9f, 1), last + 1);
    EXPECT_EQ(copy->AddInstanceDef(0, 0, 1), last + 2);
    ASSERT_EQ(copy->instanceDefs->count, 5);
    const CRoomInstanceDef* added = copy->instanceDefs->entries[3];
    EXPECT_EQ(added->x, 5);
    EXPECT_EQ(added->y, -5);
    EXPECT_EQ(added->colour, 0xFFFFFFFFu);
    copy->ClearInstanceDefs();
    // This call leaves all five definitions in place, and the checks below count on it: an
    // instance is still made from last + 1. ClearTileDefs, in contrast, does empty its list.
    EXPECT_EQ(copy->instanceDefs->count, 5);
    const int32_t tile = copy->AddTile(2, 0, 0, 8, 8, 1, 2, 7, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(tile, g_RoomLastTileId);
    EXPECT_EQ(copy->tileDefs->count, 3);
    copy->ClearTileDefs();
    EXPECT_EQ(copy->tileDefs->count, 0);

    // An added definition runs no creation code in the running room.
    {
        CRoom running;
        g_CurrentRoom = &running;
        running.CopyFrom(copy, false, true);
        // An instance made from a definition takes the definition's id, so the id AddInstanceDef
        // answered finds it.
        CInstance* made = Instance_Find(last + 1);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->i_creationcode, nullptr);
        EXPECT_EQ(made->i_precreatecode, nullptr);
        EXPECT_EQ(running.tileCount, 0);
        g_CurrentRoom = nullptr;
    }

    // Assign: the replaced room is freed, the copy has the source's definitions and no live
    // instances; a room assigned from itself keeps its own.
    EXPECT_TRUE(Room_Assign(1, 0));
    const CRoom* assigned = Room_Data(1);
    EXPECT_EQ(assigned->width, 320);
    ASSERT_NE(assigned->instanceDefs, nullptr);
    EXPECT_EQ(assigned->instanceDefs->count, 3);
    EXPECT_EQ(assigned->activeHead, nullptr);
    EXPECT_EQ(Instance_Find(100001), nullptr);
    // Assigning replaces the contents but not the name: room 1 now has rm_one's size and
    // definitions and is still called rm_two.
    EXPECT_STREQ(Room_Name(1), "rm_two");
    EXPECT_TRUE(Room_Assign(3, 3));
    // Three copied definitions and the two added ones survive the self-assignment, which must not
    // free the room before reading it.
    EXPECT_EQ(Room_Data(3)->instanceDefs->count, 5);
    EXPECT_FALSE(Room_Assign(1, 9));
    EXPECT_FALSE(Room_Assign(-1, 0));
}

// The flags word is compared as a signed number with 0x20000, not tested for a bit. 0x1FFFF is
// just below and 0x20000 just enough. 0x80020000 has the same bit set but is negative, so it gets
// no layer block, while 0x30005 does.
TEST_F(RoomLoadTest, RecordFormatDecidesTheLayerBlock)
{
    gb::Game game = Parse("name layers\nroom a\nend\nroom b\nend\nroom c\nend\nroom d\nend\n");
    game.rooms[0].flags = 0x1FFFF;
    game.rooms[1].flags = 0x20000;
    game.rooms[2].flags = 0x80020000;   // negative as a signed word
    game.rooms[3].flags = 0x30005;
    Build(game);
    ASSERT_TRUE(Load()) << GameFile_Error();
    EXPECT_EQ(g_RoomCalls.layerBlocks, (std::vector<std::string>{"b", "d"}));
    // All seventeen low bits are set in room 0, and one of them turns display clearing off.
    EXPECT_FALSE(Room_Data(0)->clearDisplay);
    EXPECT_TRUE(Room_Data(3)->viewsEnabled);
}

TEST_F(RoomLoadTest, PhysicsWorldFromTheRecord)
{
    Build("name physics\nroom a\n  speed 45\n  physics 9.8 -3.7 0.25\nend\nroom b\nend\n");
    ASSERT_TRUE(Load()) << GameFile_Error();
    const CRoom* a = Room_Data(0);
    EXPECT_TRUE(a->physicsEnabled);
    EXPECT_EQ(a->gravityX, 9);
    EXPECT_EQ(a->gravityY, -3);
    EXPECT_NE(a->physicsWorld, nullptr);
    // Gravity is cut to whole numbers before the world is made, 9.8 to 9 and -3.7 to -3, while the
    // scale 0.25 keeps its fraction. The 45 is the room's speed.
    EXPECT_EQ(g_RoomCalls.worlds, (std::vector<float>{0.25f, 45.0f, 9.0f, -3.0f}));
    EXPECT_EQ(Room_Data(1)->physicsWorld, nullptr);
}

// The first load overwrites code fields inside the file image with slot numbers. A second pass
// over the same image must not translate them again, or a slot would be taken for a file value.
TEST_F(RoomLoadTest, SecondPassKeepsTheRewrittenCodeFields)
{
    Build(kTwoRooms);
    ASSERT_TRUE(Load()) << GameFile_Error();
    const int32_t slot = Room_Data(0)->instanceDefs->entries[0]->creationCode;
    CCode* code = Code_GetEntry(slot);
    ASSERT_TRUE(SecondPass()) << GameFile_Error();
    EXPECT_EQ(Room_Data(0)->instanceDefs->entries[0]->creationCode, slot);
    EXPECT_EQ(Code_GetEntry(slot), code);
}

// Each case spoils one word of a valid game and expects the load to fail with a message naming the
// fault.
TEST_F(RoomLoadTest, MalformedRecordsAreRefused)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can capture nothing and are handed the fixture.
        // Each answers the offset of a word, not its value.
        uint32_t (*patch)(RoomLoadTest& t, uint32_t record);   // the word to change
        // Wider than a file word, so that -1 cannot be mistaken for a value to write.
        int64_t value;                                         // -1: one more than it held
        const char* message;
    };
    // The record holds the offset of the view list, and the list starts with its count, so one
    // step through Word lands on the count.
    auto views = [](RoomLoadTest& t, uint32_t record) { return t.Word(record + 44); };
    auto backgrounds = [](RoomLoadTest& t, uint32_t record) { return t.Word(record + 40); };
    // Two steps: record + 48 leads to the instance list, and the word after its count leads to
    // instance 0, whose code field is 16 bytes in.
    auto instanceCode = [](RoomLoadTest& t, uint32_t record) { return t.Word(t.Word(record + 48) + 4) + 16; };
    auto instanceEntry = [](RoomLoadTest& t, uint32_t record) { return t.Word(record + 48) + 4; };
    auto tileList = [](RoomLoadTest&, uint32_t record) { return record + 52; };
    auto recordOffset = [](RoomLoadTest& t, uint32_t) { return t.Chunk("ROOM").payload + 4; };
    auto name = [](RoomLoadTest&, uint32_t record) { return record; };
    auto creation = [](RoomLoadTest&, uint32_t record) { return record + 32; };
    const Case cases[] = {
        {"nine views", views, 9, "room 0 (rm_one): it has 9 views; a room has at most 8"},
        {"nine backgrounds", backgrounds, 9, "it has 9 backgrounds; a room has at most 8"},
        {"instance code", instanceCode, 999, "its instance 0 names code entry 999, which does not exist"},
        {"pre-create code", [](RoomLoadTest& t, uint32_t r) { return t.Word(t.Word(r + 48) + 4) + 36; }, 7,
         "its instance 0 names code entry 7"},
        {"unaligned instance", instanceEntry, -1, "is not aligned to 4 bytes"},
        {"no tile list", tileList, 0, "its tile list at offset 0 is not inside the game file"},
        {"record outside", recordOffset, 0x7FFFFFF0, "room 0: its record at offset 2147483632 runs past"},
        {"no name", name, 0, "room 0: its name at offset 0 is not a text"},
        {"creation code", creation, 1234, "its creation code is entry 1234, which does not exist"},
    };
    for (const Case& c : cases) {
        Build(kTwoRooms);
        const uint32_t at = c.patch(*this, Word(Chunk("ROOM").payload + 4));
        // Adding one to a valid offset is what makes the "unaligned instance" case: an aligned
        // offset plus 1 is no longer a multiple of 4.
        Put(at, c.value < 0 ? Word(at) + 1 : uint32_t(c.value));
        const std::string refusal = Refusal();
        EXPECT_NE(refusal.find(c.message), std::string::npos) << c.what << ": " << refusal;
        // One bad record refuses the whole table: rm_two is intact, yet no room is left.
        EXPECT_EQ(Room_Number(), 0) << c.what;
        Loader_FreeGameData();
    }
}

} // namespace
