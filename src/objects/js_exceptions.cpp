// Script exceptions: the error objects the runtime throws, the throw itself, and the unwinder
// that finds the nearest try record along the running contexts and their call frames.
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/memory/memory.h"
#include "core/system/native_stack.h"
#include "objects/builtins/builtins.h"
#include "objects/js_runtime.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/call_frame.h"
#include "vm/calls/catch_landing.h"
#include "vm/calls/try_records.h"
#include "vm/debug/call_stack_text.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/debug/vm_error.h"

void JS_CreateError(const char* typeName, QNObjectBase* prototype, ScriptValue* result, int argc,
                    ScriptValue* message)
{
    const char* text = "";
    const int32_t mark = ArgText_Mark();
    if (argc > 0 && message) {
        text = GetArgString(message, 0);
        if (!text)
            text = "";
    }
    QNObjectBase* error = JS_NewObject(prototype, "Error");
    error->AddString("message", text, 0);
    ArgText_ReleaseTo(mark);
    error->AddString("name", typeName, 0);
    char* stack = VM_GetCallStackText();
    error->AddString("callstack", stack ? stack : "", 0);
    MemoryManager::Free(stack);
    QNObjectBase* holder = JS_NewPlainObject();
    holder->AddObject("constructor", error, PROP_WRITABLE | PROP_CONFIGURABLE);
    ScriptValue* slot0 = error->GetSlotOrEnd(0);
    JS_SetObject(slot0, holder);
    slot0->flags = PROP_WRITABLE | PROP_CONFIGURABLE;
    ReleaseValue(*result);
    JS_SetObject(result, error);
}

namespace {

void ThrowError(const char* typeName, QNObjectBase* prototype, const char* message)
{
    ScriptValue text;
    InitValueString(&text, message ? message : "");
    ScriptValue error;
    SetUndefined(error);
    JS_CreateError(typeName, prototype, &error, 1, &text);
    ReleaseValue(text);
    JS_ThrowValue(&error);
}

} // namespace

void JS_ThrowTypeError(const char* message) { ThrowError("TypeError", JS_TypeErrorPrototype, message); }
void JS_ThrowReferenceError(const char* message) { ThrowError("ReferenceError", JS_ReferenceErrorPrototype, message); }
void JS_ThrowSyntaxError(const char* message) { ThrowError("SyntaxError", JS_SyntaxErrorPrototype, message); }
void JS_ThrowRangeError(const char* message) { ThrowError("RangeError", JS_RangeErrorPrototype, message); }

void JS_ThrowValue(const ScriptValue* value)
{
    ScriptValue copy;
    CopyValue(copy, *value);
    ReleaseValue(Exception_Value);
    Exception_Value = copy;
    Exception_Thrown = 1;
    JS_UnwindException();
}

namespace {

// A finally block entered for the exception (its record has no catch block): the exception waits
// in a running record under the block's own (which the handler's code unhooks) until the block's
// @@finish_finally@@ resumes it.
void RunFinally(VMExecContext* ctx, TryRecord* record, int32_t target)
{
    auto* running = new TryRecord{record->next, -1, target, -1, 0};
    running->running = true;
    running->finishOffset = VMBuffer_FinallyEnd(ctx->buffer, target);
    CopyValue(running->exception, Exception_Value);
    record->next = running;
}

// Frames taken down in a run other than the current one make their callers' arguments current:
// the current run's are made current again however the unwind ends.
void KeepCurrentArguments()
{
    if (g_CurrentContext && g_CurrentContext->frame)
        VM_UseFrameArguments(g_CurrentContext);
}

// Set while an uncaught exception's value is turned into the report's text, which may run the
// game's toString; an exception no handler takes in there sets s_reportThrew instead of being
// reported itself.
bool s_reporting = false;
bool s_reportThrew = false;

// The runs an exception went through end when it cannot land (their frames are down already):
// nothing in them may go on after a throw, nor after an instruction that threw, whose stack is
// left short; and no later unwind reaches them again (it passes over runs that have ended).
void EndRuns()
{
    Exception_Pending = 0;
    Exception_CatchContext = nullptr;
    for (VMExecContext* ctx = g_CurrentContext; ctx; ctx = ctx->previous)
        ScriptError_StopRun(ctx);
    // (The error's report may show the debugger the current arguments.)
    KeepCurrentArguments();
    if (s_reporting)
        s_reportThrew = true;
}

// Reports the exception no handler took: the text of its value and the call stack its object
// carries. The text may be wanted where the stack ran low (the error that refused a run the stack
// had no room for), and takes some of the reserve. A toString that throws (even its own object,
// each time) makes no second report: the value is named by its kind, and stays the exception's
// value as after any uncaught throw.
void ReportUncaught()
{
    ScriptValue thrown;
    CopyValue(thrown, Exception_Value);
    ScriptValue text;
    SetUnset(text);
    s_reporting = true;
    s_reportThrew = false;
    const uintptr_t floor = NativeStack_BeginReport();
    const bool converted = F_JS_ToString(&text, &thrown) == JS_DONE && !s_reportThrew;
    NativeStack_EndReport(floor);
    s_reporting = false;
    QNObjectBase* object = Object_Converted(JS_HeldObject(&thrown));
    if (!converted)
        JS_Object_prototype_toString(&text, JS_AsInstance(object), nullptr, 0, nullptr);
    const char* stackText = "NO CALLSTACK";
    ScriptValue callstack;
    SetUnset(callstack);
    if (object) {
        JS_GetOwnProperty(object, &callstack, "callstack");
        if (ValueKind(callstack) == VALUE_STRING)
            stackText = JS_TextOf(&callstack);
    }
    std::swap(Exception_Value, thrown);
    ReleaseValue(thrown);
    Exception_Thrown = 1;
    RuntimeError("Unable to find a handler for exception %s\n%s\n",
                 ValueKind(text) == VALUE_STRING ? JS_TextOf(&text) : "", stackText);
    ReleaseValue(text);
}

} // namespace

bool JS_UnwindException()
{
    for (VMExecContext* ctx = g_CurrentContext; ctx; ctx = ctx->previous) {
        // A run that has ended (an uncaught exception or an error went through it) is gone but
        // for its native caller's return: it catches nothing, and what it held is released.
        if (ctx->stopped)
            continue;
        // The frames without a try record go, with what their stacks hold; the last pop gives the
        // caller's stack as it stood at its call, and the call's instruction index. A finally
        // block running in a frame ends with this exception: the one it ran for is discarded.
        int32_t from = -1;
        int32_t takenDown = 0;
        uint8_t* callerTop = nullptr;
        VM_PinOffset(ctx);
        TryRecord* record = ctx->frame ? VM_DropRunningFinally(ctx->frame) : nullptr;
        while (ctx->callDepth > 0 && ctx->frame && !record) {
            VM_DropUnwoundFrame(ctx, from, callerTop);
            from = int32_t(VM_FrameField<uint32_t>(ctx->frame, offsetof(VMCallFrame, returnIndex)) & ~kReturnMarks) - 1;
            callerTop = VM_TakeDownCall(ctx);
            ++takenDown;
            record = ctx->frame ? VM_DropRunningFinally(ctx->frame) : nullptr;
        }
        Exception_Pending = 1;
        Exception_UnwindStack = callerTop ? callerTop : ctx->frame;
        const int32_t target = !record                        ? -1
                               : record->catchAddress != -1 ? record->catchAddress
                                                            : record->finallyAddress;
        if (target == -1) {
            // This run ends: what its frame's stack holds goes now.
            if (ctx->frame)
                VM_DropUnwoundFrame(ctx, from, callerTop);
            continue;
        }
        // The handler runs on the stack its try block began with, which its code was checked
        // with; where it may not run, the runs end as at an error.
        uint8_t* const stack = VM_LandException(ctx, record, target, from, callerTop, takenDown);
        if (!stack) {
            EndRuns();
            return false;
        }
        Exception_UnwindStack = stack;
        // Landing in a catch block ends the throw: a finally block run inside it later must not
        // throw the caught value again.
        if (record->catchAddress != -1)
            Exception_Thrown = 0;
        else
            RunFinally(ctx, record, target);
        VM_SetNext(ctx, target, ctx->offsetMap[target >> 2]);
        Exception_CatchContext = ctx;
        KeepCurrentArguments();
        return true;
    }
    // No handler anywhere: the runs end before the report, which may run the game's code.
    EndRuns();
    if (!s_reporting)
        ReportUncaught();
    return false;
}
