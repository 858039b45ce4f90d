// One fuzzing input through the game data loader: both passes over a copy of the bytes (the
// loader patches the file in place), a code object over every code entry as the rooms and
// scripts make them, the extension packages prepared, texture slots for the pages, the sprites' masks unpacked, the particle
// shapes' embedded images found, the sound chunks read, then everything released, so that each input starts from
// nothing. Shared by the libFuzzer target and the test that replays the corpus in the normal
// build.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "render/texture_slots.h"
#include "sim/particle_draw.h"
#include "sound/sound_install.h"
#include "vm/builtin_table.h"
#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "world/layer_manager.h"
#include "world/chunk_table.h"
#include "world/extension_package.h"
#include "assets/game_file.h"
#include "world/loader.h"
#include "world/render_install.h"

namespace loader_fuzz {

inline void NoBuiltin(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}
inline bool NoGet(CInstance*, int32_t, ScriptValue*) { return true; }
inline bool NoSet(CInstance*, int32_t, const ScriptValue*) { return true; }
// Extension functions are prepared without loading any library.
inline int32_t NoLibrary(const char*, const char*, int32_t, int32_t, const int32_t*, int32_t) { return -1; }

// The built-ins the seed games call and read.
inline void RegisterBuiltins()
{
    for (const char* name : {"show_debug_message", "string", "game_end", "room_goto_next", "test_one", "test_two"})
        Function_Add(name, NoBuiltin, -1, 0);
    Variable_FreeBuiltIns();
    for (const char* name : {"x", "y", "hspeed"})
        Variable_AddBuiltIn(name, NoGet, NoSet);
    Variable_FirstGlobalBuiltIn = g_BuiltinVariableCount;
    for (const char* name : {"score", "room", "health"})
        Variable_AddBuiltIn(name, NoGet, NoSet);
}

// True when the input loaded through both passes.
inline bool LoadOne(const uint8_t* data, size_t size)
{
    RegisterBuiltins();
    // Texture pages become slots (only their headers are read: no GL is needed).
    Images_Install();
    // Rooms read their layer blocks into layers.
    Layers_Install();
    // The particle shapes look their images up among the embedded ones by name.
    g_LoaderHooks.embeddedImagesRead = Particle_FindShapeImages;
    // The sound chunks go into the sound tables.
    Sound_InstallReaders();
    // As the whole-file reader does, a zero byte follows the file.
    std::vector<uint8_t> image(size + 1, 0);
    std::copy(data, data + size, image.begin());
    const bool loaded = Loader_FirstPass(image.data(), size) && Loader_SecondPass();
    if (loaded) {
        // The extension packages go into their id tables.
        const auto define = g_ExtensionDefine;
        g_ExtensionDefine = NoLibrary;
        Extension_Prepare();
        g_ExtensionDefine = define;
        for (int32_t i = 0; i < g_GameData.codeCount; ++i) {
            CCode code(i);
        }
        // The sprites' stored masks are unpacked as a first precise test would.
        for (int32_t i = 0; i < Sprite_Number(); ++i)
            if (CSprite* s = Sprite_Data(i))
                s->UnpackMasks();
        // Every font's glyph table is searched and measured in place.
        static const uint16_t kText[] = {'a', 0xE9, ' ', 0x25AF, 0xFFFF, 0};
        for (int32_t f = 0; f < Font_Number(); ++f)
            if (CFontBW* font = Font_Data(f)) font->TextWidth(kText);
    }
    // Every resource table emptied, then the file's data and every code object made from it.
    ChunkTable_ResetResources();
    Sound_Quit();
    Sound_Shutdown();
    Extension_Free();
    Particle_ForgetShapeImages();
    Font_Shutdown();
    Loader_FreeGameData();
    Code_FreeAll();
    Function_FreeTable();
    Variable_FreeBuiltIns();
    GR_Texture_FreeAll();
    return loaded;
}

} // namespace loader_fuzz
