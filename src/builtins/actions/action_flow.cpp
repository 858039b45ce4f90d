// Actions of sound, messages, game flow and replaced resources.
#include "builtins/actions/action_families.h"

#include <cmath>
#include <string>

#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/sprite.h"
#include "assets/sprite_loading.h"
#include "assets/sprite_table.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"
#include "builtins/game/game_save.h"
#include "core/system/clock.h"
#include "platform/dialogs/dialogs.h"
#include "platform/input/input_state.h"
#include "platform/files/save_area.h"
#include "render/state/graphics_frame.h"
#include "script/value.h"
#include "sound/legacy_sounds.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/gamefile/options.h"
#include "world/rooms/room_draw.h"
#include "world/run/run_commands.h"
#include "world/run/startup.h"

namespace {

// Runs the actions for sound, messages, waiting, ending, saving and replacing resources by reading
// script arguments and handing them to engine calls. EngineSounds is asked on each sound action,
// so one option decides whether the new audio engine or the legacy sound table serves it. Actions
// that ask something write 1 or 0 to their result. The replace actions share ReplacementFile,
// which must accept the index and the file before the old resource's settings are read.
// ActionFns_RegisterFlow ties the handlers to their script names.
bool EngineSounds() { return g_GameOptions.newAudioEngine; }

// The legacy sound, or null after the message for a missing one.
CLegacySound* LegacySound(int32_t index, const char* missing)
{
    // The index is checked before Sound_Data is asked, and a null entry counts as missing too.
    CLegacySound* sound = Sound_Exists(index) ? Sound_Data(index) : nullptr;
    // A null message makes the lookup silent. F_IfSound relies on this, because a missing sound is
    // simply not playing, while F_Sound and F_EndSound report it.
    if (sound == nullptr && missing != nullptr)
        ReportScriptError(missing, false);
    return sound;
}

void F_Sound(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    const bool loop = GetArgBool(args, 1);
    if (EngineSounds()) {
        // The new engine takes the index itself, so the legacy lookup and its message are bypassed
        // on this path.
        Audio_PlaySimpleSound(index, 1.0f, loop ? 1 : 0);
        return;
    }
    if (CLegacySound* sound = LegacySound(index, "Trying to play non-existing sound."))
        Sound_Play(sound->fileName.c_str(), LegacySound_GetSoundId(sound), loop);
}

void F_EndSound(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    if (EngineSounds()) {
        Audio_StopSound(index);
        return;
    }
    if (CLegacySound* sound = LegacySound(index, "Trying to stop non-existing sound."))
        Sound_Stop(sound->fileName.c_str(), LegacySound_GetSoundId(sound));
}

void F_IfSound(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    bool playing = false;
    if (EngineSounds())
        playing = Audio_IsPlaying(index);
    else if (CLegacySound* sound = LegacySound(index, nullptr))
        playing = Sound_IsPlaying(sound->fileName.c_str(), LegacySound_GetSoundId(sound));
    SetReal(*result, playing ? 1.0 : 0.0);
}

void F_Message(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    ShowMessage(Action_CaptionText(&args[0]).c_str());
    // Input is cleared after the dialog returns, so that the key or click that closed it is not
    // left for the game to act on.
    IO_Clear();
}

void F_IfQuestion(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int answer = Dialog_ShowQuestion("", Action_CaptionText(&args[0]).c_str());
    IO_Clear();
    // Answer 1 alone gives 1; every other return value from the dialog gives 0.
    SetReal(*result, answer == 1 ? 1.0 : 0.0);
}

void F_ClearInput(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { IO_Clear(); }

// Videos are not played on this platform: showing one succeeds at once.
void F_ShowVideo(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { IO_Clear(); }

// The wait is round(ms x 1000) microseconds kept to 32 bits; NaN or infinity waits nothing.
void F_Sleep(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double ms = GetArgReal(args, 0);
    // With argument 1 set, the room is drawn and its frame ended before the wait, so the pause
    // shows the current state. Start_Frame must follow End_Frame so that later drawing has an open
    // frame.
    if (GetArgBool(args, 1)) {
        DrawRoom();
        End_Frame(true);
        Start_Frame();
    }
    // This test comes after the redraw, so a NaN or infinite time still refreshes the screen.
    if (!std::isfinite(ms))
        return;
    const double micros = std::nearbyint(ms * 1000.0);
    // Converting a double outside the 64-bit range is undefined in C++, so sizes from 9.0e18 up,
    // just under 2^63, become 0 first.
    const int64_t wide = std::fabs(micros) < 9.0e18 ? int64_t(micros) : 0;
    // The casts through unsigned types keep the low 32 bits. A time of 1.5 ms gives 1500
    // microseconds; 5,000,000 ms gives 5,000,000,000, which is kept as 705,032,704.
    Timing_WaitMicroseconds(int32_t(uint32_t(uint64_t(wide))));
}

void F_EndGame(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_GameEnd(); }
void F_RestartGame(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { Command_GameRestart(); }
void F_SaveGame(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) { Command_SaveGame(GetArgString(args, 0)); }
void F_LoadGame(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args) { Command_LoadGame(GetArgString(args, 0)); }

// The file for a replacement, or null after the message for a missing resource or file.
const char* ReplacementFile(bool exists, ScriptValue* args)
{
    // The caller does the existence test because each resource kind has its own table. The three
    // replace actions all keep the file name in argument 1, which lets them share this helper.
    if (!exists) {
        ReportScriptError("Trying to replace non-existing resource.", false);
        return nullptr;
    }
    const char* file = GetArgString(args, 1);
    if (file == nullptr || !File_Exists(file)) {
        ReportScriptError("File does not exist.", false);
        return nullptr;
    }
    return file;
}

void F_ReplaceSprite(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    const char* file = ReplacementFile(Sprite_Exists(index), args);
    if (file == nullptr)
        return;
    const CSprite* s = Sprite_Data(index);
    // Only the file and argument 2 come from the script. The flags and the origin are carried over
    // from the sprite being replaced.
    Sprite_Replace(index, file, GetArgInt32(args, 2), s->precise, s->transparent, s->smooth, s->preload, s->xOrigin,
                   s->yOrigin);
}

void F_ReplaceSound(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    const char* file = ReplacementFile(Sound_Exists(index), args);
    if (file == nullptr)
        return;
    const CLegacySound* s = Sound_Data(index);
    // The kind and preload settings of the old sound are kept, as the action has no arguments for
    // them.
    Sound_Replace(index, file, s->kind, s->preload);
}

void F_ReplaceBackground(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    const char* file = ReplacementFile(Background_Exists(index), args);
    if (file == nullptr)
        return;
    const CBackground* b = Background_Data(index);
    Background_Replace(index, file, b->transparent, b->smooth, b->preload);
}

}  // namespace

void ActionFns_RegisterFlow()
{
    // The third value is the argument count and must cover the highest args index its handler
    // reads: F_Sound reads args[0] and args[1], so it is 2.
    Function_Add("action_sound", F_Sound, 2, 0);
    Function_Add("action_end_sound", F_EndSound, 1, 0);
    Function_Add("action_if_sound", F_IfSound, 1, 0);
    Function_Add("action_message", F_Message, 1, 0);
    Function_Add("action_if_question", F_IfQuestion, 1, 0);
    // This name shares F_ClearInput, so calling it clears the input and shows nothing.
    Function_Add("action_show_info", F_ClearInput, 0, 0);
    Function_Add("action_show_video", F_ShowVideo, 3, 0);
    Function_Add("action_sleep", F_Sleep, 2, 0);
    Function_Add("action_end_game", F_EndGame, 0, 0);
    Function_Add("action_restart_game", F_RestartGame, 0, 0);
    Function_Add("action_save_game", F_SaveGame, 1, 0);
    Function_Add("action_load_game", F_LoadGame, 1, 0);
    Function_Add("action_replace_sprite", F_ReplaceSprite, 3, 0);
    Function_Add("action_replace_sound", F_ReplaceSound, 2, 0);
    Function_Add("action_replace_background", F_ReplaceBackground, 2, 0);
}
