// The run loop used while a remote debugger is attached, breakpoints and the break
// instruction.
#include "vm/debug/vm_debug.h"

#include <cstring>

#include "script/object_base.h"
#include "script/value.h"
#include "vm/code/bytecode.h"
#include "vm/calls/catch_landing.h"
#include "vm/code/code.h"
#include "vm/run/handlers.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/run/stack.h"
#include "vm/debug/vm_error.h"

Breakpoint g_Breakpoints[kBreakpointCount];
VMDebugState g_VMDebug = {false, false, -1, false, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
bool (*g_VMDebugMayStep)(VMExecContext* ctx) = nullptr;

namespace {

// How many removals of the breakpoints are open (Debug_RemoveBreakpoints nests).
int32_t s_breakpointsOut = 0;
// How many entries of the table are in use.
int32_t s_breakpointsInUse = 0;

void WriteWord(uint8_t* p, uint32_t w)
{
    std::memcpy(p, &w, 4);
}

bool HasSource(const VMExecContext* ctx)
{
    return ctx->unit->source && ctx->unit->source[0];
}

// Whether a requested step stops before the instruction at the current offset.
bool StepStops(VMExecContext* ctx)
{
    VMDebugState& d = g_VMDebug;
    if (d.stepMode == -1)
        return false;
    int32_t line = d.lineOf ? d.lineOf(ctx, VM_CurrentOffset(ctx)) : -1;
    int32_t depth = 0;
    for (VMExecContext* c = ctx; c; c = c->previous)
        depth += c->callDepth + 1;
    if (!HasSource(ctx) || (ctx->unit->source == d.source && line == d.line))
        return false;
    if (d.stepMode == 0)
        return true;
    if (d.stepMode == 2)
        return ctx->unit->source != d.source && depth <= d.depth;
    return depth <= d.depth;
}

// Evaluates a breakpoint condition; an error during it counts as true.
bool ConditionHolds(const Breakpoint& b)
{
    if (!g_VMDebug.runCodeBlock)
        return true;
    ScriptValue result;
    SetReal(result, 0.0);
    g_VMDebug.runCodeBlock(b.condition, b.conditionLength, &result);
    bool stop;
    if (g_ErrorPending) {
        g_ErrorPending = false;
        stop = true;
    } else {
        stop = ValueKind(result) == VALUE_REAL || ValueKind(result) == VALUE_BOOL ? result.real > 0.5
             : ValueKind(result) == VALUE_INT32                                  ? result.i32 > 0
             : ValueKind(result) == VALUE_INT64                                  ? result.i64 > 0
                                                                                  : false;
    }
    ReleaseValue(result);
    return stop;
}

// The words a stop holds the game before: a break with the stop immediate. Run as the word a
// breakpoint replaced, one would stop again at the same place, for ever.
bool IsStopWord(uint32_t w)
{
    return bc::slot(w) == bc::slot_id::Break && bc::imm16(w) == bc::kBreakStop;
}

const char* UnitName(const VMExecContext* ctx)
{
    return ctx->unit && ctx->unit->name ? ctx->unit->name : "";
}

// Holds the game for the debugger before the instruction at byte offset at, then runs that
// instruction's own word once, with the breakpoints out of the code. A step stops anywhere; a
// break word stops only where a breakpoint stands (its condition holding, when it has one):
// anywhere else it is a runtime error, as is a stop whose own word is a stop again.
uint8_t* StopAt(uint8_t* sp, VMExecContext* ctx, int32_t at, bool step)
{
    uint8_t* address = const_cast<uint8_t*>(ctx->code) + at;
    const Breakpoint* b = Debug_FindBreakpoint(address, nullptr);
    if (!step && !b) {
        VM_Error(ctx, "Break instruction at offset %d of %s where no breakpoint is set", at, UnitName(ctx));
        return sp;
    }
    bool stop = true;
    if (!step && g_VMDebug.evaluateConditions && b->condition && b->conditionLength > 0)
        stop = ConditionHolds(*b);
    if (stop && g_VMDebug.setProfilerPaused)
        g_VMDebug.setProfilerPaused(true);

    ctx->pc = at;
    const BreakpointsOut out;
    if (stop && g_VMDebug.serverExists && g_VMDebug.pauseLoop)
        g_VMDebug.pauseLoop();
    const uint8_t* word = ctx->code + ctx->pc;
    const uint32_t w = bc::word_at(word);
    if (IsStopWord(w)) {
        ctx->pc = at + 4;
        VM_Error(ctx, "Break instruction at offset %d of %s stands for a break", at, UnitName(ctx));
        return sp;
    }
    ctx->currentOffset = ctx->pc;
    ctx->pc += 4 + int32_t(bc::operand_size(w));
    ctx->nextIndex = ctx->offsetMap[ctx->currentOffset >> 2] + 1;
    g_CurrentContext = ctx;
    return g_VMHandlerTable[bc::slot(w)](w, sp, word + 4, ctx);
}

} // namespace

uint32_t Debug_GameWord(const uint8_t* address)
{
    const uint32_t w = bc::word_at(address);
    if (w != bc::kBreakpointWord || s_breakpointsInUse == 0)
        return w;
    const Breakpoint* b = Debug_FindBreakpoint(address, nullptr);
    return b ? b->replacedWord : w;
}

Breakpoint* Debug_FindBreakpoint(const uint8_t* address, int* index)
{
    for (int i = 0; i < kBreakpointCount - 1; ++i) {
        if (g_Breakpoints[i].address && g_Breakpoints[i].address == address) {
            if (index)
                *index = i;
            return &g_Breakpoints[i];
        }
    }
    if (index)
        *index = kBreakpointCount - 1;
    return nullptr;
}

Breakpoint* Debug_TakeBreakpoint(uint8_t* address)
{
    if (Breakpoint* b = Debug_FindBreakpoint(address, nullptr))
        return b;
    for (int i = 0; i < kBreakpointCount - 1; ++i) {
        Breakpoint& b = g_Breakpoints[i];
        if (!b.address) {
            b.address = address;
            std::memcpy(&b.replacedWord, address, 4);
            ++s_breakpointsInUse;
            return &b;
        }
    }
    return nullptr;
}

void Debug_FreeBreakpoint(Breakpoint* b)
{
    if (b->address)
        --s_breakpointsInUse;
    delete[] b->condition;
    *b = Breakpoint{};
}

void Debug_InitBreakpoints()
{
    for (Breakpoint& b : g_Breakpoints) {
        delete[] b.condition;
        b = Breakpoint{};
    }
    s_breakpointsOut = 0;
    s_breakpointsInUse = 0;
}

void Debug_ClearAllBreakpoints()
{
    for (Breakpoint& b : g_Breakpoints) {
        if (b.address)
            WriteWord(b.address, b.replacedWord);
        delete[] b.condition;
        b = Breakpoint{};
    }
    s_breakpointsInUse = 0;
}

// Every code unit's first run and every debugger request pass through here: without a
// breakpoint in use (no debugger, or one that set none) the table is not walked.
void Debug_RemoveBreakpoints()
{
    if (s_breakpointsOut++ > 0 || s_breakpointsInUse == 0)
        return;
    for (int i = kBreakpointCount - 1; i >= 0; --i)
        if (g_Breakpoints[i].address)
            WriteWord(g_Breakpoints[i].address, g_Breakpoints[i].replacedWord);
}

void Debug_InsertBreakpoints()
{
    if ((s_breakpointsOut > 0 && --s_breakpointsOut > 0) || s_breakpointsInUse == 0)
        return;
    for (int i = 0; i < kBreakpointCount; ++i)
        if (g_Breakpoints[i].address)
            WriteWord(g_Breakpoints[i].address, bc::kBreakpointWord);
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    const int32_t imm = bc::imm16(word);
    if (imm == bc::kBreakArrayCheck) {
        int32_t index = Stack_ReadInt(sp);
        if (index < 0)
            VM_Error(ctx, "Array index must be positive");
        else if (index > 31999)
            VM_Error(ctx, "Array index must be < %d", 32000);
        return sp;
    }
    if (imm != bc::kBreakStop)
        return sp;
    return StopAt(sp, ctx, ctx->pc - 4, false);
}

void VM_RunDebug(VMExecContext* ctx, ScriptValue* result, bool freeLocals)
{
    uint8_t* sp = ctx->frame;
    bool left = false;
    for (;;) {
        while (ctx->pc >= 0 && ctx->pc < ctx->length) {
            g_CurrentContext = ctx;
            const uint8_t* at = ctx->code + ctx->pc;
            uint32_t w = bc::word_at(at);
            ctx->currentOffset = ctx->pc;
            ctx->offsetPinned = true;
            ctx->nextIndex = ctx->offsetMap[ctx->pc >> 2] + 1;
            if (StepStops(ctx) || g_VMDebug.pendingBreak) {
                g_VMDebug.pendingBreak = false;
                g_VMDebug.stepMode = -1;
                sp = StopAt(sp, ctx, ctx->pc, true);
            } else if (g_VMDebugMayStep && !g_VMDebugMayStep(ctx)) {
                continue;
            } else {
                ctx->pc += 4 + int32_t(bc::operand_size(w));
                sp = g_VMHandlerTable[bc::slot(w)](w, sp, at + 4, ctx);
            }
            if (Exception_Pending) {
                sp = VM_TakeException(ctx);
                if (!sp) {
                    left = true;
                    break;
                }
            }
            if (uintptr_t(sp - ctx->stackLimit) > ctx->stackSpan) {
                if (sp > VM_StackTop(ctx)) {
                    VM_Error(ctx, "Stack underflow at offset %d of %s", ctx->currentOffset,
                             ctx->unit->name ? ctx->unit->name : "");
                    left = true;
                    break;
                }
                sp = VM_GrowStack(ctx, sp);
                if (!sp) {
                    VM_Error(ctx, "Out of memory for the stack of %s", ctx->unit->name ? ctx->unit->name : "");
                    left = true;
                    break;
                }
            }
        }
        if (left || ctx->callDepth <= 0)
            break;
        sp = VM_ReturnZero(ctx);
    }
    if (!left && !ctx->stopped)
        Stack_TakeResult(ctx, sp, result);
    if (freeLocals && VM_LocalsGiven(ctx) && VM_Locals(ctx)) {
        QNObjectBase::Free(VM_Locals(ctx));
        VM_SetLocals(ctx, nullptr);
    }
}
