// Wiring the sound layer into the loader, the start-up and the audio engine.
#include "sound/sound_install.h"

#include <cstdlib>

#include "assets/game_file.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "vm/values/constants.h"
#include "world/gamefile/chunk_table.h"
#include "world/run/sound_link.h"
#include "sound/audio_groups.h"
#include "sound/buffer_sounds.h"
#include "sound/recorders.h"
#include "sound/legacy_backend.h"
#include "sound/legacy_sounds.h"
#include "sound/sound_resources.h"
#include "sound/sync_groups.h"
#include "render/state/debug_overlay.h"

namespace {

bool ReadAudioGroups(const GameChunk& c) { return AudioGroup_Load(c); }
bool ReadAudioWaves(const GameChunk& c) { return Audio_ReadGameWAVs(c); }

// The back end reads nothing of options.ini on this platform.
void SoundPreLoad() {}

// The audio groups' tick, then the sync groups' messages and ends.
void GroupTick()
{
    AudioGroup_Tick();
    SyncGroups_Tick();
}

// Sync groups read the sounds of audio groups: they end first.
void FreeGroups()
{
    SyncGroups_Free();
    AudioGroups_Free();
}

bool AudioSoundExists(int32_t i) { return i >= 0 && i < int32_t(g_Sounds.size()) && g_Sounds[size_t(i)]; }

bool LegacyRuns() { return g_SoundHardware.started; }

} // namespace

void Sound_InitHook() {}

bool Sound_PrepareStep()
{
    Sound_Prepare();
    const bool ok = Sound_PrepareSounds();
    Audio_Prepare();
    return ok;
}

void Sound_Quit()
{
    SoundHardware_Quit();
    // Without audio the engine never started: its tables still go.
    FreeGroups();
    Audio_FreeSoundTable();
}

void Sound_Shutdown() { Sound_Free(); }

void Sound_InstallReaders()
{
    g_SoundLink.readLegacySounds = Sound_Init;
    g_SoundLink.readAudioSounds = Audio_Load;
    g_SoundLink.readAudioGroups = ReadAudioGroups;
    g_SoundLink.readLegacyWaves = Wave_Init;
    g_SoundLink.readAudioWaves = ReadAudioWaves;
    g_SoundLink.freeSounds = Sound_Free;
    g_SoundLink.legacyCount = Sound_Number;
    g_SoundLink.legacyExists = Sound_Exists;
    g_SoundLink.legacyName = Sound_Name;
    g_SoundLink.audioCount = Audio_SoundCount;
    g_SoundLink.audioExists = AudioSoundExists;
    g_SoundLink.audioName = Audio_SoundNameAt;
}

void Sound_Install()
{
    // A run that ends by exiting (a fatal script error) stops the audio threads before the
    // process's static objects go; after a normal shut-down this finds nothing left to do.
    static bool exitHookSet = false;
    if (!exitHookSet) {
        exitHookSet = true;
        std::atexit(Sound_Quit);
    }
    Sound_InstallReaders();
    g_SoundLink.prepare = Sound_PrepareStep;
    g_SoundLink.init = Sound_InitHook;
    g_SoundLink.quit = Sound_Quit;
    g_SoundLink.shutdown = Sound_Shutdown;
    g_LoaderHooks.soundPreLoad = SoundPreLoad;

    g_AudioLink.groupLoaded = AudioGroup_IsLoaded;
    g_AudioLink.groupTick = GroupTick;
    g_AudioLink.freeGroups = FreeGroups;
    g_AudioLink.soundHeld = SyncGroups_Hold;
    g_AudioLink.freeSyncGroups = SyncGroups_Free;
    g_DebugOverlayHooks.syncGroupOverlay = Audio_SyncGroupDebugDraw;
    g_AudioLink.processQueue = Audio_ProcessQueue;
    g_AudioLink.recorderTick = Audio_RecorderTick;
    g_AudioLink.quitRecorders = Audio_QuitRecorders;
    g_AudioLink.legacyTick = SoundHardware_Tick;
    g_AudioLink.legacyExists = LegacyRuns;

    g_ConstantResourceFind[RESOURCE_SOUND] = Sound_Find;
    g_ConstantResourceFind[RESOURCE_AUDIO] = Audio_Find;
    Audio_Install();
}
