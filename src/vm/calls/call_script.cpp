// Entering scripts through call frames, and the script, script_execute and extension forms of
// the call instruction.
#include "vm/calls/call.h"

#include <cstddef>
#include <cstring>

#include "core/system/call_hooks.h"
#include "core/system/console.h"
#include "core/system/profiler.h"
#include "script/object_base.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/bytecode.h"
#include "vm/calls/call_frame.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/code/local_slots.h"
#include "vm/links/runtime_link.h"
#include "vm/code/script.h"
#include "vm/run/stack.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"

void (*g_ExtensionCall)(int32_t, int32_t, ScriptValue*, ScriptValue*) = nullptr;
void (*g_CreateArgumentsObject)(ScriptValue*, CScriptRef*, int32_t, const ScriptValue*) = nullptr;

namespace {

// Names script_execute in argument errors.
BuiltinFunction s_scriptExecute = {"script_execute", nullptr, -1, 0, -1, 0};

// Replaces argc arguments at args by the real 0; returns the new stack pointer.
uint8_t* YieldZero(uint8_t* args, int32_t argc)
{
    for (int32_t i = 0; i < argc; ++i)
        Stack_ReleaseValue(args + 16 * size_t(i));
    uint8_t* sp = args + 16 * size_t(argc) - 16;
    ScriptValue zero;
    SetReal(zero, 0.0);
    Stack_StoreValue(sp, zero);
    return sp;
}

// Whether the running code's stack holds argc arguments above sp; reports when it does not.
__attribute__((noinline, cold)) void ReportArgumentsBeyondStack(VMExecContext* ctx, int32_t argc, const char* name)
{
    VM_Error(ctx, "Call of %s with %d arguments, more than the stack holds", name, argc);
    ScriptError_StopRun(ctx);
}

inline bool ArgumentsFit(VMExecContext* ctx, uint8_t* sp, int32_t argc, const char* name)
{
    if (int64_t(argc) * 16 <= ctx->frame - sp)
        return true;
    ReportArgumentsBeyondStack(ctx, argc, name);
    return false;
}

// Enters target's code (prepared) at its start (startOffset, the handler index there) with argc
// arguments at args: the callee's frame record goes directly below them and the context runs
// the code from its start. The offset of the calling instruction is pinned only where something
// may report before the callee's first instruction runs; the frame keeps where the caller goes
// on (callerPc and returnIndex, see VM_WriteCallFrame) and no locals of the callee (target's
// localsGiven as it runs without them).
// target's code fields are read only after the frame is written: the compiler cannot tell the
// frame's stores from a learnt entry in the script table, and fields read first would hold
// registers across them (which the common call then saves and restores).
// profiled: whether the profiler's marker is to be opened (the common call asks beforehand, so
// that its own path calls nothing).
__attribute__((always_inline)) inline uint8_t* Enter(VMExecContext* ctx, const ScriptEntry* target, uint8_t* args,
                                                     int32_t argc, int32_t callerPc, uint32_t returnIndex,
                                                     bool profiled)
{
    uint8_t* frame = args - sizeof(VMCallFrame);
    if (__builtin_expect(profiled, 0))
        Profiler::Begin(kProfileCode, target->code->codeIndex);
    VM_WriteCallFrame(ctx, frame, callerPc, returnIndex, target->localsGiven, argc);
    VM_ViewCode(ctx, target->code, target->buffer);
    VM_SetNext(ctx, target->startOffset, target->startIndex);
    ctx->frame = frame;
    g_CurrentArgs = args;
    g_CurrentArgCount = argc;
    ++ctx->callDepth;
    return frame;
}

// The handler index of the first instruction of code in its prepared buffer.
inline int32_t StartIndex(const CCode* code, const VMBuffer* buffer)
{
    const int32_t pc = code->startOffset;
    return pc < buffer->length ? buffer->offsetMap[pc >> 2] : buffer->instructionCount;
}

// The callee's own locals: none, the object given, or those its code names.
inline void StartCalleeLocals(VMExecContext* ctx, uint32_t flags, int32_t localsCount, VMBuffer* buffer,
                              QNObjectBase* locals, QNObjectBase* argumentsObject)
{
    if (flags & bc::kCodeNoLocals) {
        VM_SetFrameLocals(ctx, nullptr, 1, nullptr, 0);
    } else if (locals) {
        VM_SetFrameLocals(ctx, locals, 1, nullptr, 0);
        VM_SetArgumentsSlot(locals, argumentsObject);
    } else {
        VM_StartLocals(ctx, buffer, localsCount);
    }
}

// A call through the general path, which then keeps the script's entry for the calls after it
// once its code is prepared and not empty.
__attribute__((noinline)) uint8_t* CallAndLearn(int32_t index, int32_t argc, uint8_t* sp, VMExecContext* ctx)
{
    CScript* script = Script_Get(index);
    uint8_t* result = VM_CallScript(script, argc, sp, ctx, nullptr, nullptr);
    // (Whatever the call reported may have emptied the table meanwhile.)
    if (!script || Script_Get(index) != script)
        return result;
    CCode* code = script->code;
    VMBuffer* buffer = code ? code->bytecode : nullptr;
    if (buffer && buffer->handlers && buffer->length > 0) {
        ScriptEntry& entry = g_Scripts.entries[index];
        entry.buffer = buffer;
        entry.startOffset = code->startOffset;
        entry.startIndex = StartIndex(code, buffer);
        const bool noLocals = code->flags & bc::kCodeNoLocals;
        entry.localsCount = code->localsCount;
        entry.localsGiven = noLocals ? 1 : 0;
        entry.localsFrom = noLocals ? kLocalsNever : code->localsCount > 0 ? kLocalsAlways : kLocalsForGlobals;
        entry.code = code;
    }
    return result;
}

} // namespace

uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* args, VMExecContext* ctx,
                       QNObjectBase* locals, QNObjectBase* argumentsObject)
{
    if (!script) {
        VM_Error(ctx, "call to non-existent script\n");
        return YieldZero(args, argc);
    }
    CCode* code = script->code;
    VMBuffer* buffer = code ? code->bytecode : nullptr;
    if (!buffer || buffer->length <= 0)
        return YieldZero(args, argc);
    char error[160];
    if (!VMBuffer_Prepare(buffer, code->startOffset, error, sizeof error)) {
        VM_Error(ctx, "Malformed code %s: %s", code->name ? code->name : "", error);
        return YieldZero(args, argc);
    }
    if (g_VMSwitches.callTrace)
        DebugConsole->Output("script call = %s\n", script->name ? script->name : "");

    uint8_t* sp = args;
    if (sp - ctx->stackBase < int64_t(sizeof(VMCallFrame)) + kStackMargin)
        sp = VM_EnsureStack(ctx, args, int64_t(sizeof(VMCallFrame)));
    if (!sp) {
        VM_Error(ctx, "Out of memory for the stack of %s", code->name ? code->name : "");
        ScriptError_StopRun(ctx);
        return args;
    }
    VM_PinOffset(ctx);
    // The callee runs without locals of its own until StartCalleeLocals gives them.
    const ScriptEntry target{.code = code, .buffer = buffer, .startOffset = code->startOffset,
                             .startIndex = StartIndex(code, buffer), .localsCount = 0, .localsGiven = 0,
                             .localsFrom = kLocalsAlways};
    uint8_t* frame = Enter(ctx, &target, sp, argc, ctx->pc, VM_ReturnIndex(ctx), g_bProfilerActive);
    StartCalleeLocals(ctx, code->flags, code->localsCount, buffer, locals, argumentsObject);
    return frame;
}

namespace {

// A call naming more arguments than the stack holds: reported, nothing entered.
__attribute__((noinline, cold)) uint8_t* ArgumentsBeyondStack(VMExecContext* ctx, int32_t argc, int32_t index,
                                                               uint8_t* sp)
{
    ReportArgumentsBeyondStack(ctx, argc, Script_GetName(index));
    return sp;
}

// The callee's locals of its own (or its arguments slot in object-globals games), made after
// its frame; returns the frame.
__attribute__((noinline)) uint8_t* StartLocalsAfter(VMExecContext* ctx, const ScriptEntry* entry, uint8_t* frame)
{
    VM_StartLocals(ctx, entry->buffer, entry->localsCount);
    return frame;
}

// Whether a call of the learnt entry makes the callee's locals (which may allocate).
inline bool MakesLocals(const ScriptEntry* entry)
{
    return uint8_t(g_VariableNames.objectGlobals) >= entry->localsFrom;
}

// Where the caller of a script goes on: pc and its handler index.
struct ReturnPoint {
    int32_t pc;
    int32_t index;
};

// The return point of a call made by a prepared handler, as the context holds it: pc is at an
// instruction of its code or at its end, each with its handler index.
inline ReturnPoint ContextReturnPoint(const VMExecContext* ctx)
{
    return {ctx->pc, ctx->offsetMap[ctx->pc >> 2]};
}

// The entry of a call whose script entry an earlier call learnt, the caller going on at back;
// Mark as for CallScript. The call of code without locals (makesLocals false) calls nothing
// unless Profiled.
template <uint32_t Mark, bool Profiled>
__attribute__((always_inline)) inline uint8_t* EnterLearnt(VMExecContext* ctx, const ScriptEntry* entry,
                                                           uint8_t* sp, int32_t argc, bool makesLocals,
                                                           ReturnPoint back)
{
    // Making locals may allocate, and whatever reports meanwhile names the calling instruction.
    if (makesLocals)
        VM_PinOffset(ctx);
    const uint32_t returnIndex = uint32_t(back.index) | Mark;
    // No locals: none to make (a "Locals" object made on demand later goes with the call unless
    // the code runs without locals altogether, as VM_StartLocals and StartCalleeLocals leave it).
    uint8_t* frame = Enter(ctx, entry, sp, argc, back.pc, returnIndex, Profiled);
    if (makesLocals)
        return StartLocalsAfter(ctx, entry, frame);
    return frame;
}

// Whether a call has room for its frame on the stack without growing it.
inline bool FrameFits(const VMExecContext* ctx, const uint8_t* sp)
{
    return sp - ctx->stackBase >= int64_t(sizeof(VMCallFrame)) + kStackMargin;
}

// Every call but the common one, out of line: an entry not learnt yet, the call trace, a stack
// to grow (the general path, which learns the entry), the profiler, locals to make.
template <uint32_t Mark>
__attribute__((noinline)) uint8_t* CallOutOfLine(VMExecContext* ctx, int32_t index, const ScriptEntry* entry,
                                                 uint8_t* sp, int32_t argc)
{
    if (!entry->code || g_VMSwitches.callTrace || !FrameFits(ctx, sp))
        return CallAndLearn(index, argc, sp, ctx);
    if (g_bProfilerActive)
        return EnterLearnt<Mark, true>(ctx, entry, sp, argc, MakesLocals(entry), ContextReturnPoint(ctx));
    return EnterLearnt<Mark, false>(ctx, entry, sp, argc, MakesLocals(entry), ContextReturnPoint(ctx));
}

// The call of a script; Mark: the frame's return index carries kReturnChains (the calls that
// know the caller's instruction after them may run in the return's dispatch). Given: the caller
// goes on at given, which a fused form that makes the call passes instead of setting it in the
// context (every path but the common call sets it there first); otherwise the context holds
// it. The common call, of a learnt entry that makes no locals, calls nothing: everything else
// goes out of line.
template <uint32_t Mark, bool Given>
__attribute__((always_inline)) inline uint8_t* CallScript(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                          VMExecContext* ctx, ReturnPoint given)
{
    const int32_t index = Stack_ReadInt(operand) - bc::kScriptFunctionBase;
    const int32_t argc = int32_t(word & 0xFFFF);
    auto settle = [&] {
        if constexpr (Given) {
            VM_SetNext(ctx, given.pc, given.index);
        }
    };
    if (__builtin_expect(int64_t(argc) * 16 > ctx->frame - sp, 0)) {
        settle();
        return ArgumentsBeyondStack(ctx, argc, index, sp);
    }
    if (__builtin_expect(uint32_t(index) >= uint32_t(g_Scripts.count), 0)) {
        settle();
        return CallAndLearn(index, argc, sp, ctx);
    }
    // The common call: a learnt entry (an entry not learnt fails the locals test), no locals
    // to make, neither call trace nor profiler, room for the frame on the stack.
    const ScriptEntry* entry = &g_Scripts.entries[index];
    if (__builtin_expect(MakesLocals(entry) || g_CallHooks || !FrameFits(ctx, sp), 0)) {
        settle();
        return CallOutOfLine<Mark>(ctx, index, entry, sp, argc);
    }
    return EnterLearnt<Mark, false>(ctx, entry, sp, argc, false, Given ? given : ContextReturnPoint(ctx));
}

} // namespace

uint8_t* DoCallScript(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    return CallScript<0, false>(word, sp, operand, ctx, {});
}

uint8_t* VM_CallScriptMarked(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    return CallScript<kReturnMarks, false>(word, sp, operand, ctx, {});
}

uint8_t* VM_CallScriptFrom(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx, int32_t pc,
                           int32_t index)
{
    return CallScript<0, true>(word, sp, operand, ctx, {pc, index});
}

uint8_t* VM_CallScriptMarkedFrom(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx,
                                 int32_t pc, int32_t index)
{
    return CallScript<kReturnChains, true>(word, sp, operand, ctx, {pc, index});
}

uint8_t* DoCallOther(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    if (bc::t1(word) != bc::type::Int)
        return DoCallValue(word, sp, operand, ctx);
    const int32_t index = bc::has_operand(word) ? Stack_ReadInt(operand) : -1;
    const int32_t argc = int32_t(word & 0xFFFF);
    if (index < 0) {
        VM_Error(ctx, "Call to function index %d, which names no function", index);
        ScriptError_StopRun(ctx);
        return sp;
    }

    if (index == bc::kScriptExecuteIndex) {
        if (!ArgumentsFit(ctx, sp, argc, s_scriptExecute.name))
            return sp;
        if (argc < 1)
            return VM_CallScript(nullptr, 0, sp, ctx, nullptr, nullptr);
        ScriptValue first;
        Stack_LoadValue(first, sp);
        BuiltinFunction* const saved = g_CurrentFunction;
        g_CurrentFunction = &s_scriptExecute;
        const int32_t script = GetArgInt32(&first, 0);
        g_CurrentFunction = saved;
        ReleaseValue(first);
        // The new frame takes the place of the script index.
        return VM_CallScript(Script_Get(script), argc - 1, sp + 16, ctx, nullptr, nullptr);
    }

    if (!ArgumentsFit(ctx, sp, argc, "an extension function"))
        return sp;
    uint8_t* at = VM_AlignValues(sp, argc);
    ScriptValue* args = Stack_Values(at);
    ScriptValue result;
    SetReal(result, 0.0);
    if (g_ExtensionCall)
        g_ExtensionCall(index - bc::kExtensionFunctionBase, argc, args, &result);
    return VM_FinishNativeCall(ctx, args, argc, sp + 16 * size_t(argc) - 16, result);
}
