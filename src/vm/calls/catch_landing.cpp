// Landing an exception in its handler's frame (see catch_landing.h).
#include "vm/calls/catch_landing.h"

#include <cstring>
#include <vector>

#include "vm/calls/with_block.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/debug/vm_error.h"

namespace {

// The cut the last landing made in its frame's stack, down to the frame: the stack it cut as the
// check knows it at instruction index (afterCall: the stack below that call's result), whose
// pointer is top, or the stack pointer the interrupted instruction leaves (atSp); index -1: not
// known.
struct PendingCut {
    VMExecContext* ctx;
    uint8_t* frame;
    int32_t index;
    bool afterCall;
    bool atSp;
    uint8_t* top;
};
PendingCut s_cut = {nullptr, nullptr, -1, false, false, nullptr};

const char* UnitName(const VMExecContext* ctx)
{
    return ctx->unit && ctx->unit->name ? ctx->unit->name : "";
}

// Whether the instruction at index calls a built-in: with an exception pending it leaves the
// stack pointer at its arguments, the stack it started from.
bool CallsBuiltin(const VMExecContext* ctx, int32_t index)
{
    const uint8_t* at = ctx->code + ctx->offsets[index];
    const uint32_t word = bc::word_at(at);
    if (bc::slot(word) != bc::slot_id::Call || bc::t1(word) != bc::type::Int || !bc::has_operand(word))
        return false;
    int32_t function;
    std::memcpy(&function, at + 4, 4);
    return function >= 0 && function < bc::kScriptFunctionBase;
}

} // namespace

uint8_t* VM_LandException(VMExecContext* ctx, int32_t target, int32_t from, uint8_t* callerTop)
{
    s_cut.ctx = nullptr;
    VMBuffer* buffer = ctx->buffer;
    char reason[160] = "";
    // A call's frame that returns past the end of its caller's code names no call.
    const bool fromCall = callerTop && from >= 0 && from < ctx->buffer->instructionCount;
    if (fromCall && VMBuffer_EntersHandler(buffer, target, from, reason, sizeof reason))
        return callerTop;
    char bareReason[160] = "";
    if (VMBuffer_EntersHandler(buffer, target, kStackCheckBare, bareReason, sizeof bareReason)) {
        if (fromCall) {
            s_cut = {ctx, ctx->frame, from, true, false, callerTop};
        } else if (!callerTop) {
            // Thrown by this frame's own instruction: a built-in call's stack pointer stands at its
            // arguments, the stack it started with.
            const int32_t offset = VM_CurrentOffset(ctx);
            const int32_t at = offset >= 0 && offset < ctx->length ? ctx->offsetMap[offset >> 2] : -1;
            s_cut = {ctx, ctx->frame, at, false, at >= 0 && CallsBuiltin(ctx, at), nullptr};
        } else {
            s_cut = {ctx, ctx->frame, -1, false, false, nullptr};
        }
        return ctx->frame;
    }
    RuntimeError("The exception handler at offset %d of %s cannot run on the stack the exception leaves: %s",
                 target, UnitName(ctx), fromCall ? reason : bareReason);
    return nullptr;
}

void VM_CutWithBlocks(VMExecContext* ctx, uint8_t* sp)
{
    if (s_cut.ctx != ctx || s_cut.frame != ctx->frame)
        return;
    s_cut.ctx = nullptr;
    if (VM_WithDepth(ctx) <= 0)
        return;
    // Every record of the frame goes with the cut.
    VM_SetWithDepth(ctx, 0);
    // The stack's entries, top first.
    uint8_t* top = s_cut.atSp ? sp : s_cut.top;
    std::vector<uint8_t> bytes;
    if (s_cut.index < 0 || !VMBuffer_StackEntriesAt(ctx->buffer, s_cut.index, s_cut.afterCall, &bytes))
        return;
    WithBlocks_Cut(ctx, top, bytes);
}
