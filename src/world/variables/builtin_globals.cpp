// Global built-ins of the interpreter and the game's identity: the running script's
// arguments, constants, the header's names, the directories, time, the current event and
// errors; the conventions shared by every getter and setter, and the registration order.
#include "world/variables/builtin_globals.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/files/bundle.h"
#include "core/system/clock.h"
#include "platform/files/files.h"
#include "platform/files/files_platform_ops.h"
#include "platform/files/save_area.h"
#include "vm/calls/arg_getters.h"
#include "world/variables/builtin_globals_conventions.h"
#include "vm/links/builtin_globals_link.h"
#include "world/variables/builtin_instance_vars.h"
#include "vm/variables/builtin_variables.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/run/stack.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop.h"
#include "world/instances/object_event.h"
#include "world/events/perform_event.h"

// Answers script reads and writes of the global built-in variables, and holds the value helpers
// that the input and room groups share. Control starts at BuiltinVariables_Install, which leaves
// two function pointers with the registry; when the registry calls the global one, the groups add
// their names, each with a getter and a setter or null. A getter fills the out value and a setter
// converts what was written, mostly through the Var helpers. The numbered script arguments differ
// from the rest: they live on the interpreter's stack and are loaded, changed and stored back
// there.
void (*g_RegisterPlatformVariables)() = nullptr;

// ---- conventions ----

double VarNumber(const ScriptValue* value)
{
    if (ValueKind(*value) == VALUE_REAL)
        return value->real;
    // The older getter only reads the value.
    return GetValueReal(const_cast<ScriptValue*>(value));
}

// std::nearbyint follows the floating-point rounding mode, which is to nearest with ties to even
// unless something changes it: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. Code that alters the
// mode would alter each setter that rounds through here.
int32_t VarRoundInt(double x)
{
    return TruncToInt32(std::nearbyint(x));
}

bool VarText(ScriptValue* out, const char* text)
{
    SetValueString(out, text != nullptr ? text : "");
    return true;
}

bool VarShared(ScriptValue* out, RefCountedString* holder)
{
    if (holder == nullptr)
        return VarText(out, "");
    SetValueStringFromHolder(out, holder);
    return true;
}

void VarTakeHolder(RefCountedString*& field, const ScriptValue* value)
{
    RefCountedString* taken = nullptr;
    if (ValueKind(*value) == VALUE_STRING && value->str != nullptr) {
        taken = value->str;
        // The new reference is counted before the old one is released. When a field is given the
        // holder it already has, with a count of 1, the count goes to 2 and back to 1; the other
        // order would let it reach 0 and free the text about to be stored.
        taken->refCount++;
    }
    if (field != nullptr)
        ReleaseString(field);
    field = taken;
}

namespace {

// ---- arguments of the running script ----

constexpr const char* kArgumentMissing = "illegal access of argument, argument is not provided to script";

// Reads (value null) or writes argument n of the running script with the packed index. The
// arguments lie on the interpreter's stack, exactly as many as the script was given: a
// position the script was not given is the fatal script error, and nothing is written there
// (the caller's stack lies beyond the last argument).
bool AccessArgument(int32_t n, int32_t index, const ScriptValue* value, ScriptValue* out)
{
    // With 2 arguments, positions 0 and 1 pass and 2 is refused.
    if (n < 0 || n >= g_CurrentArgCount || g_CurrentArgs == nullptr) {
        ReportScriptError(kArgumentMissing, true);
        // A reader still gets a defined result after the error; a write comes with out null and
        // has nothing to fill.
        if (out != nullptr)
            SetUndefined(*out);
        return true;
    }
    // Each argument takes 16 bytes, so argument 3 starts at byte 48. The size_t conversion comes
    // after the test above, because a negative n would turn into a huge offset.
    uint8_t* at = g_CurrentArgs + 16 * size_t(n);
    ScriptValue arg;
    Stack_LoadValue(arg, at);
    if (value != nullptr)
        AssignValue(&arg, value, index);
    else
        ArrayGetValue(out, &arg, index);
    // AssignValue changes only the local copy, so without this store a written argument would be
    // lost. Reads pass through here too.
    Stack_StoreValue(at, arg);
    return true;
}

bool GetArgumentRelative(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, Argument_Relative ? 1 : 0); }

bool GetArgument(CInstance*, int32_t i, ScriptValue* out)
{
    // In argument[i] the index picks the argument itself, so none is left to pick an element of an
    // array held in it. The index goes on unchanged, and one that is negative or past the last
    // argument ends in the script error.
    return AccessArgument(i, ARRAY_INDEX_NONE, nullptr, out);
}

bool SetArgument(CInstance*, int32_t i, const ScriptValue* value)
{
    // A write with an index outside 0 to 15 lands on argument 0, where the getter would report an
    // error. An index inside that range is not redirected: argument[12] in a script given 3
    // arguments is still refused by AccessArgument.
    return AccessArgument(i >= 0 && i <= 15 ? i : 0, ARRAY_INDEX_NONE, value, nullptr);
}

// The numbered form reads more gently than argument[n]: in a script given 2 arguments, argument1
// gives its value and argument2 gives undefined, with no error. The test has to come before
// AccessArgument, which treats the same case as fatal. The index is free here to select an element
// of an array held in the argument.
template <int N>
bool GetArgumentN(CInstance*, int32_t index, ScriptValue* out)
{
    if (g_CurrentArgCount <= N) {
        SetUndefined(*out);
        return true;
    }
    return AccessArgument(N, index, nullptr, out);
}

// Writing has no gentle case: setting an argument that the script was not given raises the script
// error.
template <int N>
bool SetArgumentN(CInstance*, int32_t index, const ScriptValue* value)
{
    return AccessArgument(N, index, value, nullptr);
}

// The registry takes plain function pointers, which cannot carry a number, so the argument's
// number is a template parameter and each name gets its own getter and setter. The comma fold
// registers them in ascending order. kNames needs an entry for each number in the sequence that
// GlobalVars_RegisterArguments passes, 0 to 15.
template <int... N>
void RegisterArgumentsN(std::integer_sequence<int, N...>)
{
    static const char* const kNames[] = {"argument0", "argument1", "argument2", "argument3", "argument4",
                                         "argument5", "argument6", "argument7", "argument8", "argument9",
                                         "argument10", "argument11", "argument12", "argument13", "argument14",
                                         "argument15"};
    (Variable_AddBuiltIn(kNames[N], GetArgumentN<N>, SetArgumentN<N>), ...);
}

bool GetArgumentCount(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, g_CurrentArgCount); }

// ---- constants and the game's identity ----

bool GetDebugMode(CInstance*, int32_t, ScriptValue* out)
{
    // The header's flag is inverted, and only bit 0 counts: a field of 2 still reads as debug_mode
    // 1, a field of 3 as 0.
    return VarReal(out, (g_GameHeader.debugDisabled & 1) == 0 ? 1 : 0);
}

bool SetPointer(ScriptValue* out, intptr_t bits)
{
    // The widening keeps the sign, so -1 fills all 64 bits even where intptr_t is narrower.
    out->i64 = int64_t(bits);
    out->flags = 0;
    out->kind = VALUE_PTR;
    return true;
}
bool GetPointerInvalid(CInstance*, int32_t, ScriptValue* out) { return SetPointer(out, -1); }
bool GetPointerNull(CInstance*, int32_t, ScriptValue* out) { return SetPointer(out, 0); }

bool GetUndefined(CInstance*, int32_t, ScriptValue* out)
{
    SetUndefined(*out);
    return true;
}

bool GetGameId(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, g_GameHeader.gameId); }
bool GetGameGuid(CInstance*, int32_t, ScriptValue* out) { return VarText(out, ""); }
bool GetGameDisplayName(CInstance*, int32_t, ScriptValue* out) { return VarText(out, g_GameHeader.displayName); }
bool GetGameProjectName(CInstance*, int32_t, ScriptValue* out) { return VarText(out, g_GameHeader.gameName); }

// A directory text always ends with a separator.
bool DirectoryText(ScriptValue* out, std::string text)
{
    // The empty test must stand first, since back() on an empty string is undefined. An empty text
    // becomes "/", "a/b" becomes "a/b/", and a text ending in either kind of slash stays as it is.
    if (text.empty() || (text.back() != '/' && text.back() != '\\'))
        text += '/';
    return VarText(out, text.c_str());
}

bool GetGameSaveId(CInstance*, int32_t, ScriptValue* out) { return DirectoryText(out, GetSavePrePend()); }

bool GetWorkingDir(CInstance*, int32_t, ScriptValue* out)
{
    // DirectoryText takes a std::string, which must not be built from a null pointer, so a null
    // directory is replaced by an empty text and reads as "/".
    const char* text = ::GetWorkingDirectory();
    return DirectoryText(out, text != nullptr ? text : "");
}

// Nothing sets a temporary directory on this platform: the game gets a folder of its own save
// area, so that what it writes there stays beside its other files and away from them.
bool GetTempDirectory(CInstance*, int32_t, ScriptValue* out)
{
    const char* text = Platform_GetTempDirectory();
    return DirectoryText(out, text != nullptr ? std::string(text) : GetSavePrePend() + "temp/");
}

bool GetProgramDirectory(CInstance*, int32_t, ScriptValue* out)
{
    return DirectoryText(out, File_GetDirectory(GetExecutablePath()));
}

// ---- time ----

bool GetFps(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, g_RunTiming.fps); }
bool GetFpsReal(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, g_BuiltinVarLink.fpsReal()); }
bool GetCurrentTime(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, double(Timing_GetTime() / 1000)); }

// std::tm counts years from 1900 and months from 0, and Offset turns them into calendar numbers:
// in March 2024 tm_year is 124 and tm_mon is 2, read as 2024 and 3.
template <int std::tm::*Field, int Offset>
bool GetCurrentDate(CInstance*, int32_t, ScriptValue* out)
{
    // Zeroed first, so that a field the link leaves alone reads as Offset and not as stack
    // garbage.
    std::tm now = {};
    g_BuiltinVarLink.currentTm(&now);
    return VarReal(out, now.*Field + Offset);
}

// ---- the current event and errors ----

bool GetEventType(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, Current_Event_Type); }
bool GetEventNumber(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, Current_Event_Number); }
bool GetEventObject(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, Current_Event_Object); }
bool GetEventAction(CInstance*, int32_t, ScriptValue* out)
{
    // This hook may be null, and the action then reads as 0.
    return VarReal(out, g_ScriptErrorLink.actionNumber ? g_ScriptErrorLink.actionNumber() : 0);
}
bool GetZero(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, 0); }

bool GetErrorOccurred(CInstance*, int32_t, ScriptValue* out) { return VarReal(out, g_ErrorOccurred ? 1 : 0); }
bool SetErrorOccurred(CInstance*, int32_t, const ScriptValue* value)
{
    // The threshold is 0.5 itself, which differs from VarFlag: 0.5 sets this flag, while VarFlag
    // rounds 0.5 to 0 and gives false. NaN compares false and clears it.
    g_ErrorOccurred = VarNumber(value) >= 0.5;
    return true;
}
bool GetErrorLast(CInstance*, int32_t, ScriptValue* out) { return VarShared(out, g_LastErrorText); }
bool SetErrorLast(CInstance*, int32_t, const ScriptValue* value)
{
    // Keeps the script's own string holder and does not copy the text; writing a number drops the
    // stored text, and error_last then reads as empty.
    VarTakeHolder(g_LastErrorText, value);
    return true;
}

bool GetApplicationSurface(CInstance*, int32_t, ScriptValue* out)
{
    // Called without a null test, unlike the action number hook, so the link must hold a function
    // here before a script reads the variable.
    return VarReal(out, g_BuiltinVarLink.applicationSurface());
}
bool GetFontPageSize(CInstance*, int32_t, ScriptValue* out)
{
    return VarReal(out, g_BuiltinVarLink.fontTexturePageSize());
}
bool SetFontPageSize(CInstance*, int32_t, const ScriptValue* value)
{
    g_BuiltinVarLink.setFontTexturePageSize(GetArgInt32(const_cast<ScriptValue*>(value), 0));
    return true;
}

}  // namespace

void GlobalVars_RegisterArguments()
{
    Variable_AddBuiltIn("argument_relative", GetArgumentRelative, nullptr);
    Variable_AddBuiltIn("argument", GetArgument, SetArgument);
    RegisterArgumentsN(std::make_integer_sequence<int, 16>{});
    Variable_AddBuiltIn("argument_count", GetArgumentCount, nullptr);
    Variable_AddBuiltIn("debug_mode", GetDebugMode, nullptr);
    Variable_AddBuiltIn("pointer_invalid", GetPointerInvalid, nullptr);
    Variable_AddBuiltIn("pointer_null", GetPointerNull, nullptr);
    Variable_AddBuiltIn("undefined", GetUndefined, nullptr);
}

void GlobalVars_RegisterIdentity()
{
    Variable_AddBuiltIn("game_id", GetGameId, nullptr);
    Variable_AddBuiltIn("game_guid", GetGameGuid, nullptr);
    Variable_AddBuiltIn("game_display_name", GetGameDisplayName, nullptr);
    Variable_AddBuiltIn("game_project_name", GetGameProjectName, nullptr);
    Variable_AddBuiltIn("game_save_id", GetGameSaveId, nullptr);
    Variable_AddBuiltIn("working_directory", GetWorkingDir, nullptr);
    Variable_AddBuiltIn("temp_directory", GetTempDirectory, nullptr);
    Variable_AddBuiltIn("program_directory", GetProgramDirectory, nullptr);
}

void GlobalVars_RegisterClock()
{
    Variable_AddBuiltIn("fps", GetFps, nullptr);
    Variable_AddBuiltIn("fps_real", GetFpsReal, nullptr);
    Variable_AddBuiltIn("current_time", GetCurrentTime, nullptr);
    Variable_AddBuiltIn("current_year", GetCurrentDate<&std::tm::tm_year, 1900>, nullptr);
    Variable_AddBuiltIn("current_month", GetCurrentDate<&std::tm::tm_mon, 1>, nullptr);
    Variable_AddBuiltIn("current_day", GetCurrentDate<&std::tm::tm_mday, 0>, nullptr);
    // tm_wday already counts from Sunday as 0, so it needs no offset and Saturday reads as 6.
    Variable_AddBuiltIn("current_weekday", GetCurrentDate<&std::tm::tm_wday, 0>, nullptr);
    Variable_AddBuiltIn("current_hour", GetCurrentDate<&std::tm::tm_hour, 0>, nullptr);
    Variable_AddBuiltIn("current_minute", GetCurrentDate<&std::tm::tm_min, 0>, nullptr);
    Variable_AddBuiltIn("current_second", GetCurrentDate<&std::tm::tm_sec, 0>, nullptr);
    Variable_AddBuiltIn("event_type", GetEventType, nullptr);
    Variable_AddBuiltIn("event_number", GetEventNumber, nullptr);
    Variable_AddBuiltIn("event_object", GetEventObject, nullptr);
    Variable_AddBuiltIn("event_action", GetEventAction, nullptr);
    Variable_AddBuiltIn("secure_mode", GetZero, nullptr);
    Variable_AddBuiltIn("error_occurred", GetErrorOccurred, SetErrorOccurred);
    Variable_AddBuiltIn("error_last", GetErrorLast, SetErrorLast);
    Variable_AddBuiltIn("application_surface", GetApplicationSurface, nullptr);
    Variable_AddBuiltIn("font_texture_page_size", GetFontPageSize, SetFontPageSize);
}

void Variable_RegisterGlobalBuiltIns()
{
    GlobalVars_RegisterArguments();
    GlobalVars_RegisterRunState();
    GlobalVars_RegisterIdentity();
    GlobalVars_RegisterRoom();
    GlobalVars_RegisterInput();
    GlobalVars_RegisterScoreDisplay();
    GlobalVars_RegisterClock();
    if (g_RegisterPlatformVariables)
        g_RegisterPlatformVariables();
}

// Only stores the pointers; no variable exists until the registry calls them.
// g_RegisterPlatformVariables is read at that later moment, so it may be set after this call but
// must be set before the registry is filled.
void BuiltinVariables_Install()
{
    g_RegisterInstanceBuiltIns = Variable_RegisterInstanceBuiltIns;
    g_RegisterGlobalBuiltIns = Variable_RegisterGlobalBuiltIns;
}
