// The legacy sound built-ins, the CD family and MCI_command. Sound built-ins do nothing under
// "-noaudio" or in a game on the audio engine, except the last three 3D ones, which only
// "-noaudio" stops; the CD family and MCI_command answer their fixed values always.
#include "builtins/sound/sound_builtins.h"

#include "audio/engine/voice.h"
#include "platform/system/cd_audio.h"
#include "script/value.h"
#include "sound/legacy_sounds.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/options.h"

namespace {

// Connects the script names for old-style sounds and CD audio to the sound layer. A call arrives
// with its script arguments in args; a sound built-in tests its gate first, then turns argument 0
// into a sound record and hardware id, and passes these on to the Sound_ calls. The volume kept in
// the record is shared state: sound_volume writes it, and playing or looping applies it again.
// Effect and 3D built-ins stop after checking and reading their arguments, while the CD ones go to
// the CD_ functions with no gate.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// Callers test this before they read an argument, so a gated call converts nothing, reports no
// missing sound and leaves *result as it was on entry.
bool BothGates() { return g_Audio.noAudio || g_GameOptions.newAudioEngine; }

// The sound of argument 0 with its hardware id (loaded on first use); null after reporting a
// missing one.
CLegacySound* Lookup(ScriptValue* args, int32_t* hardwareId, bool report = true)
{
    CLegacySound* s = Sound_Data(GetArgInt32(args, 0));
    if (!s) {
        // sound_isplaying passes false here, so asking about a missing sound answers 0 without an
        // error.
        if (report)
            ReportScriptError("Sound does not exist.", false);
        // The id is not written on this path, so callers have to test the returned pointer; the id
        // keeps its starting value of -1.
        return nullptr;
    }
    *hardwareId = LegacySound_GetSoundId(s);
    return s;
}

void Play(ScriptValue* args, bool loop)
{
    if (BothGates())
        return;
    int32_t id = -1;
    CLegacySound* s = Lookup(args, &id);
    if (!s)
        return;
    Sound_Play(s->fileName.c_str(), id, loop);
    // Sound_Play is given no volume, so the one stored in the record is applied straight after the
    // start.
    Sound_SetVolume(id, s->volume, 1);
}

BUILTIN(F_SoundPlay) { Play(args, false); }
BUILTIN(F_SoundLoop) { Play(args, true); }
BUILTIN(F_SoundStop)
{
    if (BothGates())
        return;
    int32_t id = -1;
    if (CLegacySound* s = Lookup(args, &id))
        Sound_Stop(s->fileName.c_str(), id);
}
BUILTIN(F_SoundStopAll)
{
    if (!BothGates())
        Sound_StopAll();
}
BUILTIN(F_SoundIsPlaying)
{
    if (BothGates())
        return;
    int32_t id = -1;
    CLegacySound* s = Lookup(args, &id, false);
    // The pointer is tested first, which keeps fileName from being read through null when the
    // sound is missing.
    SetReal(*result, s && Sound_IsPlaying(s->fileName.c_str(), id) ? 1.0 : 0.0);
}
BUILTIN(F_SoundVolume)
{
    if (BothGates())
        return;
    int32_t id = -1;
    if (CLegacySound* s = Lookup(args, &id)) {
        // Kept in the record as well as applied: after a volume of 0.5 is set here, a later
        // sound_play or sound_loop sends 0.5 again.
        s->volume = GetArgReal(args, 1);
        Sound_SetVolume(id, s->volume, 1);
    }
}
BUILTIN(F_SoundFade)
{
    if (BothGates())
        return;
    int32_t id = -1;
    if (Lookup(args, &id)) {
        // The target is not written to the record, so the next sound_play returns to the stored
        // volume. Reading it into a local also fixes the order: C++ does not say which argument of
        // a call is evaluated first.
        const double volume = GetArgReal(args, 1);
        Sound_SetVolume(id, volume, GetArgInt32(args, 2));
    }
}
BUILTIN(F_SoundGlobalVolume)
{
    if (!BothGates())
        Sound_SetGlobalVolume(GetArgFloat(args, 0));
}

// The back ends without an effect on this platform: the arguments are read as named, a sound
// first (looked up and loaded), for the errors a game would see elsewhere.
enum ArgKind : char { kReal = 'r', kInt = 'i', kText = 's' };

// Reads argument first + i for character i of kinds and drops the value. A character other than r
// or i is read as text. With "rrrri" and first at 1, arguments 1 to 4 are read as reals and 5 as
// an integer, matching the 6 arguments listed for sound_effect_echo.
void ReadArgs(ScriptValue* args, const char* kinds, int first)
{
    for (int i = 0; kinds[i]; ++i) {
        if (kinds[i] == kReal) GetArgReal(args, first + i);
        else if (kinds[i] == kInt) GetArgInt32(args, first + i);
        else GetArgString(args, first + i);
    }
}

// With bothGates false, a game on the audio engine still gets the lookup and its error. The
// pattern begins at argument 1, after the sound, so its length plus one must equal the count in
// the table.
void EmptyWithSound(ScriptValue* args, const char* kinds, bool bothGates)
{
    if (bothGates ? BothGates() : g_Audio.noAudio)
        return;
    int32_t id = -1;
    if (Lookup(args, &id))
        ReadArgs(args, kinds, 1);
}

BUILTIN(F_SoundPan) { EmptyWithSound(args, "r", true); }
// Takes no sound: argument 0 is the value itself, so EmptyWithSound would wrongly look it up as a
// sound index.
BUILTIN(F_SoundBackgroundTempo)
{
    if (!BothGates())
        GetArgReal(args, 0);
}
BUILTIN(F_SoundSetSearchDirectory)
{
    if (!BothGates())
        GetArgString(args, 0);
}
BUILTIN(F_EffectSet) { EmptyWithSound(args, "i", true); }
BUILTIN(F_EffectChorus) { EmptyWithSound(args, "rrrriri", true); }
BUILTIN(F_EffectCompressor) { EmptyWithSound(args, "rrrrrr", true); }
BUILTIN(F_EffectEcho) { EmptyWithSound(args, "rrrri", true); }
BUILTIN(F_EffectFlanger) { EmptyWithSound(args, "rrrriri", true); }
BUILTIN(F_EffectGargle) { EmptyWithSound(args, "ii", true); }
BUILTIN(F_EffectEqualizer) { EmptyWithSound(args, "rrr", true); }
BUILTIN(F_EffectReverb) { EmptyWithSound(args, "rrrr", true); }
BUILTIN(F_3DPosition) { EmptyWithSound(args, "rrr", true); }
BUILTIN(F_3DVelocity) { EmptyWithSound(args, "rrr", false); }
BUILTIN(F_3DDistance) { EmptyWithSound(args, "rr", false); }
BUILTIN(F_3DCone) { EmptyWithSound(args, "rrriir", false); }

// CD audio and the multimedia command.
BUILTIN(F_CdInit) { CD_Init(); SetReal(*result, 0.0); }
BUILTIN(F_CdPresent) { SetReal(*result, CD_Present() ? 1.0 : 0.0); }
BUILTIN(F_CdNumber) { SetReal(*result, CD_Number()); }
BUILTIN(F_CdPlaying) { SetReal(*result, CD_Playing() ? 1.0 : 0.0); }
BUILTIN(F_CdPaused) { SetReal(*result, CD_Paused() ? 1.0 : 0.0); }
BUILTIN(F_CdTrack) { SetReal(*result, CD_Track()); }
BUILTIN(F_CdLength) { SetReal(*result, CD_Length()); }
BUILTIN(F_CdTrackLength) { SetReal(*result, CD_TrackLength(GetArgInt32(args, 0))); }
BUILTIN(F_CdPosition) { SetReal(*result, CD_Position()); }
BUILTIN(F_CdTrackPosition) { SetReal(*result, CD_TrackPosition()); }
BUILTIN(F_CdPlay)
{
    // Read ahead of the call so that argument 0 is converted before argument 1.
    const int32_t first = GetArgInt32(args, 0);
    CD_Play(first, GetArgInt32(args, 1));
}
BUILTIN(F_CdStop) { CD_Stop(); }
BUILTIN(F_CdPause) { CD_Pause(); }
BUILTIN(F_CdResume) { CD_Resume(); }
BUILTIN(F_CdSetPosition) { CD_SetPosition(GetArgInt32(args, 0)); }
BUILTIN(F_CdSetTrackPosition) { CD_SetTrackPosition(GetArgInt32(args, 0)); }
BUILTIN(F_CdOpenDoor) { CD_OpenDoor(); }
BUILTIN(F_CdCloseDoor) { CD_CloseDoor(); }
BUILTIN(F_MciCommand) { SetValueString(result, ""); }

// BUILTIN leaves the argument count unnamed, so a body cannot check it. The args field must
// therefore cover the highest index the body reads: sound_fade reads index 2 and is listed with 3.
struct Entry {
    const char* name;
    BuiltinFn fn;
    int32_t args;
};

const Entry kLegacy[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundPan, 2},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1},
    {"sound_effect_set", F_EffectSet, 2},
    {"sound_effect_chorus", F_EffectChorus, 8},
    {"sound_effect_compressor", F_EffectCompressor, 7},
    {"sound_effect_echo", F_EffectEcho, 6},
    {"sound_effect_flanger", F_EffectFlanger, 8},
    {"sound_effect_gargle", F_EffectGargle, 3},
    {"sound_effect_equalizer", F_EffectEqualizer, 4},
    {"sound_effect_reverb", F_EffectReverb, 5},
    {"sound_3d_set_sound_position", F_3DPosition, 4},
    {"sound_3d_set_sound_velocity", F_3DVelocity, 4},
    {"sound_3d_set_sound_distance", F_3DDistance, 3},
    {"sound_3d_set_sound_cone", F_3DCone, 7},
    {"cd_init", F_CdInit, 0},
    {"cd_present", F_CdPresent, 0},
    {"cd_number", F_CdNumber, 0},
    {"cd_playing", F_CdPlaying, 0},
    {"cd_paused", F_CdPaused, 0},
    {"cd_track", F_CdTrack, 0},
    {"cd_length", F_CdLength, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", F_CdPosition, 0},
    {"cd_track_position", F_CdTrackPosition, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", F_CdStop, 0},
    {"cd_pause", F_CdPause, 0},
    {"cd_resume", F_CdResume, 0},
    {"cd_set_position", F_CdSetPosition, 1},
    {"cd_set_track_position", F_CdSetTrackPosition, 1},
    {"cd_open_door", F_CdOpenDoor, 0},
    {"cd_close_door", F_CdCloseDoor, 0},
    {"MCI_command", F_MciCommand, 1},
};

} // namespace

void Sound_RegisterLegacyBuiltins()
{
    for (const Entry& e : kLegacy)
        Function_Add(e.name, e.fn, e.args, 0);
}

void Function_Sound_Init()
{
    Sound_RegisterLegacyBuiltins();
    Sound_RegisterAudioBuiltins();
}
