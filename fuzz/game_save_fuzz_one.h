// One fuzzing input as a saved game or as a high-score file. The save goes through the load path
// of a running game (tests/games/save_damage.game: a persistent room parked with its layers and
// instances, a current room with legacy tiles, globals and instance variables holding numbers,
// texts and nested arrays, two cameras): refused, the game's own save afterwards
// must be the bytes it was before; taken, the game's own save must pass the check, and the
// pristine save must bring the game back to those bytes. The high-score file goes through the
// load from the save area; the table must then write and read back to the same file. Shared by
// the libFuzzer target, the damaged-save tests and the test that replays the corpus.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builtins/game/game_save.h"
#include "builtins/game/game_save_check.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "platform/files/save_area.h"
#include "render/cameras/camera.h"
#include "render/draw/texture_slots.h"
#include "script/value.h"
#include "vm/debug/vm_error.h"
#include "vm/variables/variables.h"
#include "world/gamefile/chunk_link.h"
#include "world/run/high_scores.h"
#include "world/instances/instance.h"
#include "world/layers/layer_manager.h"
#include "world/gamefile/loader.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/run/startup.h"
#include "world/gamefile/chunk_table.h"
#include "world/rooms/render_install.h"

namespace game_save_fuzz {

using Bytes = std::vector<uint8_t>;

// The alignments a fuzzing input's first byte picks from (bits 1 and 2).
constexpr int32_t kAlignments[] = {1, 2, 4, 8};

inline void QuietError(const char*, bool) {}

inline void SetText(ScriptValue& v, const char* text)
{
    ReleaseValue(v);
    v.kind = VALUE_STRING;
    v.flags = 0;
    v.str = NewRefCountedString(text);
}

// [[n, "row"], [[n + 1, "inner"]]]: texts and an array inside an array.
inline void SetNested(ScriptValue& v, double n)
{
    ReleaseValue(v);
    ScriptValue item;
    SetReal(item, n);
    AssignValue(&v, &item, 0);
    SetText(item, "row");
    AssignValue(&v, &item, 1);
    ReleaseValue(item);
    ScriptValue inner;
    SetUndefined(inner);
    SetReal(item, n + 1);
    AssignValue(&inner, &item, 0);
    SetText(item, "inner");
    AssignValue(&inner, &item, 1);
    ReleaseValue(item);
    AssignValue(&v, &inner, ARRAY_ROW_STRIDE);
    ReleaseValue(inner);
}

// Every variable slot of an instance holds something: a number, a text, an array.
inline void FillInstance(CInstance* inst)
{
    for (int32_t slot = 0; slot < InstanceVariableCount; ++slot) {
        ScriptValue* cell = Variable_Cell(inst, slot);
        if (slot % 3 == 0)
            SetReal(*cell, inst->i_id + 0.5);
        else if (slot % 3 == 1)
            SetText(*cell, "hp");
        else
            SetNested(*cell, inst->i_id);
    }
}

// The game's own save of its running state at the given alignment.
inline Bytes Save(int32_t alignment = 1)
{
    IBuffer b(64, eBuffer_Grow, alignment);
    Game_WriteSave(&b);
    return Bytes(b.data, b.data + b.position);
}

inline bool Check(const Bytes& bytes, int32_t alignment = 1)
{
    IBuffer view(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), eBuffer_Fixed, alignment, false);
    view.used = view.size;
    return Game_CheckSave(&view);
}

// The bytes in a fixed game buffer of that alignment, queued and applied as the next frame step
// would; true when the load was applied.
inline bool Apply(const uint8_t* data, size_t size, int32_t alignment = 1)
{
    const int32_t n = int32_t(size > size_t(1 << 30) ? size_t(1 << 30) : size);
    const int32_t index = Buffer_Create(n > 0 ? n : 1, eBuffer_Fixed, alignment);
    IBuffer* b = Buffer_Get(index);
    if (b == nullptr) return false;
    if (n > 0) std::memcpy(b->data, data, size_t(n));
    b->used = n;
    Game_QueueLoadBuffer(index);
    const bool applied = Game_ApplyPendingLoad();
    Buffer_Free(index);
    return applied;
}

inline bool Apply(const Bytes& bytes, int32_t alignment = 1) { return Apply(bytes.data(), bytes.size(), alignment); }

// The test game entered once per process: its saves at each alignment, taken right after.
struct Game {
    Bytes file;                    // the game data (the loader keeps pointers into it)
    Bytes pristine[4];             // the save of the rooms as entered, at each of kAlignments
    std::string home;              // the temporary HOME of the save area
    bool ready = false;
};

inline Game& TheGame()
{
    static Game game;
    return game;
}

// The end of the process: the rooms, then everything the runner frees at its end, so that the
// leak check at exit sees only what an input lost.
inline void Leave()
{
    Game_ClearPendingLoad();
    RunningRooms_FreeAll();
    Runner_Shutdown();
    ChunkTable_ResetResources();
    Loader_FreeGameData();
}

// Loads the game file and enters its rooms; false when it cannot be had.
inline bool Enter(const std::string& path)
{
    Game& g = TheGame();
    if (g.ready) return true;
    std::ifstream in(path, std::ios::binary);
    g.file.assign(std::istreambuf_iterator<char>(in), {});
    if (g.file.empty()) return false;
    g.file.push_back(0);   // as the whole-file reader does
    g_ScriptErrorReporter = QuietError;
    char home[] = "/tmp/rt_save_fuzz_XXXXXX";
    if (mkdtemp(home) == nullptr) return false;
    g.home = home;
    setenv("HOME", home, 1);
    SaveArea_SetGameName("save_damage");
    Images_Install();
    Layers_Install();
    // The global flags stay unmade: the runner's ten thousand would fill four fifths of every
    // save with words the fuzzer gains nothing from.
    if (!Loader_FirstPass(g.file.data(), g.file.size() - 1) || !Loader_SecondPass()) return false;

    // The persistent first room is parked with its layers; the second runs.
    Run_RoomStart(0, true);
    SwitchRoom(1);
    for (int32_t r = 0; r < RunningRooms_Count(); ++r)
        if (CRoom* room = RunningRooms_Get(r))
            for (int32_t list = 0; list < 2; ++list)
                for (CInstance* i = list ? room->deactivatedHead : room->activeHead; i; i = i->i_next)
                    FillInstance(i);
    QNObjectBase* global = Variable_GlobalObject();
    for (int32_t slot = 0; global && slot < g_GlobalVariableCount; ++slot) {
        if (slot % 2 == 0)
            SetReal(*Variable_Cell(global, slot), 3 + slot);
        else
            SetNested(*Variable_Cell(global, slot), slot);
    }
    for (int32_t c = 0; c < 2; ++c) {
        CCamera* cam = CCameraManager::CreateCamera();
        if (cam == nullptr) return false;
        cam->viewX = 8.0f * float(c);
        cam->viewWidth = 64;
        cam->viewHeight = 48;
        cam->target = -1;
    }
    for (int32_t a = 0; a < 4; ++a) g.pristine[a] = Save(kAlignments[a]);
    g.ready = true;
    std::atexit(Leave);
    return true;
}

inline bool Enter() { return Enter(RUNNER_BINARY_DIR "/games/save_damage.unx"); }

// True when the game's own save is the pristine one again.
inline bool Pristine() { return Save() == TheGame().pristine[0]; }

// A saved game at an alignment. False when an invariant broke; *taken tells whether it loaded.
inline bool RunSave(const uint8_t* data, size_t size, int32_t alignment, bool* taken = nullptr)
{
    Game& g = TheGame();
    const bool passes = Check(Bytes(data, data + size), alignment);
    const bool applied = Apply(data, size, alignment);
    if (taken) *taken = applied;
    if (!applied) return !passes && Pristine();
    if (!passes || !Check(Save())) return false;
    // Back to the start for the next input: the pristine save must restore the same bytes.
    return Apply(g.pristine[0]) && Pristine();
}

// A high-score file through the load from the save area: the table must write and read back
// to the same file, and a load never marks it changed.
inline bool RunHighScores(const uint8_t* data, size_t size)
{
    HighScore_Init();
    if (!LoadSave_WriteFile("hiscore.dat", data, size)) return true;   // no save area here
    HighScore_Load();
    if (HighScore_Changed()) return false;
    const std::string image = HighScore_Encode();
    HighScore_Init();
    HighScore_Decode(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    for (int32_t row = 1; row <= kHighScoreRows; ++row)
        if (std::strlen(HighScore_Name(row)) > 256) return false;
    return HighScore_Encode() == image;
}

// Seeds for the fuzzer, each with its picking byte: the game's own save at every alignment and a
// high-score file the table writes. False when a file could not be written.
inline bool WriteSeeds(const std::string& dir)
{
    if (!Enter()) return false;
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (int32_t a = 0; a < 4; ++a) {
        Bytes seed{uint8_t(a << 1)};
        const Bytes& own = TheGame().pristine[a];
        seed.insert(seed.end(), own.begin(), own.end());
        seeds.emplace_back("save_align" + std::to_string(kAlignments[a]), seed);
    }
    HighScore_Init();
    HighScore_Add("ann", 50);
    HighScore_Add("bobby", 70);
    HighScore_Add(nullptr, 60);
    HighScore_Add("eightchr", 10);
    const std::string image = HighScore_Encode();
    Bytes scores{1};
    scores.insert(scores.end(), image.begin(), image.end());
    seeds.emplace_back("hiscore", scores);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    return true;
}

// The first byte picks: bit 0 set, a high-score file; else a save at the alignment of bits 1-2.
inline bool RunOne(const uint8_t* data, size_t size, bool* taken = nullptr)
{
    if (!Enter()) return false;
    if (size == 0) return true;
    if (data[0] & 1) return RunHighScores(data + 1, size - 1);
    return RunSave(data + 1, size - 1, kAlignments[(data[0] >> 1) & 3], taken);
}

}  // namespace game_save_fuzz
