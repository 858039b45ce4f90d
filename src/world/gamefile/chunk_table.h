// Where the second pass sends every chunk: the table of chunk tags and their readers, the
// resets run before the pass, and the hooks through which the loader reaches subsystems
// that are not built yet. A subsystem plugs in by naming its reader in chunk_table.cpp
// (or by setting its hook at start-up); a known chunk without a reader is accepted and
// logged as skipped.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameChunk;

// Reads one chunk of the loaded file. False when the chunk cannot be read; a reader that
// refuses the file says why through GameFile_Fail (game_file.h).
using ChunkReader = bool (*)(const GameChunk& chunk);

struct ChunkEntry {
    const char* tag;
    ChunkReader reader;           // null: no reader yet (the chunk is skipped and logged)
    // Sound chunks that the new audio engine reads differently name both readers; this one is
    // used while the options switch that engine on.
    ChunkReader newAudioReader;
    bool newAudioOnly;            // read only while the new audio engine is on
};

// The known chunks; a tag not listed is an unknown chunk.
const ChunkEntry* ChunkTable_Find(const char* tag);

// Runs the resets of every resource table the second pass refills, in their fixed order
// (sounds, sprites, backgrounds, paths, scripts, fonts, timelines, objects, room globals;
// then the options defaults and, in version-2 mode, the cameras).
void ChunkTable_ResetResources();

// Hooks into subsystems that come later; every hook may be null (nothing happens).
struct LoaderHooks {
    void (*registerBuiltins)();                 // every group of built-in functions
    void (*startObjectRuntime)();               // the JavaScript-style runtime (object globals)
    void (*buildResourceObject)();              // the global "resource" object (object globals)
    void (*numberCollectorGenerations)();       // the collector's generations 0 to 3
    void (*clearCameras)();                     // version 2: before the pass ...
    void (*createDefaultCamera)();              // ... and a new default camera
    // A texture from PNG data; answers the texture slot, or -1.
    int32_t (*createTexture)(const uint8_t* data, size_t size, uint32_t flags);
    // Version-2 texture records: marks the texture (flag 0x10) and stores the extra word.
    void (*markTexture)(int32_t slot, uint32_t extraWord);
    void (*setWindowColour)(uint32_t colour);
    void (*loadVirtualButtons)();               // from options.ini, when one is kept
    void (*soundPreLoad)();                     // the sound back end, after options.ini
    void (*installPhysicsAssertions)();         // options.ini "Debug"
    void (*embeddedImagesRead)();               // after EMBI: the particle shapes' images
};
extern LoaderHooks g_LoaderHooks;
