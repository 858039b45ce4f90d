// A saved game taken apart in this process: the run globals field by field, then the globals,
// the camera block and the input block exactly as their own writers make them, around the room
// slots; and what applying the load puts back: the room's size on the window, legacy tiles
// under their ids with the tile counter where it was, layers under their ids with fresh
// element ids and the tilemap's name, and the debugger's game-flow tags; loads from the game's
// buffers, looked up when applied.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/game/game_save.h"
#include "core/memory/memory.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "platform/input/virtual_keys.h"
#include "render/cameras/camera.h"
#include "render/state/window_mapping.h"
#include "script/value.h"
#include "vm/variables/variables.h"
#include "world/gamefile/header.h"
#include "world/layers/layer_manager.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/room_table.h"

namespace {

std::vector<std::string> s_tags;

void RecordTag(int32_t category, const char* text) { s_tags.push_back(std::to_string(category) + " " + text); }

class GameSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedGlobals_ = g_RunGlobals;
        savedHeader_ = g_GameHeader;
        savedHooks_ = g_GameLoopHooks;
        savedRoomWorld_ = g_RoomWorld;
        // Freed rooms give their layers' elements back (tilemap cells and names included).
        g_RoomWorld.cleanUpRoomLayers = [](CRoom* room) { room->FreeLayers(); };
        // The test's captions are its own: a load releases the ones it replaces.
        g_RunGlobals.scoreCaption = g_RunGlobals.livesCaption = g_RunGlobals.healthCaption = nullptr;
        CLayerManager::Init();
        CCameraManager::Clear();
        VirtualKey_CreateTable();
        Game_ClearPendingLoad();
        RunningRooms_Reset(0);
        s_tags.clear();
    }
    void TearDown() override
    {
        Game_ClearPendingLoad();
        RunningRooms_FreeAll();
        g_CurrentRoom = nullptr;
        CCameraManager::Clear();
        VirtualKey_FreeTable();
        Buffer_FreeAll();
        for (RefCountedString* s : {g_RunGlobals.scoreCaption, g_RunGlobals.livesCaption, g_RunGlobals.healthCaption})
            if (s) ReleaseString(s);
        g_RunGlobals = savedGlobals_;
        g_GameHeader = savedHeader_;
        g_GameLoopHooks = savedHooks_;
        g_RoomWorld = savedRoomWorld_;
    }

    // A running room of that size in the slot, made the current room.
    static CRoom* Running(int32_t slot, int32_t slots, int32_t width, int32_t height)
    {
        RunningRooms_Reset(slots);
        auto* room = new CRoom();
        room->width = width;
        room->height = height;
        RunningRooms_Set(slot, room);
        g_RunGlobals.room = slot;
        g_CurrentRoom = room;
        return room;
    }

    static std::vector<uint8_t> Bytes(void (*write)(IBuffer*))
    {
        IBuffer b(16, eBuffer_Grow, 1);
        write(&b);
        return std::vector<uint8_t>(b.data, b.data + b.position);
    }

    RunGlobals savedGlobals_{};
    GameHeader savedHeader_{};
    GameLoopHooks savedHooks_{};
    RoomWorldLink savedRoomWorld_{};
};

int32_t S32At(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST_F(GameSaveTest, TheBlocksFollowTheRunGlobalsAsTheirWritersMakeThem)
{
    RunGlobals& g = g_RunGlobals;
    g.gameId = 4242, g.transitionKind = 3, g.score = 10, g.showScore = true, g.captionSetByAction = false;
    g.scoreCaption = NewRefCountedString("Points");
    g.livesCaption = nullptr;
    g.healthCaption = NewRefCountedString("Hp");
    g.lives = 3, g.showLives = false, g.health = 50.5, g.showHealth = true;
    g.cursorSprite = -1, g.frameCounter = 77, g.drawEvents = true;
    RoomChangeRequest = kRoomNone;
    CCameraManager::CreateCamera()->viewX = 12;
    CCameraManager::CreateCamera()->id = 7;
    VirtualKey_Add(1, 2, 3, 4, 65);
    CRoom* room = Running(1, 2, 300, 200);
    Room_SetLastInstanceID(100020);
    Room_SetLastTileID(10000005);

    IBuffer save(16, eBuffer_Grow, 1);
    Game_WriteSave(&save);
    const uint8_t* p = save.data;
    const uint8_t* end = save.data + save.position;

    // Fields 1 to 18, with alignment 1: texts take their bytes and a terminator, health 8 bytes.
    struct Field {
        int32_t at;
        int32_t value;
        const char* what;
    } fields[] = {
        {0, 851, "format version"}, {4, 4242, "game id"},   {8, 1, "current room"},
        {12, kRoomNone, "pending room"}, {16, 3, "transition"}, {20, 10, "score"},
        {24, 1, "show score"},      {28, 0, "caption flag"}, {39, 3, "lives"},
        {43, 0, "show lives"},      {56, 1, "show health"},  {63, -1, "cursor sprite"},
        {67, 77, "frame counter"},  {71, 1, "draw events"},
    };
    for (const Field& f : fields) EXPECT_EQ(S32At(p + f.at), f.value) << f.what;
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 32), "Points");
    EXPECT_EQ(p[47], 0) << "no lives caption: the empty text";
    double health;
    std::memcpy(&health, p + 48, 8);
    EXPECT_EQ(health, 50.5);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 60), "Hp");
    p += 75;

    // The blocks as their writers make them, in the order of the save.
    auto expectBlock = [&](const std::vector<uint8_t>& block, const char* what) {
        ASSERT_LE(block.size(), size_t(end - p)) << what;
        EXPECT_EQ(std::vector<uint8_t>(p, p + block.size()), block) << what;
        p += block.size();
    };
    expectBlock(Bytes([](IBuffer* b) { Variable_SaveGlobals(b); }), "globals");
    const std::vector<uint8_t> cameras = Bytes([](IBuffer* b) { CCameraManager::WriteState(b); });
    EXPECT_EQ(cameras.size(), 4u + 2 * 452) << "two cameras";
    expectBlock(cameras, "cameras");
    for (int32_t word : {2, 100020, 10000005, 0, 1}) {   // slots, last ids, slot 0 empty, slot 1 held
        EXPECT_EQ(S32At(p), word);
        p += 4;
    }
    IBuffer record(16, eBuffer_Grow, 1);
    room->Serialise(&record);
    expectBlock(std::vector<uint8_t>(record.data, record.data + record.position), "room record");
    std::vector<uint8_t> input;
    IO_SaveState(input);
    EXPECT_EQ(S32At(input.data()), 851);
    EXPECT_EQ(S32At(input.data() + 4), 128);
    EXPECT_EQ(S32At(input.data() + 8 + 4 + 12), 6) << "slot 0's bottom: top 2 + height 4";
    expectBlock(input, "input state");
    EXPECT_EQ(p, end) << "nothing after the input block";
}

TEST_F(GameSaveTest, ALoadBringsBackTilesLayersAndTheRoomsWindowSize)
{
    g_GameHeader.version2 = true;
    g_GameHeader.debugDisabled = 0;
    g_GameLoopHooks.debugAddTag = RecordTag;
    CRoom* room = Running(0, 1, 300, 200);
    CRoomTile tile{};
    tile.visible = true;
    for (int32_t id : {7, 9}) {
        const int32_t index = room->InsertTile(tile);
        room->tiles[index].id = id;
    }
    Room_SetLastTileID(20);
    CLayer* layer = CLayerManager::CreateLayer(room, 100, "Ground");
    CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
    map->name = layer->name;   // a file's tilemap is named after its layer
    map->width = map->height = 1;
    map->data = static_cast<uint32_t*>(MEMORY_ALLOC(sizeof(uint32_t)));
    map->data[0] = 5;
    const int32_t mapId = CLayerManager::AddElement(room, layer, map, false);
    const int32_t layerId = layer->id;

    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    ASSERT_TRUE(Game_SaveToBuffer(buffer));
    Buffer_Get(buffer)->position = 0;
    GR_Window_SetSize(640, 480);
    ASSERT_TRUE(Game_QueueLoadBuffer(buffer));
    ASSERT_TRUE(Game_ApplyPendingLoad());

    CRoom* loaded = g_CurrentRoom;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(GR_Window_GetWidth(), 300) << "the window follows the loaded room";
    EXPECT_EQ(GR_Window_GetHeight(), 200);
    EXPECT_GE(loaded->FindTile(7), 0);
    EXPECT_GE(loaded->FindTile(9), 0);
    EXPECT_EQ(Room_NextTileId(), 21) << "tile_add answers what it would have before the load";
    CLayer* back = CLayerManager::GetLayerFromID(loaded, layerId);
    ASSERT_NE(back, nullptr) << "layers keep their ids";
    ASSERT_NE(back->first, nullptr);
    EXPECT_GT(back->first->id, mapId) << "elements take fresh ids";
    EXPECT_EQ(CLayerManager::GetElementFromID(loaded, mapId), nullptr) << "the old id names nothing";
    EXPECT_TRUE(Layer_NameEquals(back->first->name, "Ground")) << "the map keeps its name";
    EXPECT_EQ(s_tags, (std::vector<std::string>{"2 Save game", "2 Load game"}));

    // No tags where the game does not allow a debugger, nor in older games.
    for (auto [version2, disabled] : {std::pair{true, uint8_t(1)}, std::pair{false, uint8_t(0)}}) {
        g_GameHeader.version2 = version2;
        g_GameHeader.debugDisabled = disabled;
        s_tags.clear();
        ASSERT_TRUE(Game_SaveToBuffer(buffer));
        Buffer_Get(buffer)->position = 0;
        ASSERT_TRUE(Game_QueueLoadBuffer(buffer));
        EXPECT_TRUE(Game_ApplyPendingLoad());
        EXPECT_TRUE(s_tags.empty()) << version2 << " " << int(disabled);
    }
}

// game_save_buffer writes what the buffer's own writes would: the bytes (those skipped to align
// keep what they held), the position and the size a grow buffer reaches of the same save
// written straight into a grow buffer of the buffer's shape and bytes. A buffer that cannot
// hold the save whole (a fixed one a byte short, a wrap buffer it would wrap over) answers
// false and stays as it was.
TEST_F(GameSaveTest, ASaveIntoABufferIsWhatItsOwnWritesWouldMakeOrNothing)
{
    Running(0, 1, 300, 200);
    // A text puts the items after it off alignment; a long one makes the typed items outgrow a
    // buffer of about half the save to twice its size, past the end of the raw input block
    // that follows them.
    g_RunGlobals.scoreCaption = NewRefCountedString(std::string(8001, 'p').c_str());
    struct Row {
        int32_t type, alignment, position, phase;
        double ofSave;   // the buffer's size: this share of the save's end, plus
        int32_t plus;
    } rows[] = {
        {eBuffer_Grow, 1, 0, 0, 0, 16},    {eBuffer_Grow, 8, 3, 0, 0, 16},    {eBuffer_Grow, 8, 3, 0, 1, 100},
        {eBuffer_Grow, 4, 21, 0, 0, 16},   {eBuffer_Grow, 1, 0, 0, 0.55, 0},  {eBuffer_Fixed, 1, 0, 0, 1, 0},
        {eBuffer_Fixed, 1, 0, 0, 1, -1},   {eBuffer_Fixed, 8, 5, 0, 1, 0},    {eBuffer_Fixed, 8, 5, 0, 1, -1},
        {eBuffer_Wrap, 8, 8, 3, 1, 0},     {eBuffer_Wrap, 8, 8, 3, 1, -1},    {eBuffer_Wrap, 8, 8, 3, 1, 64},
    };
    for (const Row& r : rows) {
        // Where the save ends from that position, whatever the size.
        IBuffer probe(0, eBuffer_Grow, r.alignment);
        probe.position = r.position;
        probe.phase = r.phase;
        Game_WriteSave(&probe);
        const int32_t size = int32_t(probe.position * r.ofSave) + r.plus;
        SCOPED_TRACE(testing::Message() << "type " << r.type << ", alignment " << r.alignment << ", position "
                                        << r.position << ", size " << size);
        const int32_t index = Buffer_Create(size, r.type, r.alignment);
        IBuffer* target = Buffer_Get(index);
        ASSERT_NE(target, nullptr);
        for (int32_t i = 0; i < size; ++i)
            target->data[i] = uint8_t(0xA0 + i % 16);
        target->position = r.position;
        target->phase = r.phase;
        const std::vector<uint8_t> before(target->data, target->data + size);

        IBuffer model(size, eBuffer_Grow, r.alignment);
        std::memcpy(model.data, before.data(), before.size());
        model.position = r.position;
        model.phase = r.phase;
        Game_WriteSave(&model);
        const bool fits = r.type == eBuffer_Grow || model.size <= size;
        EXPECT_EQ(Game_SaveToBuffer(index), fits);
        target = Buffer_Get(index);
        const std::vector<uint8_t> after(target->data, target->data + target->size);
        if (fits) {
            EXPECT_EQ(target->size, model.size);
            EXPECT_EQ(target->position, model.position);
            EXPECT_EQ(after, std::vector<uint8_t>(model.data, model.data + model.size));
        } else {
            EXPECT_EQ(target->position, r.position);
            EXPECT_EQ(after, before);
        }
        Buffer_Free(index);
    }
}

// Loads from the game's buffers: a missing buffer is refused when queued and when applied (a
// buffer deleted in between drops the load), and an applied load leaves the buffer to the game.
TEST_F(GameSaveTest, BufferLoadsLookTheBufferUpWhenApplied)
{
    Running(0, 1, 100, 100);
    EXPECT_FALSE(Game_SaveToBuffer(99)) << "no buffer 99";
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    ASSERT_TRUE(Game_SaveToBuffer(buffer));
    Buffer_Get(buffer)->position = 0;

    auto output = [](auto step) {
        testing::internal::CaptureStdout();
        step();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(output([] { EXPECT_FALSE(Game_QueueLoadBuffer(99)); }), "WARNING: No buffer available for 99\n");
    EXPECT_FALSE(Game_ApplyPendingLoad()) << "nothing was queued";

    ASSERT_TRUE(Game_QueueLoadBuffer(buffer));
    EXPECT_TRUE(Game_ApplyPendingLoad());
    ASSERT_NE(Buffer_Get(buffer), nullptr) << "the buffer stays the game's";

    Buffer_Get(buffer)->position = 0;
    ASSERT_TRUE(Game_QueueLoadBuffer(buffer));
    Buffer_Free(buffer);
    EXPECT_EQ(output([] { EXPECT_FALSE(Game_ApplyPendingLoad()); }),
              "WARNING: No buffer available for " + std::to_string(buffer) + "\n");
}

}  // namespace
