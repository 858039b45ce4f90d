// Damaged saves of a running game: its own save cut at every length, and a table of spoiled
// counts, texts, object indices and room indices. Each is refused with the one warning line,
// and the game's own save afterwards is the same bytes as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../../fuzz/game_save_fuzz_one.h"
#include "platform/window/window_ops.h"
#include "render/state/window_mapping.h"
#include "render/cameras/camera.h"
#include "world/rooms/room_switch.h"

namespace {

using game_save_fuzz::Bytes;

const char kDamaged[] = "WARNING: Game load failed, saved game is damaged\n";

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

Bytes Words(std::initializer_list<int32_t> words)
{
    Bytes out(words.size() * 4);
    size_t at = 0;
    for (int32_t w : words) {
        std::memcpy(out.data() + at, &w, 4);
        at += 4;
    }
    return out;
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text) + 1); }

// Offset of the first occurrence of the pattern; fails the test when it is missing.
size_t Find(const Bytes& in, const Bytes& pattern, size_t from = 0)
{
    const auto at = std::search(in.begin() + std::ptrdiff_t(from), in.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, in.end()) << "pattern not in the save";
    return at == in.end() ? 0 : size_t(at - in.begin());
}

void Put(Bytes& in, size_t at, int32_t word) { std::memcpy(in.data() + at, &word, 4); }

// The word at a byte offset of the save (alignment 1: any offset).
int32_t WordAt(const Bytes& in, size_t at)
{
    int32_t word = 0;
    std::memcpy(&word, in.data() + at, 4);
    return word;
}

class GameSaveDamage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(game_save_fuzz::Enter()) << "the test game save_damage.unx did not load";
        save = game_save_fuzz::TheGame().pristine[0];
    }
    Bytes save;
};

TEST_F(GameSaveDamage, TheGamesOwnSaveLoadsBackAtEveryAlignment)
{
    ASSERT_EQ(RunningRooms_Count(), 2);
    ASSERT_NE(RunningRooms_Get(0), nullptr) << "the persistent room is parked";
    EXPECT_GE(RunningRooms_Get(0)->layerCount, 4);
    EXPECT_GT(RunningRooms_Get(1)->tileCount, 0);
    EXPECT_EQ(CCameraManager::Count(), 2);
    const game_save_fuzz::Game& game = game_save_fuzz::TheGame();
    for (int32_t a = 0; a < 4; ++a) {
        // Loaded back, the game writes the same bytes again.
        const int32_t alignment = game_save_fuzz::kAlignments[a];
        const Bytes& own = game.pristine[a];
        EXPECT_TRUE(game_save_fuzz::Check(own, alignment));
        EXPECT_TRUE(game_save_fuzz::Apply(own, alignment)) << "alignment " << alignment;
        EXPECT_EQ(game_save_fuzz::Save(alignment), own) << "alignment " << alignment;
    }
}

TEST_F(GameSaveDamage, ASaveCutAtEveryLengthIsRefusedAndChangesNothing)
{
    // Every length at alignment 1; at alignment 8 every seventh, which meets every position
    // within the eight-byte steps.
    for (const auto& [a, step] : {std::pair<int32_t, size_t>{0, 1}, {3, 7}}) {
        const int32_t alignment = game_save_fuzz::kAlignments[a];
        const Bytes& own = game_save_fuzz::TheGame().pristine[a];
        testing::internal::CaptureStdout();
        size_t broken = 0, cuts = 0;
        for (size_t length = 0; length < own.size(); length += step, ++cuts) {
            bool taken = true;
            if (!game_save_fuzz::RunSave(own.data(), length, alignment, &taken) || taken) ++broken;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(broken, 0u) << "alignment " << alignment;
        EXPECT_EQ(Count(out, kDamaged), cuts) << "alignment " << alignment;
    }
}

TEST_F(GameSaveDamage, SpoiledCountsTextsAndIndicesAreRefusedAndChangeNothing)
{
    // Landmarks of the layout, found by what the game holds.
    const size_t globals = Find(save, Words({g_GlobalVariableCount, VALUE_REAL, 0, 0x40080000}));   // 3.0
    const size_t array = Find(save, Words({VALUE_ARRAY, 2, 2, VALUE_REAL}), globals);
    const size_t inner = Find(save, Text("inner"), array);
    IBuffer cameras(64, eBuffer_Grow, 1);
    CCameraManager::WriteState(&cameras);
    const size_t cameraBlock = Find(save, Bytes(cameras.data, cameras.data + cameras.position));
    const size_t caption = Find(save, Text("First"));   // the persistent room's record
    const size_t slots = caption - 16;
    const size_t layers = caption + 6 + 6 * 4 + 1 + 8 * 13 * 4 + 4 + 8 * 17 * 4 + 4;
    const size_t cells = Find(save, Words({1, 2, 3, 0x20000004, 5, 0}), caption);
    const size_t instance = Find(save, Words({100001, 0}), caption);
    const size_t variables = instance + 64 * 4;
    const size_t second = Find(save, Words({100002, 0}), caption);
    IBuffer parked(64, eBuffer_Grow, 1);
    RunningRooms_Get(0)->Serialise(&parked);
    const size_t currentFlag = caption + size_t(parked.position);   // slot 1's flag
    const size_t carried = Find(save, Words({100003, 0}), currentFlag);
    ASSERT_EQ(WordAt(save, slots), 2) << "two running rooms";
    ASSERT_EQ(WordAt(save, layers), RunningRooms_Get(0)->layerCount);
    ASSERT_EQ(WordAt(save, variables), InstanceVariableCount);

    struct Case {
        const char* what;
        size_t at;
        int32_t word;
    };
    const Case words[] = {
        {"another format", 0, 850},
        {"current room beyond the saved slots", 8, 2},
        {"current room negative", 8, -1},
        {"global count beyond the bytes", globals, 0x7FFFFFFF},
        {"global count negative", globals, -2},
        {"array rows beyond the bytes", array + 4, 0x10000000},
        {"array items negative", array + 8, -1},
        {"camera count beyond the bytes", cameraBlock, 0x01000000},
        {"camera count negative", cameraBlock, -1},
        {"running rooms beyond the bytes", slots, 0x40000000},
        {"running rooms negative", slots, -1},
        {"slot flag neither 0 nor 1", slots + 12, 2},
        {"layer count beyond the bytes", layers, 100000},
        {"layer count negative", layers, -5},
        {"tilemap w x h beyond the bytes", cells - 12, 0x10000},
        {"tilemap height beyond the bytes", cells - 8, 0x10001},
        {"instance object index beyond the objects", instance + 8, 99},
        {"instance object index negative", instance + 8, -7},
        {"two instances of the parked room under one id", second, 100001},
        {"an instance of the parked room under the id of a running one", second, 100010},
        {"instance variable count beyond the bytes", variables, 0x00FFFFFF},
        {"instance variable count negative", variables, -1},
    };
    std::vector<std::pair<std::string, Bytes>> cases;
    for (const Case& c : words) {
        Bytes spoiled = save;
        Put(spoiled, c.at, c.word);
        cases.emplace_back(c.what, spoiled);
    }
    // The current room's slot emptied (the flag after the parked room's record), and a tilemap
    // whose w x h only fits in 64 bits.
    {
        Bytes spoiled = save;
        Put(spoiled, currentFlag, 0);
        cases.emplace_back("current room's slot empty", spoiled);
        spoiled = save;
        Put(spoiled, cells - 12, 0x10000);
        Put(spoiled, cells - 8, 0x10001);
        cases.emplace_back("tilemap w x h past 32 bits", spoiled);
        Put(spoiled, cells - 12, 0x7FFFFFFF);
        Put(spoiled, cells - 8, 0x7FFFFFFF);
        cases.emplace_back("tilemap whose word bytes pass 64 bits", spoiled);
    }
    // Two instances of the running room under one id, the later one first in the list: the id
    // map would keep the one deleted first, and the next load would delete it again.
    {
        Bytes spoiled = save;
        Put(spoiled, carried, 100010);
        float deeper = -100;
        std::memcpy(spoiled.data() + carried + 12 * 4, &deeper, 4);
        cases.emplace_back("two instances of the running room under one id", spoiled);
    }
    // Texts that run to the end of the save.
    for (const auto& [what, at] : {std::pair<const char*, size_t>{"value text without its end", inner},
                                   {"room caption without its end", caption}}) {
        Bytes spoiled = save;
        std::fill(spoiled.begin() + std::ptrdiff_t(at), spoiled.end(), uint8_t('x'));
        cases.emplace_back(what, spoiled);
    }
    // The input block at the end cut by one byte, and a save with a byte too few in the middle.
    cases.emplace_back("input block cut", Bytes(save.begin(), save.end() - 1));
    {
        Bytes spoiled = save;
        spoiled.erase(spoiled.begin() + std::ptrdiff_t(instance));
        cases.emplace_back("a byte missing in an instance", spoiled);
    }

    for (const auto& [what, bytes] : cases) {
        testing::internal::CaptureStdout();
        bool taken = true;
        const bool held = game_save_fuzz::RunSave(bytes.data(), bytes.size(), 1, &taken);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(held) << what;
        EXPECT_FALSE(taken) << what;
        EXPECT_EQ(out, kDamaged) << what;
    }
    EXPECT_TRUE(game_save_fuzz::Pristine());
}

}  // namespace

namespace {

// A save may hold any view port: a visible port whose right end passes the int range sizes the
// window to the largest width instead of a wrapped, negative one.
TEST_F(GameSaveDamage, AViewPortPastTheIntRangeSizesTheWindowWithoutWrapping)
{
    IBuffer parked(64, eBuffer_Grow, 1);
    RunningRooms_Get(0)->Serialise(&parked);
    const size_t current = Find(save, Text("First")) + size_t(parked.position) + 4;   // the running room
    ASSERT_EQ(save[current], 0) << "the running room has no caption";
    const size_t enabled = current + 1 + 6 * 4 + 1 + 8 * 13 * 4;
    const size_t port = enabled + 4 + 5 * 4;   // view 0: visible, view x, y, w, h, then port x
    Bytes loaded = save;
    Put(loaded, enabled, 1);
    Put(loaded, enabled + 4, 1);
    Put(loaded, port, INT32_MAX - 10);
    Put(loaded, port + 8, 100);   // port width
    ASSERT_TRUE(game_save_fuzz::Apply(loaded));
    const int32_t display = Display_GetWidth();
    EXPECT_EQ(GR_Window_GetWidth(), display > 0 ? display : INT32_MAX);
    ASSERT_TRUE(game_save_fuzz::Apply(save));
    EXPECT_TRUE(game_save_fuzz::Pristine());
}

}  // namespace
