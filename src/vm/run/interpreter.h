// The interpreter's entry points and global state: run a code object for self and other,
// the run loops, the current context and arguments, and the switches that change how code
// runs.
#pragma once

#include <cstdint>

#include "vm/run/exec_context.h"
#include "script/variable_names.h"

class CCode;
class VMBuffer;
class QNObjectBase;
struct ScriptValue;

struct VMSwitches {
    bool interpreterOn;     // off ("-oldexec"): running code does nothing
    bool callTrace;         // "-trace": "script = %s" at every run, "script call = %s" per call
    bool vmTrace;           // "-vmtrace": new objects record the script call stack
    bool badRefsIgnored;    // debug_event "VMBadRefsIgnore": some bad reads give undefined
    bool unsetReadsNumber;  // game option: a variable never set reads as kUnsetReadValue
};

// What a variable that was never set reads as when the game's options ask for it.
constexpr double kUnsetReadValue = 12345678.9;
extern VMSwitches g_VMSwitches;
// Switches the call trace (the only way to: its bit of g_CallHooks follows it).
void VM_SetCallTrace(bool on);

// The innermost running context; null when no code runs.
extern VMExecContext* g_CurrentContext;
// The current call's arguments (16-byte values) and their count: those of the current
// context's running frame (VM_UseFrameArguments).
extern uint8_t* g_CurrentArgs;
extern int32_t g_CurrentArgCount;

// Slot count of every "Locals" object (the local-variable count of the game's variable table).
extern int32_t g_VMLocalsSlotCount;

// Sets up the stack pool and the hooks the value and name code report through. Runs once;
// VM_ExecCode calls it on the first run.
void VM_Init();

// Runs a code object's bytecode to its end; the value left on top of the stack becomes the
// result (moved; a result value left untouched when nothing was pushed; released when result
// is null). The arguments are
// copied for the run. extra is accepted and ignored.
void VM_ExecCode(CCode* code, QNObjectBase* self, QNObjectBase* other, ScriptValue* result,
                 QNObjectBase* locals, int32_t argc, ScriptValue* args, int32_t extra,
                 QNObjectBase* argumentsObject);

// VM_ExecCode without locals, arguments or an arguments object (the way native code runs
// events, room and initialisation code), its run loop inline. code and its bytecode are not
// null (Code_Execute runs only such code).
void VM_ExecPlain(CCode* code, QNObjectBase* self, QNObjectBase* other, ScriptValue* result);

void VM_Run(VMExecContext* ctx, ScriptValue* result);

// A buffer going away: the context kept between runs no longer views its code (another buffer
// may come to the same address).
void VM_ForgetBuffer(const VMBuffer* buffer);
void VM_RunDebug(VMExecContext* ctx, ScriptValue* result, bool freeLocals);

// A new "Locals" object with slotCount unset slots.
QNObjectBase* CreateLocalsObject(int32_t slotCount);
// In object-globals mode, slot 0 of a locals object holds the call's arguments object (an object
// value, null when there is none).
void VM_SetArgumentsSlot(QNObjectBase* locals, QNObjectBase* argumentsObject);

// Pops the newest script call frame, restoring the caller; returns the stack pointer just
// above the popped call's arguments.
uint8_t* VM_PopCallFrame(VMExecContext* ctx);
// Takes down the context's running frame from outside its code: an exception's unwind, an error
// that stops the run, the end of a run that left frames. The profiler's marker of the call is
// not closed here, as other markers may lie above it: the run's end closes every marker the run
// opened, and a run going on after an unwind closes those of the frames it lost
// (VM_TakeException). Returns the stack pointer just above the frame's arguments.
uint8_t* VM_TakeDownCall(VMExecContext* ctx);
// Pops the newest script call frame and pushes real 0 as the call's result (a script that ran
// off its end, or left through exit); returns the new stack pointer.
uint8_t* VM_ReturnZero(VMExecContext* ctx);

// Operand size of a data type when older code is converted (type 7 has none there).
int32_t Code_OperandSize(int32_t type);

// Stack chunks taken from the pool and not yet given back.
int32_t VM_StackChunksInUse();

// Write-target bracketing of stores into objects; active only in object-globals mode.
void VM_PushWriteTargetHook(QNObjectBase* object);
void VM_PopWriteTargetHook();
inline void VM_PushWriteTarget(QNObjectBase* object)
{
    if (__builtin_expect(g_VariableNames.objectGlobals, 0))
        VM_PushWriteTargetHook(object);
}
inline void VM_PopWriteTarget()
{
    if (__builtin_expect(g_VariableNames.objectGlobals, 0))
        VM_PopWriteTargetHook();
}
