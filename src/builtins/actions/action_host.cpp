// Actions of CD audio (which does nothing here), the cursor, the window, web pages,
// snapshots and effects.
#include "builtins/actions/action_families.h"

#include "platform/window/window_ops.h"
#include "script/value.h"
#include "sim/particle_effects.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/run/main_loop.h"
#include "world/run/run_commands.h"

namespace {

// Answers the CD actions with fixed handlers and passes the cursor, window, snapshot and effect
// actions on to the engine. Apart from the effect, which shifts its position by the relative
// offsets, these actions ignore the relative flag. ActionFns_RegisterHost ties the handlers to
// their script names.
void F_Nothing(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}
void F_One(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(*result, 1.0); }

constexpr int kArrowCursor = 0, kNoCursor = -1;

void F_SetCursor(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const bool show = GetArgInt32(args, 1) > 0;
    // The cursor sprite is stored whatever the show argument says, so hiding the system cursor
    // does not remove it.
    g_RunGlobals.cursorSprite = GetArgInt32(args, 0);
    Window_SetShowCursor(show);
    // One flag drives both calls, so visibility and cursor shape agree: a show argument of 1 gives
    // the arrow, and 0 or less gives no cursor.
    Window_SetCursor(show ? kArrowCursor : kNoCursor);
}

// Opening an address needs the desktop shell, which this platform does not offer.
void F_Webpage(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*)
{
    ReportScriptError("Failed to open the webpage.", false);
}

void F_Fullscreen(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t mode = GetArgInt32(args, 0);
    // Mode 2 turns full screen on and mode 1 turns it off. Any other value flips the current
    // state, so mode 0 in a window goes to full screen.
    Window_SetFullscreen(mode == 2 ? true : mode == 1 ? false : !Window_GetFullscreen());
}

void F_Snapshot(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Command_ScreenSave(GetArgString(args, 0));
}

void F_Effect(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The script's argument order differs from the engine's: argument 5 is passed first, then 0 to
    // 4.
    Effect_Create(GetArgBool(args, 5), GetArgInt32(args, 0), GetArgFloat(args, 1) + Action_RelX(self),
                  GetArgFloat(args, 2) + Action_RelY(self), GetArgInt32(args, 3), GetArgInt32(args, 4));
}

}  // namespace

void ActionFns_RegisterHost()
{
    // F_Nothing leaves the result as the caller prepared it. Of the CD actions, only
    // action_cd_present writes one.
    Function_Add("action_cd_play", F_Nothing, 2, 0);
    Function_Add("action_cd_stop", F_Nothing, 0, 0);
    Function_Add("action_cd_pause", F_Nothing, 0, 0);
    Function_Add("action_cd_resume", F_Nothing, 0, 0);
    Function_Add("action_cd_present", F_One, 0, 0);
    Function_Add("action_cd_playing", F_Nothing, 0, 0);
    Function_Add("action_set_cursor", F_SetCursor, 2, 0);
    Function_Add("action_webpage", F_Webpage, 1, 0);
    Function_Add("action_fullscreen", F_Fullscreen, 1, 0);
    Function_Add("action_snapshot", F_Snapshot, 1, 0);
    Function_Add("action_effect", F_Effect, 6, 0);
}
