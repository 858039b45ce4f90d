// One fuzzing input through the game data loader: both passes over a copy of the bytes (the
// loader patches the file in place), a code object over every code entry as the rooms and
// scripts make them, the extension packages prepared, texture slots for the pages, the sprites' masks unpacked, the particle
// shapes' embedded images found, the sound chunks read, an instance of each physics object
// given its body in each physics room, then everything released, so that each input starts from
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
#include "render/draw/texture_slots.h"
#include "sim/particle_draw.h"
#include "sim/physics/physics_install.h"
#include "sound/sound_install.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "world/layers/layer_manager.h"
#include "world/gamefile/chunk_table.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_table.h"
#include "world/run/sprite_link.h"
#include "world/gamefile/extension_package.h"
#include "assets/game_file.h"
#include "world/gamefile/loader.h"
#include "world/rooms/render_install.h"

namespace loader_fuzz {

inline void NoBuiltin(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}
inline bool NoGet(CInstance*, int32_t, ScriptValue*) { return true; }
inline bool NoSet(CInstance*, int32_t, const ScriptValue*) { return true; }
// Extension functions are prepared without loading any library.
inline int32_t NoLibrary(const char*, const char*, int32_t, int32_t, const int32_t*, int32_t) { return -1; }

// The built-ins the seed games call and read, and the support functions compiled try blocks call
// (the code check knows a throw and a finally block's end by their names).
inline void RegisterBuiltins()
{
    for (const char* name : {"show_debug_message", "string", "game_end", "room_goto_next", "test_one", "test_two",
                             "@@try_hook@@", "@@try_unhook@@", "@@throw@@", "@@finish_catch@@", "@@finish_finally@@",
                             "@@script_ref@@", "@@new@@", "@@NewObject@@"})
        Function_Add(name, NoBuiltin, -1, 0);
    Variable_FreeBuiltIns();
    for (const char* name : {"x", "y", "hspeed"})
        Variable_AddBuiltIn(name, NoGet, NoSet);
    Variable_FirstGlobalBuiltIn = g_BuiltinVariableCount;
    for (const char* name : {"score", "room", "health"})
        Variable_AddBuiltIn(name, NoGet, NoSet);
}

// In every room with a physics world, an instance of each physics object is made and given
// its body from the object's stored shape and settings, then freed with its body.
inline void MakePhysicsInstances()
{
    for (int32_t r = 0; r < Room_Number(); ++r) {
        CRoom* room = Room_Data(r);
        if (room == nullptr || room->physicsWorld == nullptr)
            continue;
        for (int32_t o = 0; o < g_ObjectCount; ++o) {
            const CObjectDef* object = Object_Data(o);
            if (object == nullptr || !object->usesPhysics)
                continue;
            auto* instance = new CInstance(32, 32, 100000 + o, o, false);
            instance->CreatePhysicsBody(room->physicsWorld);
            delete instance;
        }
    }
}

// A code object's buffer prepared (and its stack checked) as its first run would, then exception
// handler entries checked at a few instructions, on the stacks of a few calls as try blocks
// hooked there (and a finally block's end found from each accepted one), and the stack's entries
// read where a cut or a drop would read them.
inline void CheckAsRun(CCode& code)
{
    char error[160];
    VMBuffer* b = code.bytecode;
    if (!b || b->length <= 0 || !VMBuffer_Prepare(b, code.startOffset, error, sizeof error))
        return;
    std::vector<int32_t> calls;
    for (int32_t i = 0; i < b->instructionCount && calls.size() < 4; ++i)
        if (bc::slot(bc::word_at(b->bytecode + b->offsets[i])) == bc::slot_id::Call)
            calls.push_back(i);
    std::vector<uint8_t> kinds;
    const int32_t step = b->instructionCount / 6 + 1;
    for (int32_t t = 0; t < b->instructionCount; t += step) {
        for (int32_t from : calls) {
            if (VMBuffer_EntersHandler(b, b->offsets[t], from, error, sizeof error))
                VMBuffer_FinallyEnd(b, b->offsets[t]);
            VMBuffer_StackEntriesAt(b, from, StackPoint::BelowResult, &kinds);
            VMBuffer_StackEntriesAt(b, t, StackPoint::Untouched, &kinds, from, nullptr, error, sizeof error);
        }
        VMBuffer_StackEntriesAt(b, t, StackPoint::Before, &kinds);
    }
}

// True when the input loaded through both passes.
inline bool LoadOne(const uint8_t* data, size_t size)
{
    RegisterBuiltins();
    // Physics rooms get their worlds as they are read; the hooks are put back afterwards.
    const RoomWorldLink savedRoomWorld = g_RoomWorld;
    const InstanceWorldLink savedInstanceWorld = g_InstanceWorld;
    const SpriteLink savedSpriteLink = g_SpriteLink;
    Physics_Install();
    // A body's shape needs its sprite's collision record.
    Sprites_Install();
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
            CheckAsRun(code);
        }
        // The sprites' stored masks are unpacked as a first precise test would.
        for (int32_t i = 0; i < Sprite_Number(); ++i)
            if (CSprite* s = Sprite_Data(i))
                s->UnpackMasks();
        // Every font's glyph table is searched and measured in place.
        static const uint16_t kText[] = {'a', 0xE9, ' ', 0x25AF, 0xFFFF, 0};
        for (int32_t f = 0; f < Font_Number(); ++f)
            if (CFontBW* font = Font_Data(f)) font->TextWidth(kText);
        MakePhysicsInstances();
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
    g_RoomWorld = savedRoomWorld;
    g_InstanceWorld = savedInstanceWorld;
    g_SpriteLink = savedSpriteLink;
    return loaded;
}

} // namespace loader_fuzz
