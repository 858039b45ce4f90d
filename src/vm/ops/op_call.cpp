// Calling a built-in function, and returning from or leaving the running code.
#include "vm/run/handlers.h"

#include <cstring>
#include <memory>

#include "core/system/profiler.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/calls/call.h"
#include "vm/calls/call_frame.h"
#include "vm/calls/open_blocks.h"
#include "vm/calls/stack_drop.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/code/bytecode.h"
#include "vm/fused/fused_forms.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/run/stack.h"
#include "vm/debug/vm_error.h"

uint8_t* DoCallBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t index = Stack_ReadInt(operand);
    const int32_t argc = int32_t(word & 0xFFFF);
    if (index < 0 || index >= g_BuiltinCount) {
        VM_Error(ctx, "Call to a built-in function index %d, but only %d are registered", index,
                 g_BuiltinCount);
        ScriptError_StopRun(ctx);
        return sp;
    }
    if (int64_t(argc) * 16 > ctx->frame - sp) {
        VM_Error(ctx, "Call of %s with %d arguments, more than the stack holds",
                 g_BuiltinFunctions[index].name, argc);
        ScriptError_StopRun(ctx);
        return sp;
    }
    uint8_t* at = VM_AlignValues(sp, argc);
    ScriptValue* args = Stack_Values(at);
    BuiltinFunction* const f = &g_BuiltinFunctions[index];

    // A fixed-count built-in called with fewer arguments reads undefined values past the
    // ones given, never what lies beyond them on the stack; it still sees the count given.
    // The copy shares the caller's values without taking references: the stack keeps them.
    ScriptValue* passed = args;
    ScriptValue shortCall[16];
    std::unique_ptr<ScriptValue[]> longCall;
    if (argc < f->argCount) {
        passed = shortCall;
        if (f->argCount > 16) {
            longCall.reset(new ScriptValue[size_t(f->argCount)]);
            passed = longCall.get();
        }
        std::memcpy(static_cast<void*>(passed), args, sizeof(ScriptValue) * size_t(argc));
        for (int32_t i = argc; i < f->argCount; ++i)
            SetUndefined(passed[i]);
    }

    ScriptValue result;
    SetReal(result, 0.0);
    BuiltinFunction* const saved = g_CurrentFunction;
    g_CurrentFunction = f;
    VM_PushWriteTarget(nullptr);
    const int32_t texts = ArgText_Mark();
    const bool profiled = g_bProfilerActive;
    if (__builtin_expect(profiled, 0))
        Profiler::Begin(kProfileBuiltin, index);
    f->fn(&result, reinterpret_cast<CInstance*>(VM_Self(ctx)), reinterpret_cast<CInstance*>(VM_Other(ctx)),
          argc, passed);
    if (__builtin_expect(profiled, 0) && g_bProfilerActive)
        Profiler::End();
    ArgText_ReleaseTo(texts);
    VM_PopWriteTarget();
    g_CurrentFunction = saved;
    return VM_FinishNativeCall(ctx, args, argc, sp + 16 * size_t(argc) - 16, result);
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint32_t type = bc::t1(word);
    if (type == bc::type::Int && bc::has_operand(word)) {
        const int32_t index = Stack_ReadInt(operand);
        if (index >= 0 && index < bc::kScriptFunctionBase)
            return DoCallBuiltin(word, sp, operand, ctx);
        if (index >= bc::kScriptFunctionBase && index < bc::kScriptExecuteIndex)
            return g_VMCallScriptHandler(word, sp, operand, ctx);
    } else if (type != bc::type::Variable) {
        VM_Error(ctx, "DoCall :: Execution Engine type error");
        return sp;
    }
    return DoCallOther(word, sp, operand, ctx);
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    if (ctx->callDepth <= 0) {
        ctx->pc = ctx->length;
        return sp;
    }
    // The return value as the two words of a 16-byte slot: a value narrower than 16 bytes
    // leaves the rest of the slot zero.
    uint64_t lo = 0, hi = 0;
    switch (bc::type_byte(word)) {
    case 0: case 3: lo = Stack_Load<uint64_t>(sp); break;
    case 1: case 2: case 4: case 6: lo = Stack_ReadUInt(sp); break;
    case 5:
        lo = Stack_Load<uint64_t>(sp);
        hi = Stack_Load<uint64_t>(sp + 8);
        break;
    case 15: {
        ScriptValue undefined;
        SetUndefined(undefined);
        lo = uint64_t(undefined.i64);
        hi = uint64_t(undefined.flags) | uint64_t(undefined.kind) << 32;
        break;
    }
    default: break;
    }
    // The slot that held the arguments receives the return value.
    const bool chain = VM_ReturnChains(ctx->frame);
    uint8_t* end = VM_LeavePlainCall(ctx);
    if (__builtin_expect(!end, 0))
        end = VM_LeaveCall(ctx);
    uint8_t* caller = end - 16;
    Stack_Store(caller, lo);
    Stack_Store(caller + 8, hi);
    return chain ? fused::RunAt(ctx, caller, ctx->pc, ctx->nextIndex) : caller;
}

namespace {

__attribute__((noinline)) uint8_t* ExitResult(uint8_t* sp, VMExecContext* ctx)
{
    const int32_t at = VM_CurrentOffset(ctx);
    for (int32_t offset : ctx->buffer->zeroExits)
        if (offset == at) {
            Stack_PutWords(sp - 16, 0, 0, VALUE_REAL);
            return sp - 16;
        }
    return sp;
}

// What a return or exit leaves of its frame's stack is dropped: at call depth 0 the run ends and
// only its result, the value on top, is kept; in a script call the frame goes, its with-blocks
// closed.
void DropLeaving(VMExecContext* ctx)
{
    const int32_t index = VM_RunningIndex(ctx);
    if (ctx->callDepth <= 0) {
        VM_DropBelowResult(ctx, index);
        return;
    }
    VM_DropFrameStack(ctx, index, StackPoint::Untouched);
    OpenBlocks_Close(ctx, ctx->frame, false, nullptr);
}

} // namespace

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    // At depth 0 the run ends with the stack as it is, its result on top; where the code check
    // found no result there (a with-block's record, a number above a value), the real 0 is
    // pushed where the result is read.
    if (ctx->callDepth <= 0) {
        if (__builtin_expect(!ctx->buffer->zeroExits.empty(), 0))
            sp = ExitResult(sp, ctx);
        ctx->pc = ctx->length;
        return sp;
    }
    // The common return inline (nothing to give back, nothing that reports); else the whole one.
    // A frame marked so runs the caller's next instruction in this dispatch, or makes its discard
    // of the result here.
    const uint32_t marks = VM_ReturnMarks(ctx->frame);
    uint8_t* const end = VM_PlainCallEnd(ctx);
    if (__builtin_expect(!end, 0))
        return VM_ReturnZero(ctx);
    if (__builtin_expect(marks == kReturnMarks, 1)) {
        VM_LeavePlain(ctx, end, true);
        return end;
    }
    VM_LeavePlain(ctx, end);
    Stack_PutWords(end - 16, 0, 0, VALUE_REAL);
    return marks ? fused::RunAt(ctx, end - 16, ctx->pc, ctx->nextIndex) : end - 16;
}

uint8_t* DoRetDropping(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    DropLeaving(ctx);
    return DoRet(word, sp, operand, ctx);
}

uint8_t* DoExitDropping(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    DropLeaving(ctx);
    return DoExit(word, sp, operand, ctx);
}

uint8_t* DoRetChecked(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    if (VMBuffer_Drops(ctx->buffer, VM_CurrentOffset(ctx)))
        return DoRetDropping(word, sp, operand, ctx);
    return DoRet(word, sp, operand, ctx);
}

uint8_t* DoExitChecked(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    if (VMBuffer_Drops(ctx->buffer, VM_CurrentOffset(ctx)))
        return DoExitDropping(word, sp, operand, ctx);
    return DoExit(word, sp, operand, ctx);
}
