// The second pass's chunk table and resets. Subsystems plug their readers in here.
#include "world/gamefile/chunk_table.h"

#include <cstring>

#include "assets/background_table.h"
#include "assets/font_table.h"
#include "assets/sprite_table.h"
#include "render/shaders/shader_table.h"
#include "vm/code/script.h"
#include "world/gamefile/chunk_link.h"
#include "world/gamefile/chunk_textures.h"
#include "world/gamefile/extension_package.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"
#include "world/gamefile/language.h"
#include "world/instances/object.h"
#include "world/gamefile/options.h"
#include "world/run/path_link.h"
#include "world/rooms/room_table.h"
#include "world/gamefile/shader_chunk.h"
#include "world/run/sound_link.h"
#include "world/events/timeline.h"

LoaderHooks g_LoaderHooks = {};
SoundLink g_SoundLink = {};

namespace {

bool ApplyHeader(const GameChunk& c) { return Header_Apply(c); }

// A newer-layout chunk of another layout version keeps the defaults; only a chunk that
// cannot be read refuses the file.
bool ReadOptions(const GameChunk& c) { return Options_Load(c) || GameFile_Error()[0] == '\0'; }

// The script table (its records were checked in the first pass).
bool ReadScripts(const GameChunk& c)
{
    return Script_Load(c.payload, c.length) || GameFile_Fail("the script table could not be read");
}

// The embedded images, then whoever draws some of them by name looks them up.
bool ReadEmbeddedImages(const GameChunk& c)
{
    if (!EMBI_Load(c))
        return false;
    if (g_LoaderHooks.embeddedImagesRead)
        g_LoaderHooks.embeddedImagesRead();
    return true;
}

// The paths, read by the path table once it is installed.
bool ReadPaths(const GameChunk& c) { return g_PathLink.load ? g_PathLink.load(c) : true; }
void FreePaths()
{
    if (g_PathLink.free)
        g_PathLink.free();
}

// The sound chunks, read by the sound layer once it is installed.
bool ReadLegacySounds(const GameChunk& c) { return g_SoundLink.readLegacySounds ? g_SoundLink.readLegacySounds(c) : true; }
bool ReadAudioSounds(const GameChunk& c) { return g_SoundLink.readAudioSounds ? g_SoundLink.readAudioSounds(c) : true; }
bool ReadAudioGroups(const GameChunk& c) { return g_SoundLink.readAudioGroups ? g_SoundLink.readAudioGroups(c) : true; }
bool ReadLegacyWaves(const GameChunk& c) { return g_SoundLink.readLegacyWaves ? g_SoundLink.readLegacyWaves(c) : true; }
bool ReadAudioWaves(const GameChunk& c) { return g_SoundLink.readAudioWaves ? g_SoundLink.readAudioWaves(c) : true; }
void FreeSounds()
{
    if (g_SoundLink.freeSounds)
        g_SoundLink.freeSounds();
}

// STRG and VARI are read in the first pass; the chunks below carry nothing for this program.
bool NothingToDo(const GameChunk&) { return true; }

// Chunks whose readers are null have no reader yet: the pass accepts and skips them.
const ChunkEntry kChunks[] = {
    {"GEN8", ApplyHeader, nullptr, false},
    {"GEN7", ApplyHeader, nullptr, false},
    {"GENL", ApplyHeader, nullptr, false},
    {"OPTN", ReadOptions, nullptr, false},
    {"LANG", Language_Load, nullptr, false},
    {"EXTN", Extension_Load, nullptr, false},
    {"SOND", ReadLegacySounds, ReadAudioSounds, false},   // sounds: legacy reader, new audio engine reader
    {"AGRP", ReadAudioGroups, nullptr, true},             // audio groups (new audio engine only)
    {"AUDO", ReadLegacyWaves, ReadAudioWaves, false},     // wave data: legacy reader, new audio engine reader
    {"SPRT", Sprite_Load, nullptr, false},
    {"BGND", Background_Load, nullptr, false},
    {"PATH", ReadPaths, nullptr, false},
    {"SCPT", ReadScripts, nullptr, false},
    {"GLOB", GLOB_Load, nullptr, false},
    {"SHDR", SHDR_Load, nullptr, false},
    {"FONT", Font_Load, nullptr, false},
    {"TMLN", TimeLine_Load, nullptr, false},
    {"OBJT", Object_Load, nullptr, false},
    {"ROOM", Room_Load, nullptr, false},
    {"EMBI", ReadEmbeddedImages, nullptr, false},        // embedded images, then the particle shapes from them
    {"TPAG", TPAG_Load, nullptr, false},
    {"TXTR", TXTR_Load, nullptr, false},
    {"CODE", CODE_Rewrite, nullptr, false},
    {"FUNC", FUNC_Load, nullptr, false},
    {"STRG", NothingToDo, nullptr, false},
    {"VARI", NothingToDo, nullptr, false},
    {"DAFL", NothingToDo, nullptr, false},
    {"HELP", NothingToDo, nullptr, false},
    {"RASP", NothingToDo, nullptr, false},
    {"PSPS", NothingToDo, nullptr, false},
    {"STAT", NothingToDo, nullptr, false},
};

// The resource tables the pass refills, emptied in this order before it. Null: the table
// does not exist yet.
void (*const kResets[])() = {
    FreeSounds,
    Sprite_Free,
    Background_Free,
    FreePaths,
    Script_FreeAll,
    Font_Init,
    TimeLine_Init,
    Object_Init,
    nullptr,    // room globals
    Shader_FreeTable,
};

} // namespace

const ChunkEntry* ChunkTable_Find(const char* tag)
{
    for (const ChunkEntry& e : kChunks)
        if (std::memcmp(e.tag, tag, 4) == 0)
            return &e;
    return nullptr;
}

void ChunkTable_ResetResources()
{
    for (void (*reset)() : kResets)
        if (reset)
            reset();
    Options_SetDefaults();
    if (g_GameHeader.version2) {
        if (g_LoaderHooks.clearCameras)
            g_LoaderHooks.clearCameras();
        if (g_LoaderHooks.createDefaultCamera)
            g_LoaderHooks.createDefaultCamera();
    }
}
