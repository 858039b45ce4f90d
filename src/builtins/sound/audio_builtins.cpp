// The audio engine's built-ins of the "Sound.." group: listener, emitters, playing and voice
// control, gains and pitches, groups, streams and the retired music functions. Under
// "-noaudio" each returns real 0 at once without reading its arguments.
#include "builtins/sound/sound_builtins.h"

#include <cstdint>

#include "audio/engine/audio_debug_draw.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"
#include "core/system/console.h"
#include "script/value.h"
#include "sound/audio_groups.h"
#include "sound/audio_streams.h"
#include "sound/buffer_sounds.h"
#include "sound/recorders.h"
#include "sound/sound_resources.h"
#include "sound/sync_groups.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// Forms a thin layer between script calls and the audio engine. A typical handler passes the gate,
// converts its arguments with the short readers, makes one engine call and, if there is an answer,
// writes it as a real or a string. Handlers hold no state of their own; they share the engine's
// g_Audio.noAudio switch, and ids pass through unchecked, leaving unknown ones to the engine. The
// kAudio table pairs script names with handlers and argument counts, and the function at the end
// registers the table row by row.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
// Returns from the handler that contains it, so it has to come before any argument is read. It
// writes nothing to result: a gated call leaves there what was there on entry. The final semicolon
// comes from the place of use, and because the macro is a bare if, it should stand as a statement
// of its own and not in front of an else.
#define AUDIO_GATE()       \
    if (g_Audio.noAudio)   \
        return

// These readers and writers exist to keep the one-line handlers short. R yields a double, which
// callers narrow to float where the engine wants one; F asks the getter for a float directly.
int32_t I(ScriptValue* args, int i) { return GetArgInt32(args, i); }
double R(ScriptValue* args, int i) { return GetArgReal(args, i); }
float F(ScriptValue* args, int i) { return GetArgFloat(args, i); }
void Real(ScriptValue* result, double v) { SetReal(*result, v); }
// Scripts receive truth values as the reals 1 and 0.
void Bool(ScriptValue* result, bool v) { SetReal(*result, v ? 1.0 : 0.0); }
// Goes through uint32_t so that a mask with its top bit set comes out positive: the int32_t value
// -1 becomes 4294967295, and without the cast the script would get -1.
void Mask(ScriptValue* result, int32_t mask) { SetReal(*result, double(uint32_t(mask))); }

// Listener.
BUILTIN(F_ListenerPosition) { AUDIO_GATE(); Audio_ListenerSetPosition(0, float(R(args, 0)), float(R(args, 1)), float(R(args, 2))); }
BUILTIN(F_ListenerVelocity) { AUDIO_GATE(); Audio_ListenerSetVelocity(0, float(R(args, 0)), float(R(args, 1)), float(R(args, 2))); }
BUILTIN(F_ListenerOrientation)
{
    AUDIO_GATE();
    // Six numbers in two groups of three, handed over in script order for listener 0.
    Audio_ListenerSetOrientation(0, float(R(args, 0)), float(R(args, 1)), float(R(args, 2)), float(R(args, 3)),
                                 float(R(args, 4)), float(R(args, 5)));
}
// The set_ forms take the listener index as argument 0, so the coordinates move up by one place: x
// is argument 1 here but argument 0 in F_ListenerPosition, which is fixed to listener 0.
BUILTIN(F_ListenerSetPosition) { AUDIO_GATE(); Audio_ListenerSetPosition(I(args, 0), float(R(args, 1)), float(R(args, 2)), float(R(args, 3))); }
BUILTIN(F_ListenerSetVelocity) { AUDIO_GATE(); Audio_ListenerSetVelocity(I(args, 0), float(R(args, 1)), float(R(args, 2)), float(R(args, 3))); }
BUILTIN(F_ListenerSetOrientation)
{
    AUDIO_GATE();
    Audio_ListenerSetOrientation(I(args, 0), float(R(args, 1)), float(R(args, 2)), float(R(args, 3)), float(R(args, 4)),
                                 float(R(args, 5)), float(R(args, 6)));
}
BUILTIN(F_ListenerGetData) { AUDIO_GATE(); Real(result, Audio_ListenerGetData(I(args, 0))); }
// Shorthand for F_SetMasterGain with listener 0; both end in the same engine call.
BUILTIN(F_MasterGain) { AUDIO_GATE(); Audio_SetMasterGain(0, float(R(args, 0))); }
BUILTIN(F_SetMasterGain) { AUDIO_GATE(); Audio_SetMasterGain(I(args, 0), float(R(args, 1))); }
BUILTIN(F_GetMasterGain) { AUDIO_GATE(); Real(result, Audio_GetMasterGain(I(args, 0))); }
BUILTIN(F_GetListenerCount) { AUDIO_GATE(); Real(result, Audio_GetListenerCount()); }
// Answers with a number, as F_ListenerGetData does, so what the script gets is a real to be used
// with other built-ins and not the data itself.
BUILTIN(F_GetListenerInfo) { AUDIO_GATE(); Real(result, Audio_GetListenerInfo(I(args, 0))); }
BUILTIN(F_FalloffSetModel) { AUDIO_GATE(); Audio_FalloffSetModel(I(args, 0)); }
BUILTIN(F_System) { AUDIO_GATE(); Bool(result, Audio_System()); }
BUILTIN(F_ChannelNum) { AUDIO_GATE(); Audio_SetChannelCount(I(args, 0)); }

// Emitters.
BUILTIN(F_EmitterCreate) { AUDIO_GATE(); Real(result, Audio_EmitterCreate()); }
// Like the other handlers here that only change something, it writes no result.
BUILTIN(F_EmitterFree) { AUDIO_GATE(); Audio_EmitterFree(I(args, 0)); }
BUILTIN(F_EmitterExists) { AUDIO_GATE(); Bool(result, Audio_EmitterExists(I(args, 0))); }
BUILTIN(F_EmitterPosition) { AUDIO_GATE(); Audio_EmitterSetPosition(I(args, 0), float(R(args, 1)), float(R(args, 2)), float(R(args, 3))); }
BUILTIN(F_EmitterVelocity) { AUDIO_GATE(); Audio_EmitterSetVelocity(I(args, 0), float(R(args, 1)), float(R(args, 2)), float(R(args, 3))); }
BUILTIN(F_EmitterGain) { AUDIO_GATE(); Audio_EmitterSetGain(I(args, 0), float(R(args, 1))); }
BUILTIN(F_EmitterPitch) { AUDIO_GATE(); Audio_EmitterSetPitch(I(args, 0), float(R(args, 1))); }
// The three floats are passed on in script order without any check of how they relate to one
// another.
BUILTIN(F_EmitterFalloff) { AUDIO_GATE(); Audio_EmitterSetFalloff(I(args, 0), float(R(args, 1)), float(R(args, 2)), float(R(args, 3))); }
BUILTIN(F_EmitterGetGain) { AUDIO_GATE(); Real(result, Audio_EmitterGetGain(I(args, 0))); }
BUILTIN(F_EmitterGetPitch) { AUDIO_GATE(); Real(result, Audio_EmitterGetPitch(I(args, 0))); }

// One coordinate of an emitter's position (0..2) or velocity (3..5).
void EmitterComponent(ScriptValue* result, ScriptValue* args, int which)
{
    // Starts at zero, so a component that the engine call does not write is answered as 0.
    float v[3] = {};
    // One number selects both the query and the coordinate, so each call fetches all three values
    // and uses one.
    if (which < 3)
        Audio_EmitterGetPosition(I(args, 0), &v[0], &v[1], &v[2]);
    else
        Audio_EmitterGetVelocity(I(args, 0), &v[0], &v[1], &v[2]);
    // The remainder maps both ranges to the same three slots: 4 takes the velocity branch and then
    // reads v[1], its y part.
    Real(result, v[which % 3]);
}
BUILTIN(F_EmitterGetX) { AUDIO_GATE(); EmitterComponent(result, args, 0); }
BUILTIN(F_EmitterGetY) { AUDIO_GATE(); EmitterComponent(result, args, 1); }
BUILTIN(F_EmitterGetZ) { AUDIO_GATE(); EmitterComponent(result, args, 2); }
BUILTIN(F_EmitterGetVX) { AUDIO_GATE(); EmitterComponent(result, args, 3); }
BUILTIN(F_EmitterGetVY) { AUDIO_GATE(); EmitterComponent(result, args, 4); }
BUILTIN(F_EmitterGetVZ) { AUDIO_GATE(); EmitterComponent(result, args, 5); }
// Sent through Mask and not Real, so that a mask using bit 31 does not turn negative.
BUILTIN(F_EmitterGetListenerMask) { AUDIO_GATE(); Mask(result, Audio_EmitterGetListenerMask(I(args, 0))); }
// Takes the mask through the signed reader; the matching getter is the one that restores the
// unsigned view.
BUILTIN(F_EmitterSetListenerMask) { AUDIO_GATE(); Audio_EmitterSetListenerMask(I(args, 0), I(args, 1)); }

// Playing and voice control.
BUILTIN(F_PlaySound)
{
    AUDIO_GATE();
    // Reading into locals fixes the order in which the arguments are fetched. Inside the argument
    // list of a single call C++ leaves that order open, so only the last argument is read there.
    const int32_t sound = I(args, 0);
    const float priority = float(R(args, 1));
    // The engine's answer goes back to the script as a real, and is what a script would keep if it
    // wants to refer to this playback later.
    Real(result, Audio_PlaySimpleSound(sound, priority, I(args, 2)));
}
BUILTIN(F_PlaySoundOn)
{
    AUDIO_GATE();
    // The emitter comes first here and pushes the sound to argument 1, unlike in F_PlaySound, and
    // loop comes before priority.
    const int32_t emitter = I(args, 0), sound = I(args, 1), loop = I(args, 2);
    Real(result, Audio_PlaySound(emitter, sound, loop, float(R(args, 3))));
}
BUILTIN(F_PlaySoundAt)
{
    AUDIO_GATE();
    const int32_t sound = I(args, 0);
    const float x = float(R(args, 1)), y = float(R(args, 2)), z = float(R(args, 3));
    // These three apply to this one playback and are passed along with the position, so no emitter
    // id is needed from the script.
    const float reference = float(R(args, 4)), maximum = float(R(args, 5)), factor = float(R(args, 6));
    const int32_t loop = I(args, 7);
    Real(result, Audio_PlaySoundAt(sound, x, y, z, reference, maximum, factor, loop, float(R(args, 8))));
}
// The id is handed on as it is; telling a playing voice from a sound asset is left to the engine,
// as in the pause, resume and query handlers that follow.
BUILTIN(F_StopSound) { AUDIO_GATE(); Audio_StopSound(I(args, 0)); }
BUILTIN(F_PauseSound) { AUDIO_GATE(); Audio_PauseSound(I(args, 0)); }
BUILTIN(F_ResumeSound) { AUDIO_GATE(); Audio_ResumeSound(I(args, 0)); }
BUILTIN(F_PauseAll) { AUDIO_GATE(); Audio_PauseAll(); }
BUILTIN(F_ResumeAll) { AUDIO_GATE(); Audio_ResumeAll(); }
BUILTIN(F_StopAll) { AUDIO_GATE(); Audio_StopAll(false); }
BUILTIN(F_IsPlaying) { AUDIO_GATE(); Bool(result, Audio_IsPlaying(I(args, 0))); }
BUILTIN(F_IsPaused) { AUDIO_GATE(); Bool(result, Audio_IsPaused(I(args, 0))); }
BUILTIN(F_Exists) { AUDIO_GATE(); Bool(result, Audio_Exists(I(args, 0))); }
BUILTIN(F_GetType) { AUDIO_GATE(); Real(result, Audio_GetType(I(args, 0))); }
// One of two handlers in this group that answer with a string; the other is F_GroupName.
BUILTIN(F_GetName) { AUDIO_GATE(); SetValueString(result, Audio_GetName(I(args, 0))); }
BUILTIN(F_SoundLength) { AUDIO_GATE(); Real(result, Audio_SoundLength(I(args, 0))); }
BUILTIN(F_SoundGain)
{
    AUDIO_GATE();
    const int32_t sound = I(args, 0);
    // Gain is not clamped here, so values below 0 or above 1 reach the engine unchanged.
    const float gain = F(args, 1);
    Audio_SoundGain(sound, gain, I(args, 2));
}
BUILTIN(F_SoundPitch) { AUDIO_GATE(); Audio_SoundPitch(I(args, 0), F(args, 1)); }
BUILTIN(F_SoundGetGain) { AUDIO_GATE(); Real(result, Audio_SoundGetGain(I(args, 0))); }
BUILTIN(F_SoundGetPitch) { AUDIO_GATE(); Real(result, Audio_SoundGetPitch(I(args, 0))); }
// The position is passed on without comparing it with the length of the sound.
BUILTIN(F_SoundSetTrackPosition) { AUDIO_GATE(); Audio_SoundSetTrackPosition(I(args, 0), F(args, 1)); }
BUILTIN(F_SoundGetTrackPosition) { AUDIO_GATE(); Real(result, Audio_GetTrackPos(I(args, 0))); }
BUILTIN(F_SoundGetListenerMask) { AUDIO_GATE(); Mask(result, Audio_SoundGetListenerMask(I(args, 0))); }
BUILTIN(F_SoundSetListenerMask) { AUDIO_GATE(); Audio_SoundSetListenerMask(I(args, 0), I(args, 1)); }
// Reads the mask that belongs to no particular sound or emitter, which is why it takes no id.
BUILTIN(F_GetListenerMask) { AUDIO_GATE(); Mask(result, Audio_GetListenerMask()); }
BUILTIN(F_SetListenerMask) { AUDIO_GATE(); Audio_SetListenerMask(I(args, 0)); }

// Audio groups.
BUILTIN(F_GroupLoad) { AUDIO_GATE(); Bool(result, AudioGroup_StartLoad(I(args, 0))); }
// The truth value comes from the engine, so a script can tell whether the unload was accepted.
BUILTIN(F_GroupUnload) { AUDIO_GATE(); Bool(result, AudioGroup_Unload(I(args, 0))); }
BUILTIN(F_GroupIsLoaded) { AUDIO_GATE(); Bool(result, AudioGroup_IsLoaded(I(args, 0))); }
// Gives a number where F_GroupIsLoaded gives only 1 or 0, so a script can poll it while a load
// runs.
BUILTIN(F_GroupLoadProgress) { AUDIO_GATE(); Real(result, AudioGroup_GetLoadProgress(I(args, 0))); }
BUILTIN(F_GroupName) { AUDIO_GATE(); SetValueString(result, AudioGroup_GetName(I(args, 0))); }
BUILTIN(F_GroupStopAll) { AUDIO_GATE(); Audio_GroupStopAll(I(args, 0)); }
BUILTIN(F_GroupSetGain)
{
    AUDIO_GATE();
    // Same shape as F_SoundGain: id, gain, then an integer passed on unchanged, with the reads
    // kept in script order.
    const int32_t group = I(args, 0);
    const float gain = F(args, 1);
    Audio_GroupSetGain(group, gain, I(args, 2));
}

// Streams.
BUILTIN(F_CreateStream) { AUDIO_GATE(); Real(result, Audio_CreateStream(GetArgString(args, 0))); }
// Passes on the engine's numeric answer instead of reducing it to 1 or 0 as the buffer sound and
// play queue releases do.
BUILTIN(F_DestroyStream) { AUDIO_GATE(); Real(result, Audio_DestroyStream(I(args, 0))); }

// Buffer sounds, play queues and recording.
BUILTIN(F_CreateBufferSound)
{
    AUDIO_GATE();
    // The loop reads the six integers strictly from first to last before the engine is called; the
    // array size, the loop limit and the count of 6 in kAudio have to change together.
    int32_t a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = I(args, i);
    Real(result, Audio_CreateBufferSound(a[0], a[1], a[2], a[3], a[4], a[5]));
}
BUILTIN(F_FreeBufferSound) { AUDIO_GATE(); Bool(result, Audio_FreeBufferSound(I(args, 0))); }
BUILTIN(F_CreatePlayQueue)
{
    AUDIO_GATE();
    // Type and rate are fetched first, then the third argument in the call itself, which keeps the
    // reads in script order.
    const int32_t type = I(args, 0), rate = I(args, 1);
    Real(result, Audio_CreatePlayQueue(type, rate, I(args, 2)));
}
BUILTIN(F_FreePlayQueue) { AUDIO_GATE(); Bool(result, Audio_FreePlayQueue(I(args, 0))); }
BUILTIN(F_QueueSound)
{
    AUDIO_GATE();
    // Names the queue, the buffer and the offset into it; the last argument is read in the call.
    const int32_t queue = I(args, 0), buffer = I(args, 1), offset = I(args, 2);
    Real(result, Audio_QueueSound(queue, buffer, offset, I(args, 3)));
}
BUILTIN(F_StartRecording) { AUDIO_GATE(); Real(result, Audio_StartRecording(I(args, 0))); }
BUILTIN(F_StopRecording) { Real(result, Audio_StopRecording(I(args, 0))); }
BUILTIN(F_GetRecorderCount) { AUDIO_GATE(); Real(result, Audio_GetRecorderCount()); }
// Takes a recorder index and answers with a number; F_GetRecorderCount tells a script how many
// recorders there are to ask about.
BUILTIN(F_GetRecorderInfo) { AUDIO_GATE(); Real(result, Audio_GetRecorderInfo(I(args, 0))); }

// Sync groups.
BUILTIN(F_CreateSyncGroup) { AUDIO_GATE(); Real(result, Audio_CreateSyncGroup(I(args, 0) > 0)); }
// Takes the id that F_CreateSyncGroup gave the script; the group calls below work on the same id.
BUILTIN(F_DestroySyncGroup) { AUDIO_GATE(); Audio_DestroySyncGroup(I(args, 0)); }
BUILTIN(F_PlayInSyncGroup)
{
    AUDIO_GATE();
    const int32_t group = I(args, 0);
    // The group comes first and the sound second, and the engine's answer is returned as a real.
    Real(result, Audio_PlayInSyncGroup(group, I(args, 1)));
}
BUILTIN(F_StartSyncGroup) { AUDIO_GATE(); Audio_StartSyncGroup(I(args, 0)); }
BUILTIN(F_PauseSyncGroup) { AUDIO_GATE(); Audio_PauseSyncGroup(I(args, 0)); }
BUILTIN(F_ResumeSyncGroup) { AUDIO_GATE(); Audio_ResumeSyncGroup(I(args, 0)); }
BUILTIN(F_StopSyncGroup) { AUDIO_GATE(); Audio_StopSyncGroup(I(args, 0)); }
// Sent as a plain real, so a negative answer from the engine would reach the script unchanged.
BUILTIN(F_SyncGroupGetTrackPos) { AUDIO_GATE(); Real(result, Audio_SyncGroupGetTrackPos(I(args, 0))); }
BUILTIN(F_SyncGroupDebug) { AUDIO_GATE(); Audio_SyncGroupDebug(I(args, 0)); }
BUILTIN(F_SyncGroupIsPlaying) { AUDIO_GATE(); Bool(result, Audio_SyncGroupIsPlaying(I(args, 0))); }

// Diagnostics and the retired music functions.
BUILTIN(F_Debug) { AUDIO_GATE(); Audio_Debug(I(args, 0) > 0); }
// The retired functions keep their names and argument counts but only print a line. Their
// arguments are never read, and those without an answer leave result untouched.
BUILTIN(F_PlayMusic) { AUDIO_GATE(); DebugConsole->Output("audio_play_music :: deprecated function\n"); }
BUILTIN(F_StopMusic) { AUDIO_GATE(); DebugConsole->Output("audio_stop_music :: deprecated function\n"); }
BUILTIN(F_PauseMusic) { AUDIO_GATE(); DebugConsole->Output("audio_pause_music :: deprecated function\n"); }
BUILTIN(F_ResumeMusic) { AUDIO_GATE(); DebugConsole->Output("audio_resume_music :: deprecated function\n"); }
BUILTIN(F_MusicIsPlaying)
{
    AUDIO_GATE();
    DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
    // Unlike the other retired functions this one is a query, so it writes an explicit 0, which a
    // script reads as not playing.
    Real(result, 0.0);
}
BUILTIN(F_MusicGain) { AUDIO_GATE(); DebugConsole->Output("audio_music_gain :: deprecated function\n"); }

// One row of the registration table: the name a script uses, the handler behind it and its
// argument count.
struct Entry {
    const char* name;
    BuiltinFn fn;
    // Must cover the highest index the handler reads, because the handlers do not look at the
    // count they are called with: audio_play_sound_at reads 0 to 8 and therefore needs 9.
    int32_t args;
};

// The registration order of the engine's names.
const Entry kAudio[] = {
    {"audio_listener_position", F_ListenerPosition, 3},
    {"audio_listener_velocity", F_ListenerVelocity, 3},
    {"audio_listener_orientation", F_ListenerOrientation, 6},
    {"audio_emitter_position", F_EmitterPosition, 4},
    {"audio_emitter_velocity", F_EmitterVelocity, 4},
    {"audio_system", F_System, 0},
    {"audio_emitter_create", F_EmitterCreate, 0},
    {"audio_emitter_free", F_EmitterFree, 1},
    {"audio_play_sound", F_PlaySound, 3},
    {"audio_play_sound_on", F_PlaySoundOn, 4},
    {"audio_play_sound_at", F_PlaySoundAt, 9},
    {"audio_falloff_set_model", F_FalloffSetModel, 1},
    {"audio_stop_sound", F_StopSound, 1},
    {"audio_pause_sound", F_PauseSound, 1},
    {"audio_resume_sound", F_ResumeSound, 1},
    {"audio_pause_all", F_PauseAll, 0},
    {"audio_resume_all", F_ResumeAll, 0},
    {"audio_is_playing", F_IsPlaying, 1},
    {"audio_is_paused", F_IsPaused, 1},
    {"audio_exists", F_Exists, 1},
    {"audio_master_gain", F_MasterGain, 1},
    {"audio_emitter_exists", F_EmitterExists, 1},
    {"audio_get_type", F_GetType, 1},
    {"audio_emitter_gain", F_EmitterGain, 2},
    {"audio_emitter_pitch", F_EmitterPitch, 2},
    {"audio_emitter_falloff", F_EmitterFalloff, 4},
    {"audio_channel_num", F_ChannelNum, 1},
    {"audio_play_music", F_PlayMusic, 2},
    {"audio_stop_music", F_StopMusic, 0},
    {"audio_pause_music", F_PauseMusic, 0},
    {"audio_resume_music", F_ResumeMusic, 0},
    {"audio_music_is_playing", F_MusicIsPlaying, 0},
    {"audio_music_gain", F_MusicGain, 2},
    {"audio_sound_gain", F_SoundGain, 3},
    {"audio_sound_pitch", F_SoundPitch, 2},
    {"audio_stop_all", F_StopAll, 0},
    {"audio_sound_length", F_SoundLength, 1},
    {"audio_emitter_get_gain", F_EmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_EmitterGetPitch, 1},
    {"audio_emitter_get_x", F_EmitterGetX, 1},
    {"audio_emitter_get_y", F_EmitterGetY, 1},
    {"audio_emitter_get_z", F_EmitterGetZ, 1},
    {"audio_emitter_get_vx", F_EmitterGetVX, 1},
    {"audio_emitter_get_vy", F_EmitterGetVY, 1},
    {"audio_emitter_get_vz", F_EmitterGetVZ, 1},
    {"audio_listener_set_position", F_ListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_ListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_ListenerSetOrientation, 7},
    {"audio_listener_get_data", F_ListenerGetData, 1},
    {"audio_set_master_gain", F_SetMasterGain, 2},
    {"audio_get_master_gain", F_GetMasterGain, 1},
    {"audio_sound_get_gain", F_SoundGetGain, 1},
    {"audio_sound_get_pitch", F_SoundGetPitch, 1},
    {"audio_get_name", F_GetName, 1},
    {"audio_sound_set_track_position", F_SoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_SoundGetTrackPosition, 1},
    {"audio_group_load", F_GroupLoad, 1},
    {"audio_group_unload", F_GroupUnload, 1},
    {"audio_group_is_loaded", F_GroupIsLoaded, 1},
    {"audio_group_load_progress", F_GroupLoadProgress, 1},
    {"audio_group_name", F_GroupName, 1},
    {"audio_group_stop_all", F_GroupStopAll, 1},
    {"audio_group_set_gain", F_GroupSetGain, 3},
    {"audio_create_buffer_sound", F_CreateBufferSound, 6},
    {"audio_free_buffer_sound", F_FreeBufferSound, 1},
    {"audio_create_play_queue", F_CreatePlayQueue, 3},
    {"audio_free_play_queue", F_FreePlayQueue, 1},
    {"audio_queue_sound", F_QueueSound, 4},
    {"audio_start_recording", F_StartRecording, 1},
    {"audio_stop_recording", F_StopRecording, 1},
    {"audio_get_recorder_count", F_GetRecorderCount, 0},
    {"audio_get_recorder_info", F_GetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_SoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_SoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_EmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_EmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_GetListenerMask, 0},
    {"audio_set_listener_mask", F_SetListenerMask, 1},
    {"audio_get_listener_info", F_GetListenerInfo, 1},
    {"audio_get_listener_count", F_GetListenerCount, 0},
    {"audio_create_sync_group", F_CreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_DestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_PlayInSyncGroup, 4},
    {"audio_start_sync_group", F_StartSyncGroup, 1},
    {"audio_pause_sync_group", F_PauseSyncGroup, 1},
    {"audio_resume_sync_group", F_ResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_StopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_SyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_SyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_SyncGroupIsPlaying, 1},
    {"audio_create_stream", F_CreateStream, 1},
    {"audio_destroy_stream", F_DestroyStream, 1},
    {"audio_debug", F_Debug, 1},
};

} // namespace

// The handlers are local to this source file, so a new one can be called by scripts only after it
// has a row in kAudio. The gate is tested inside the handlers and not here, so the names are
// registered even when audio is off and scripts that use them still find them.
void Sound_RegisterAudioBuiltins()
{
    // Walks the table from top to bottom, so the order of the rows is the order of registration.
    for (const Entry& e : kAudio)
        Function_Add(e.name, e.fn, e.args, 0);
}
