// Landing an exception in its handler's frame (see catch_landing.h).
#include "vm/calls/catch_landing.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/system/profiler.h"
#include "vm/calls/open_blocks.h"
#include "vm/calls/stack_drop.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/debug/vm_debug.h"
#include "vm/debug/vm_error.h"
#include "vm/links/runtime_link.h"
#include "vm/run/stack.h"

namespace {

// The cut the last landing made in its frame's stack, down to bottom: the with-blocks it left
// close when the catching context takes the exception up. frameTop: the stack pointer the frames
// taken down above the catching one left (null when none was), below which their blocks lay;
// takenDown: how many there were.
struct PendingCut {
    VMExecContext* ctx = nullptr;
    uint8_t* frame = nullptr;
    uint8_t* bottom = nullptr;
    uint8_t* frameTop = nullptr;
    int32_t takenDown = 0;
};
PendingCut s_cut;

std::vector<uint8_t> s_kinds;

const char* UnitName(const VMExecContext* ctx)
{
    return ctx->unit && ctx->unit->name ? ctx->unit->name : "";
}

// Whether the instruction at index calls a built-in, as the call hooking a try record does. The
// game's own word is read: a breakpoint may stand on the call.
bool CallsBuiltin(const VMExecContext* ctx, int32_t index)
{
    const uint8_t* at = ctx->code + ctx->offsets[index];
    const uint32_t word = Debug_GameWord(at);
    if (bc::slot(word) != bc::slot_id::Call || bc::t1(word) != bc::type::Int || !bc::has_operand(word))
        return false;
    int32_t function;
    std::memcpy(&function, at + 4, 4);
    return function >= 0 && function < bc::kScriptFunctionBase;
}

// A built-in's arguments are moved 4 bytes down when the stack pointer is not 8-byte aligned, so
// a stack pointer taken from them may lie 4 bytes below the stack's: the one whose distance to
// the frame matches the stack's bytes modulo 8 (a record's words are 8 bytes each) is it.
uint8_t* Realigned(const uint8_t* frame, uint8_t* at, int32_t parity)
{
    return ((frame - at - parity) & 7) != 0 ? at + 4 : at;
}

} // namespace

void VM_TryHookedAt(const VMExecContext* ctx, const uint8_t* argsEnd, int32_t* hook, int32_t* depth)
{
    *hook = -1;
    *depth = 0;
    if (!ctx->frame || argsEnd > ctx->frame || argsEnd < ctx->stackBase)
        return;
    const int32_t index = VM_RunningIndex(ctx);
    if (index < 0 || !CallsBuiltin(ctx, index))
        return;
    *hook = index;
    *depth = int32_t(ctx->frame - argsEnd);
}

void VM_DropUnwoundFrame(VMExecContext* ctx, int32_t from, uint8_t* callerTop)
{
    if (callerTop)
        VM_DropFrameStack(ctx, from, StackPoint::BelowResult);
    else
        VM_DropFrameStack(ctx, VM_RunningIndex(ctx), StackPoint::Untouched);
}

uint8_t* VM_LandException(VMExecContext* ctx, const TryRecord* record, int32_t target, int32_t from,
                          uint8_t* callerTop, int32_t takenDown)
{
    s_cut.ctx = nullptr;
    VMBuffer* buffer = ctx->buffer;
    const int32_t hook = record->hookIndex;
    // Where the throw left the frame: below the result of the call the frames taken down were
    // entered from, or what its own instruction leaves untouched.
    const int32_t index = callerTop ? from : VM_RunningIndex(ctx);
    const StackPoint point = callerTop ? StackPoint::BelowResult : StackPoint::Untouched;
    char reason[160] = "";
    int32_t below = 0;   // the bytes of the stack the try block began with
    bool ok = false;
    if (hook < 0 || hook >= buffer->instructionCount)
        std::snprintf(reason, sizeof reason, "the call that began its try block is not known");
    else if (index < 0 || index >= buffer->instructionCount)
        std::snprintf(reason, sizeof reason, "the instruction the exception left is not known");
    else
        ok = VMBuffer_EntersHandler(buffer, target, hook, reason, sizeof reason) &&
             VMBuffer_StackEntriesAt(buffer, index, point, &s_kinds, hook, &below, reason, sizeof reason);
    uint8_t* bottom = nullptr;
    if (ok) {
        bottom = Realigned(ctx->frame, ctx->frame - record->depth, below & 7);
        if (bottom > ctx->frame || bottom < ctx->stackBase || (callerTop && callerTop > bottom)) {
            std::snprintf(reason, sizeof reason, "the stack lies below the one its try block began with");
            ok = false;
        }
    }
    if (!ok) {
        RuntimeError("The exception handler at offset %d of %s cannot run on the stack the exception leaves: %s",
                     target, UnitName(ctx), reason);
        return nullptr;
    }
    VM_DropEntries(ctx, s_kinds, bottom);
    s_cut.bottom = bottom;
    s_cut.frameTop = callerTop;
    s_cut.takenDown = takenDown;
    s_cut.frame = ctx->frame;
    s_cut.ctx = ctx;
    return bottom;
}

uint8_t* VM_TakeException(VMExecContext* ctx)
{
    if (ctx != Exception_CatchContext)
        return nullptr;
    if (s_cut.ctx == ctx && s_cut.frame == ctx->frame) {
        s_cut.ctx = nullptr;
        OpenBlocks_Close(ctx, s_cut.bottom, true, s_cut.frameTop);
        if (g_bProfilerActive)
            Profiler::EndTo(Profiler::Depth() - s_cut.takenDown);
    }
    uint8_t* sp = Exception_UnwindStack - 16;
    Stack_StoreCopy(sp, Exception_Value);
    Exception_Pending = 0;
    if (ctx->pc >= 0 && ctx->pc < ctx->length)
        ctx->nextIndex = ctx->offsetMap[ctx->pc >> 2];
    return sp;
}
