// Landing an exception in its handler's frame (see catch_landing.h).
#include "vm/calls/catch_landing.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/calls/with_block.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/debug/vm_error.h"

namespace {

// The cut the last landing made in its frame's stack: down to bottom, taking the entries above
// it (top first, as the check knows them). Their top is top when known, else, after a built-in
// call (atArgs), the stack pointer the call leaves at its arguments; parity: the bytes of the
// whole stack there, modulo 8.
struct PendingCut {
    VMExecContext* ctx = nullptr;
    uint8_t* frame = nullptr;
    uint8_t* bottom = nullptr;
    std::vector<uint8_t> bytes;
    uint8_t* top = nullptr;
    bool atArgs = false;
    int32_t parity = 0;
};
PendingCut s_cut;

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

// The instruction index the running frame is at, or -1.
int32_t RunningIndex(const VMExecContext* ctx)
{
    const int32_t offset = VM_CurrentOffset(ctx);
    return offset >= 0 && offset < ctx->length ? ctx->offsetMap[offset >> 2] : -1;
}

int32_t Parity(const std::vector<uint8_t>& bytes)
{
    int32_t sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return sum & 7;
}

// A built-in's arguments are moved 4 bytes down when the stack pointer is not 8-byte aligned, so
// a stack pointer taken from them may lie 4 bytes below the stack's: the one whose distance to
// the frame matches the entries' bytes modulo 8 (a record's words are 8 bytes each) is it.
template <typename P>
P Realigned(const uint8_t* frame, P at, int32_t parity)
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
    const int32_t index = RunningIndex(ctx);
    if (index < 0 || !CallsBuiltin(ctx, index))
        return;
    *hook = index;
    *depth = int32_t(ctx->frame - argsEnd);
}

uint8_t* VM_LandException(VMExecContext* ctx, const TryRecord* record, int32_t target, int32_t from,
                          uint8_t* callerTop)
{
    s_cut.ctx = nullptr;
    VMBuffer* buffer = ctx->buffer;
    const int32_t hook = record->hookIndex;
    // Where the throw left the frame: at the call the frames taken down were entered from, or
    // at its own instruction.
    const int32_t index = callerTop ? from : RunningIndex(ctx);
    char reason[160] = "";
    std::vector<uint8_t>& above = s_cut.bytes;
    int32_t below = 0;   // the bytes of the stack the try block began with
    bool ok = false;
    if (hook < 0 || hook >= buffer->instructionCount)
        std::snprintf(reason, sizeof reason, "the call that began its try block is not known");
    else if (index < 0 || index >= buffer->instructionCount)
        std::snprintf(reason, sizeof reason, "the instruction the exception left is not known");
    else
        ok = VMBuffer_EntersHandler(buffer, target, hook, reason, sizeof reason) &&
             VMBuffer_StackEntriesAt(buffer, index, callerTop != nullptr, &above, hook, &below, reason,
                                     sizeof reason);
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
    s_cut.parity = (below + Parity(above)) & 7;
    s_cut.atArgs = !callerTop && CallsBuiltin(ctx, index);
    s_cut.top = callerTop;
    s_cut.bottom = bottom;
    s_cut.frame = ctx->frame;
    s_cut.ctx = ctx;
    return bottom;
}

void VM_CutWithBlocks(VMExecContext* ctx, uint8_t* sp)
{
    if (s_cut.ctx != ctx || s_cut.frame != ctx->frame)
        return;
    s_cut.ctx = nullptr;
    const uint8_t* top = s_cut.top ? s_cut.top : s_cut.atArgs ? Realigned(ctx->frame, sp, s_cut.parity) : nullptr;
    const int32_t records = WithBlocks_Drop(ctx, s_cut.bottom, top, s_cut.bytes, true);
    const int32_t depth = VM_WithDepth(ctx) - records;
    VM_SetWithDepth(ctx, depth > 0 ? depth : 0);
}

void VM_DropUnwoundWithBlocks(VMExecContext* ctx, int32_t from, uint8_t* callerTop)
{
    if (VM_WithDepth(ctx) <= 0)
        return;
    if (callerTop)
        WithBlocks_DropFrame(ctx, from, true, callerTop);
    else
        WithBlocks_DropFrame(ctx, RunningIndex(ctx), false, nullptr);
}
