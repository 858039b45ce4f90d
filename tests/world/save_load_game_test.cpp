// A played version-2 game saves, changes and loads itself back (HOME in a temporary directory):
// the load waits for the next step, a second load in the same step is refused, the current
// room's instances, tiles and timers and the parked persistent room's instance, layers, map and
// sprite element come back under their ids (elements under fresh ones), and a damaged copy of
// the save is refused with the game running on unchanged. An object-globals game's instance
// values name the loaded instances after the load, wherever they wait, and the carried
// instances after a room change; the object runtime's own globals come back as it made them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "script/value.h"
#include "vm/values/value_save.h"
#include "world/game_run_support.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::vector<std::string> kMarkers = {"before", "same event", "loaded", "found by id", "back", "after bad",
                                           "alarm", "WARNING: Load game", "WARNING: Game load"};

std::vector<std::string> Marked(const GameRun& run)
{
    std::vector<std::string> out;
    for (const std::string& line : run.lines)
        for (const std::string& m : kMarkers)
            if (line.rfind(m, 0) == 0) {
                out.push_back(line);
                break;
            }
    return out;
}

TEST(SaveLoadGame, SavedStateComesBackAtTheNextStepAndADamagedSaveIsRefused)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    ScratchHome home;
    const std::string dir = home.path + "/.config/save_load/";
    const GameRun first = PlayGame("save_load", {"-noerrors"});
    ASSERT_EQ(first.status, 0) << first.output;
    // The map's element id is fresh after the load (2 before, 7 after) while its layer keeps
    // id 2; the cell and the sprite element's x were changed before the save.
    const std::string before = "before layer=2 map=2 cell=2 sprite_x=10 elements=1 kept=1/43";
    const std::string same = "same event score=99 lives=3 health=50.50 caption=Changed hp=7 alarm=60 room=1";
    const std::string loaded = "loaded score=10 lives=3 health=50.50 caption=Points hp=5 alarm=29 room=1";
    const std::string found = "found by id 1 tiles 1 1 next 10000001 hit 100060";
    const std::string back = "back layer=2 map=7 cell=3 sprite_x=33 elements=1 kept=1/43";
    const std::string after = "after bad score=77 lives=3 health=50.50 caption=Points hp=5 alarm=27 room=0";
    auto expected = [&](const std::string& refusal) {
        return std::vector<std::string>{before, "WARNING: Load game being ignored due to load game already queued",
                                        same,   loaded, found, back, refusal, after};
    };
    EXPECT_EQ(Marked(first), expected("WARNING: Game load failed,  not found"));

    const std::string save = FileText(dir + "save.dat");
    ASSERT_GE(save.size(), 4u);
    int32_t version = 0;
    std::memcpy(&version, save.data(), 4);
    EXPECT_EQ(version, 851);
    int32_t gameId = 0;
    std::memcpy(&gameId, save.data() + 4, 4);
    EXPECT_EQ(gameId, 12345);   // the header's game id

    // Copies cut short or of another format: the check refuses each before anything changes,
    // and the game's own save afterwards is the same bytes.
    std::string foreign = save;
    foreign[0] = 10;
    const std::vector<std::pair<const char*, std::string>> spoiled = {
        {"header only", save.substr(0, 4)},
        {"cut in the globals", save.substr(0, 120)},
        {"cut in half", save.substr(0, save.size() / 2)},
        {"last byte missing", save.substr(0, save.size() - 1)},
        {"another format", foreign},
    };
    for (const auto& [what, bytes] : spoiled) {
        WriteFile(dir + "bad.dat", bytes);
        const GameRun run = PlayGame("save_load", {"-noerrors"});
        ASSERT_EQ(run.status, 0) << what << run.output;
        EXPECT_EQ(Marked(run), expected("WARNING: Game load failed, saved game is damaged")) << what;
        EXPECT_EQ(FileText(dir + "save.dat"), save) << what;
    }

    // A folder of that name is no file to load.
    std::remove((dir + "bad.dat").c_str());
    ASSERT_EQ(mkdir((dir + "bad.dat").c_str(), 0700), 0);
    const GameRun folder = PlayGame("save_load", {"-noerrors"});
    ASSERT_EQ(folder.status, 0) << folder.output;
    EXPECT_EQ(Marked(folder), expected("WARNING: Game load failed, " + dir + "bad.dat not found"));
}

// Object-globals games save and load or change rooms, each row a game and its parameter:
// - the player in a global and an array, a destroyed foe in a global and the player's id as a
//   number, saved to a file and to a buffer: after the load the values name the loaded player
//   (with, field reads and instance_exists answer for it, and it is the instance instance_find
//   gives), the number stays a number, and the read through the foe ends the game with the
//   error of its missing id;
// - instances of a parked persistent room (one active, one deactivated there) in globals,
//   saved and loaded in another room: back in their room the values are the instances
//   instance_find gives, a list finds them, and they read their variables, as without the save;
// - the runtime's own globals (Object, JSON, Math, isNaN, resource) work after a load, while a
//   struct in a global comes back as an object value without an object; a number saved from
//   global.Object comes back over the Object constructor;
// - Math, JSON and a game's own global, saved holding objects and set to a number, a struct or
//   Math before the load, with a collection between: Math and JSON are the runtime's objects
//   again, the game's global an object value without an object;
// - a persistent player carried into a persistent room, an ordinary one and back into the
//   first (whose record holds the player's id), then saved and loaded, then carried once more:
//   the values that named it before (a global, the controller's variable, an array, a struct,
//   a ds_list, a ds_map key) stay equal to it for ==, !=, the object runtime's ==, === and !=,
//   ds_list_find_index, ds_map_find_value and array_equals, and Object.defineProperty takes it
//   as the value a fixed property already holds;
// - an instance carried into the next room, saved and loaded, left behind in an ordinary room
//   (whose record makes it again) or made again by a restart, then destroyed: the value from
//   before and the value naming the instance now are equal (== and ===) and are one map key
//   (a second add adds nothing, ds_map_exists and ds_map_find_value find it by either), a list
//   finds the one by the other and array_equals takes them as one, while the instance lives
//   and once it is gone;
// - instance values order by id, the same in every play: against 0, against each other (the
//   interpreter, ds_list_sort, the priority queue's min and max, action_if_variable) and against
//   the number of the id, which they never equal.
// The first row's save with its instance values written as bare object kinds, as before they
// were marked, still loads.
struct ObjectSaveRow {
    const char* game;
    const char* parameter;
    int status;
    std::vector<std::string> lines;   // the lines printed, in order
    const char* error;                // in the output as well, or null
};

TEST(SaveLoadGame, ObjectValuesAfterALoadOrARoomChange)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    ScratchHome home;
    const std::vector<std::string> player = {"exists 1", "with 1",     "hp 7",       "found same", "array hp 7",
                                             "array same", "number 1", "num 100002", "gone exists 0"};
    const char* missing = "Unable to find any instance for object index '100003' name '<undefined>'";
    const std::vector<std::string> parked = {"same 1", "index 0", "hp 7", "sleeper same 1", "sleeper hp 9", "done"};
    const std::vector<std::string> runtime = {"math 2", "json { \"c\": 3.000000 }", "mine null", "done"};
    std::vector<std::string> carried;
    for (const char* label : {"1", "2", "3", "load", "4"}) {
        carried.push_back(std::string(label) + " 1111 0 110 0 7 1");
        carried.push_back(std::string("define ") + label);
    }
    const std::vector<std::string> gone = {"live 1 1 1 1 7 7 0 1 1", "gone 1 1 1 1 7 7 0 1 1"};
    const ObjectSaveRow rows[] = {
        {"instance_saves", "file", 255, player, missing},
        {"instance_saves", "buffer", 255, player, missing},
        {"parked_saves", "save", 0, parked, nullptr},
        {"parked_saves", "stay", 0, parked, nullptr},
        {"runtime_global_saves", "runtime", 0,
         {"keys b", "json { \"c\": 3.000000 }", "math 2", "isnan 1", "resource 0", "struct null", "done"}, nullptr},
        {"runtime_global_saves", "number", 0, {"object 5", "done"}, nullptr},
        {"runtime_global_loads", "number", 0, runtime, nullptr},
        {"runtime_global_loads", "struct", 0, runtime, nullptr},
        {"runtime_global_loads", "math", 0, runtime, nullptr},
        {"carried_values", "carry", 0, carried, nullptr},
        {"gone_values", "carry", 0, gone, nullptr},
        {"gone_values", "load", 0, gone, nullptr},
        {"gone_values", "behind", 0, gone, nullptr},
        {"gone_values", "restart", 0, gone, nullptr},
        {"gone_values", "order", 0, {"order 16 16 0 17 0 16", "num 0 1 1 -1", "action 1 1 1 0"}, nullptr},
    };
    for (const ObjectSaveRow& row : rows) {
        const std::string what = std::string(row.game) + " " + row.parameter;
        const GameRun run = PlayGame(row.game, {"-noerrors", row.parameter});
        EXPECT_EQ(run.status, row.status) << what << run.output;
        // A row that ends in an error must not get as far as "done".
        std::vector<std::string> watched = row.lines;
        watched.push_back("done");
        EXPECT_EQ(GameLines(run, watched), row.lines) << what << run.output;
        if (row.error != nullptr) {
            EXPECT_NE(run.output.find(row.error), std::string::npos) << what << run.output;
        }
    }

    // The old form of each instance value: the object kind word alone, without the mark and id.
    const std::string dir = home.path + "/.config/instance_saves/";
    std::string save = FileText(dir + "inst.sav");
    const std::string marked("\x06\x00\x00\x20", 4);
    int replaced = 0;
    for (size_t at = save.find(marked); at != std::string::npos; at = save.find(marked, at + 4), ++replaced)
        save.replace(at, 8, std::string("\x06\x00\x00\x00", 4));
    EXPECT_EQ(replaced, 3);   // the player in a global and in the array, the foe
    WriteFile(dir + "old.sav", save);
    const GameRun old = PlayGame("instance_saves", {"-noerrors", "old"});
    EXPECT_EQ(old.status, 0) << old.output;
    const std::vector<std::string> oldLines = {"old number 1", "old num 100002", "old hp 7", "old done"};
    EXPECT_EQ(GameLines(old, oldLines), oldLines) << old.output;
}

// A game without object globals deletes an instance as soon as it is destroyed, so a value read
// from a save never names one there: a save whose global holds a marked instance value (written
// here over the player's id) loads it as an object value without an object, which finds no
// instance before the player is destroyed or after.
TEST(SaveLoadGame, WithoutObjectGlobalsASavedInstanceValueNamesNoInstance)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    ScratchHome home;
    const GameRun saved = PlayGame("plain_instance_saves", {"-noerrors", "save"});
    ASSERT_EQ(saved.status, 0) << saved.output;
    auto startingWith = [](const GameRun& run, const std::vector<std::string>& starts) {
        std::vector<std::string> out;
        for (const std::string& line : run.lines)
            for (const std::string& start : starts)
                if (line.rfind(start, 0) == 0)
                    out.push_back(line);
        return out;
    };
    const std::vector<std::string> savedLines = startingWith(saved, {"saved "});
    ASSERT_EQ(savedLines.size(), 1u) << saved.output;
    const int32_t id = std::stoi(savedLines[0].substr(6));

    // The global's record: the real kind word and the id as f64, made the marked object kind
    // word and the id as s32.
    const std::string dir = home.path + "/.config/plain_instance_saves/";
    std::string save = FileText(dir + "plain.sav");
    const double real = id;
    std::string record(4, '\0');
    record.append(reinterpret_cast<const char*>(&real), sizeof real);
    const uint32_t mark = VALUE_OBJECT | kSavedInstanceMark;
    std::string marked(reinterpret_cast<const char*>(&mark), 4);
    marked.append(reinterpret_cast<const char*>(&id), 4);
    const size_t at = save.find(record);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(save.find(record, at + 1), std::string::npos);
    save.replace(at, record.size(), marked);
    WriteFile(dir + "plain.sav", save);

    const GameRun loaded = PlayGame("plain_instance_saves", {"-noerrors", "load"});
    EXPECT_EQ(loaded.status, 0) << loaded.output;
    const std::vector<std::string> expected = {"exists 0", "after 0", "done"};
    EXPECT_EQ(startingWith(loaded, {"exists ", "after ", "done"}), expected) << loaded.output;
}

}  // namespace
