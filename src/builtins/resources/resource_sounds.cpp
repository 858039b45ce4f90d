// Sound asset built-ins of the "Resource.." group: existence and names on either audio system,
// and the legacy records' kind, preload flag, hardware copy, adding, replacing and deleting.
// On the audio engine the legacy-only ones do nothing and answer 0.
#include "builtins/resources/resource_families.h"
#include "builtins/sound/sound_builtins.h"

#include "audio/engine/sound_properties.h"
#include "script/value.h"
#include "sound/legacy_sounds.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/options.h"

namespace {

// Supplies the signature that Function_Add expects. The bodies rely on the parameter names
// `result` and `args`, so these cannot be renamed here alone.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// Read anew on each call, so the built-ins follow the option's current value instead of the one at
// registration.
bool Engine() { return g_GameOptions.newAudioEngine; }

BUILTIN(F_SoundExists)
{
    const int32_t id = GetArgInt32(args, 0);
    SetReal(*result, (Engine() ? Audio_Exists(id) : Sound_Exists(id)) ? 1.0 : 0.0);
}
BUILTIN(F_SoundName)
{
    const int32_t id = GetArgInt32(args, 0);
    SetValueString(result, Engine() ? Audio_GetName(id) : Sound_Name(id));
}
BUILTIN(F_SoundGetKind)
{
    const CLegacySound* s = Sound_Data(GetArgInt32(args, 0));
    // -1 marks a sound without a legacy record. The preload query below answers 0 for that case,
    // the same as for a sound that is not preloaded.
    SetReal(*result, s ? s->kind : -1);
}
BUILTIN(F_SoundGetPreload)
{
    const CLegacySound* s = Sound_Data(GetArgInt32(args, 0));
    SetReal(*result, s && s->preload ? 1.0 : 0.0);
}
BUILTIN(F_SoundDiscard)
{
    if (Engine())
        return;
    LegacySound_Discard(Sound_Data(GetArgInt32(args, 0)));
}
BUILTIN(F_SoundRestore)
{
    if (Engine())
        return;
    LegacySound_LoadHardware(Sound_Data(GetArgInt32(args, 0)));
}
BUILTIN(F_SoundAdd)
{
    // Returns before any argument is read and without writing the result, which keeps the value
    // the caller put in it. The other built-ins with this test do the same.
    if (Engine())
        return;
    const char* name = GetArgString(args, 0);
    const int32_t kind = GetArgInt32(args, 1);
    SetReal(*result, Sound_Add(name, kind, GetArgBool(args, 2)));
}
BUILTIN(F_SoundReplace)
{
    if (Engine())
        return;
    const int32_t id = GetArgInt32(args, 0);
    // A missing sound ends the call without a report and leaves the result alone, whereas
    // sound_delete reports it and answers 0.
    if (!Sound_Data(id))
        return;
    const char* name = GetArgString(args, 1);
    const int32_t kind = GetArgInt32(args, 2);
    SetReal(*result, Sound_Replace(id, name, kind, GetArgBool(args, 3)) ? 1.0 : 0.0);
}
BUILTIN(F_SoundDelete)
{
    if (Engine())
        return;
    const int32_t id = GetArgInt32(args, 0);
    // Tested separately from the deletion so that only a missing sound is reported; a Sound_Delete
    // that fails also answers 0, but silently.
    if (!Sound_Data(id)) {
        ReportScriptError("Trying to delete non-existing sound.", false);
        SetReal(*result, 0.0);
        return;
    }
    SetReal(*result, Sound_Delete(id) ? 1.0 : 0.0);
}

} // namespace

void ResourceFns_RegisterSounds()
{
    Function_Add("sound_name", F_SoundName, 1, 0);
    Function_Add("sound_exists", F_SoundExists, 1, 0);
    Function_Add("sound_get_name", F_SoundName, 1, 0);
    Function_Add("sound_get_kind", F_SoundGetKind, 1, 0);
    Function_Add("sound_get_preload", F_SoundGetPreload, 1, 0);
    Function_Add("sound_discard", F_SoundDiscard, 1, 0);
    Function_Add("sound_restore", F_SoundRestore, 1, 0);
    Function_Add("sound_add", F_SoundAdd, 3, 0);
    Function_Add("sound_replace", F_SoundReplace, 4, 0);
    Function_Add("sound_delete", F_SoundDelete, 1, 0);
    // A second name for the same function, so a change to F_SoundDelete affects both names.
    Function_Add("audio_delete", F_SoundDelete, 1, 0);
}
