// The debugger's side of the interpreter: the breakpoint table, the step state the debugger
// link sets, and the hooks through which a stop pauses for the remote debugger.
#pragma once

#include <cstdint>

#include "vm/run/exec_context.h"

struct ScriptValue;

// A breakpoint replaces an instruction word by the break word and keeps the replaced word.
// Entries are taken and freed only through Debug_TakeBreakpoint and Debug_FreeBreakpoint (or
// emptied all at once): they count the entries in use, and with none in use taking the
// breakpoints out of the code and putting them back walks nothing.
struct Breakpoint {
    uint32_t replacedWord;
    uint8_t* address;           // null when the entry is free
    int32_t conditionLength;
    uint8_t* condition;         // bytecode of the condition, or null
};
constexpr int kBreakpointCount = 256;
extern Breakpoint g_Breakpoints[kBreakpointCount];

struct VMDebugState {
    bool serverExists;          // the debugger server was started: runs use the debug loop
    bool evaluateConditions;    // version-2 games: breakpoint conditions are evaluated
    int32_t stepMode;           // -1 off; 0 next line; 1 not into deeper calls; 2 out of the source
    bool pendingBreak;
    int32_t line;               // recorded when the step was requested
    const char* source;
    int32_t depth;
    // Line of a code offset of a context (-1 when unknown), from the line information.
    int32_t (*lineOf)(VMExecContext* ctx, int32_t offset);
    // Waits in the debugger's pause loop until it resumes the game.
    void (*pauseLoop)();
    // Runs a condition's bytecode; writes its value into result.
    void (*runCodeBlock)(const uint8_t* code, int32_t length, ScriptValue* result);
    void (*setProfilerPaused)(bool paused);
};
extern VMDebugState g_VMDebug;

// Asked before each instruction the debugger's loop runs, when set: false when the run was
// ended there (as a runtime error ends it). Unset in the runner; a harness that runs code it
// cannot trust to end sets it to bound the instructions.
extern bool (*g_VMDebugMayStep)(VMExecContext* ctx);

// The game's own instruction word at address: where a breakpoint's break word stands, the word it
// replaced. Whatever reads code while breakpoints may stand in it reads words through this.
uint32_t Debug_GameWord(const uint8_t* address);
// The entry of the breakpoint at address among the first 255 entries and its index, or null
// and 255.
Breakpoint* Debug_FindBreakpoint(const uint8_t* address, int* index);
// The entry of the breakpoint at address: the one standing there, or the first free one among
// the first 255, which keeps the word at address as its replaced word (call it while the game's
// own words are in the code); null when those are all in use. The code is left as it is.
Breakpoint* Debug_TakeBreakpoint(uint8_t* address);
// Frees an entry: its condition freed, its address cleared; the code is left as it is.
void Debug_FreeBreakpoint(Breakpoint* b);
// Every entry free, its condition freed, the code left as it is: at interpreter start-up, when
// the previous game's code (which the old entries name) is gone.
void Debug_InitBreakpoints();
// Every breakpoint taken out of the code and its entry freed (the debugger went).
void Debug_ClearAllBreakpoints();
// The breakpoints out of the code and back in, nested: the first removal writes every used
// entry's replaced word back (all 256, last first), the matching last insertion writes the
// break word at every used entry's address. Whatever reads or patches code in between sees the
// game's own words. With no entry in use both only count.
void Debug_RemoveBreakpoints();
void Debug_InsertBreakpoints();
struct BreakpointsOut {
    BreakpointsOut() { Debug_RemoveBreakpoints(); }
    ~BreakpointsOut() { Debug_InsertBreakpoints(); }
    BreakpointsOut(const BreakpointsOut&) = delete;
    BreakpointsOut& operator=(const BreakpointsOut&) = delete;
};
