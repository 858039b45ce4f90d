// Dropping part of the running frame's stack (see stack_drop.h).
#include "vm/calls/stack_drop.h"

#include "vm/calls/open_blocks.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/stack.h"
#include "vm/run/string_entries.h"

namespace {

// The kinds a drop asks the check for (one drop at a time: the main thread's).
std::vector<uint8_t> s_kinds;

} // namespace

int32_t VM_RunningIndex(const VMExecContext* ctx)
{
    const int32_t offset = VM_CurrentOffset(ctx);
    return offset >= 0 && offset < ctx->length ? ctx->offsetMap[offset >> 2] : -1;
}

void VM_DropEntries(VMExecContext* ctx, const std::vector<uint8_t>& kinds, const uint8_t* bottom)
{
    // The records above bottom are the context's blocks from the first whose record ends there.
    const OpenBlockStack& o = g_OpenBlocks;
    const int32_t limit = OpenBlocks_Limit(ctx);
    int32_t block = ctx->withBase;
    while (block < limit && OpenBlocks_EndOf(ctx, o.items[block]) > bottom)
        ++block;
    uint8_t* p = const_cast<uint8_t*>(bottom);
    for (size_t i = kinds.size(); i-- > 0;) {
        const uint8_t kind = kinds[i];
        if (kind == kStackRecord) {
            if (block >= limit || OpenBlocks_EndOf(ctx, o.items[block]) != p)
                return;
            p -= sizeof(intptr_t) * o.items[block++].words;
            continue;
        }
        p -= bc::kStackSize[kind];
        if (kind == bc::type::Variable)
            Stack_ReleaseValue(p);
        else if (kind == bc::type::String)
            StringEntry_Release(Stack_ReadUInt(p));
    }
}

void VM_DropFrameStack(VMExecContext* ctx, int32_t index, StackPoint point)
{
    if (index >= 0 && VMBuffer_StackEntriesAt(ctx->buffer, index, point, &s_kinds))
        VM_DropEntries(ctx, s_kinds, ctx->frame);
}

void VM_DropBelowResult(VMExecContext* ctx, int32_t index)
{
    if (index < 0 || !VMBuffer_StackEntriesAt(ctx->buffer, index, StackPoint::Before, &s_kinds))
        return;
    if (!s_kinds.empty() && s_kinds.front() == bc::type::Variable)
        s_kinds.erase(s_kinds.begin());
    VM_DropEntries(ctx, s_kinds, ctx->frame);
}
