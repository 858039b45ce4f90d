// Reports of runtime errors in the game's code: the report layout (the event and object that
// ran, the code position with its source line, the script call stack), its display (error form,
// last error text, "ERROR!!! :: " on the debug output) and how the game ends afterwards. Every
// RuntimeError and VM_Error message arrives here through ScriptError_Raise.
#pragma once

#include <cstdint>

struct RefCountedString;
struct VMExecContext;

// What a report needs of the rest of the runner. The game world installs the form, the
// command line's and the game's options at start-up; the event and room modules install the
// rest. Null: not available.
struct ScriptErrorLink {
    // The running event: type (100000 while a time-line moment runs, -1 while a shader is
    // compiled), object or time-line index, event number or time step.
    void (*currentEvent)(int32_t* type, int32_t* object, int32_t* number);
    int32_t (*actionNumber)();                                // the current action number
    const char* (*eventName)(int32_t type, int32_t number);   // "<Unknown Event>" when null
    const char* (*timeLineName)(int32_t index);              // "<undefined>" when null
    bool (*dialogsOn)();                   // error forms are shown: not headless, no "-noerrors"
    bool (*errorsAbort)();                 // the game's option that makes every error abort
    bool (*showErrorForm)(const char* text, bool allowIgnore);   // true: abort the game
    void (*clearInput)();                  // releases keys held when the form appeared
    void (*requestRoom)(int32_t code);     // the pending room: -400 after an abort, -100 end
    bool (*returnToCaller)();              // this game hands back to the game that started it
    bool (*debuggerConnected)();
    // Hands the text to the debugger and waits in its pause loop until it resumes the game.
    void (*debuggerHandOff)(const char* text);
};
extern ScriptErrorLink g_ScriptErrorLink;

// Error state.
extern bool g_ErrorsSuppressed;         // an error aborted: no further error is shown
extern bool g_ErrorOccurred;            // an error was shown
extern RefCountedString* g_LastErrorText;
extern bool g_DebugEvaluating;          // the debugger evaluates a watch or a condition
// The shader whose compilation failed, and whether its fragment (not vertex) part failed.
extern const char* g_ErrorShaderName;
extern bool g_ErrorShaderFragment;

// The reporter of RuntimeError (vmError false, exit status 1) and VM_Error (exit status 255).
// During a debugger evaluation it only marks the error pending, and VM_Error stops the running
// code. Otherwise it reports and ends the process, or, when the game returns to the game that
// started it, ends the game after the frame and returns.
void ScriptError_Raise(const char* message, bool vmError);

// The report of a message about the running code ("FATAL " prefixed when fatal), shown through
// ShowError unless errors are suppressed.
void ReportScriptError(const char* message, bool fatal);
// The report text itself; a memory-manager block the caller frees. Null when memory was refused
// to any part of it (the caller shows the bare message).
char* ScriptError_BuildReport(const char* message, bool fatal);

// Shows an error once: the error form (while dialogs are on), the last error text, the debug
// output; abort (or the game's errors-abort option) ends the game after the frame and silences
// further errors.
void ShowError(const char* text, bool abort);
// The error form with the text laid out for it; true when the game is to be aborted.
bool ShowErrorDialog(const char* text, bool allowIgnore);

void ReleaseErrorText(RefCountedString* holder);
// End of a run: errors are shown again in the next run, and the last error text is dropped.
void ScriptError_ResetRun();

// Ends a run at once: its script frames are popped (arguments released, locals freed), pc goes
// to the end and the run takes no result from its stack.
void ScriptError_StopRun(VMExecContext* ctx);
