// The open with-blocks (see open_blocks.h).
#include "vm/calls/open_blocks.h"

#include <cstring>

#include "core/memory/memory.h"

OpenBlockStack g_OpenBlocks = {nullptr, 0, 0};

namespace {

using Word = intptr_t;
constexpr size_t kWord = sizeof(Word);

Word WordAt(const uint8_t* p)
{
    Word w;
    std::memcpy(&w, p, kWord);
    return w;
}

// A record ends with its saved self, saved other and then the 0 that ends a single block's list
// or the array of a block over collected instances: that array goes with the block.
void FreeArray(const uint8_t* end)
{
    if (const Word array = WordAt(end - 3 * kWord))
        MemoryManager::Free(reinterpret_cast<Word*>(array));
}

} // namespace

bool OpenBlocks_Grow()
{
    OpenBlockStack& o = g_OpenBlocks;
    const int32_t capacity = o.capacity ? o.capacity * 2 : 64;
    void* grown = MemoryManager::Realloc(o.items, sizeof(OpenBlock) * size_t(capacity), "Files/Code/VM_Exec",
                                         __LINE__, false);
    if (!grown)
        return false;
    o.items = static_cast<OpenBlock*>(grown);
    o.capacity = capacity;
    return true;
}

void OpenBlocks_Close(VMExecContext* ctx, const uint8_t* at, bool restore, const uint8_t* frameTop)
{
    OpenBlockStack& o = g_OpenBlocks;
    const uint8_t* outermost = nullptr;
    while (o.count > ctx->withBase) {
        const uint8_t* end = OpenBlocks_EndOf(ctx, o.items[o.count - 1]);
        if (end > at)
            break;
        FreeArray(end);
        outermost = end;
        --o.count;
    }
    if (!restore)
        return;
    if (outermost && (!frameTop || outermost > frameTop)) {
        VM_SetOther(ctx, reinterpret_cast<QNObjectBase*>(WordAt(outermost - 2 * kWord)));
        VM_SetSelf(ctx, reinterpret_cast<QNObjectBase*>(WordAt(outermost - kWord)));
    }
    int32_t depth = 0;
    for (int32_t i = o.count; i > ctx->withBase && OpenBlocks_EndOf(ctx, o.items[i - 1]) <= ctx->frame; --i)
        ++depth;
    VM_SetWithDepth(ctx, depth);
}

void OpenBlocks_CloseRun(VMExecContext* ctx)
{
    OpenBlockStack& o = g_OpenBlocks;
    while (o.count > ctx->withBase) {
        FreeArray(OpenBlocks_EndOf(ctx, o.items[o.count - 1]));
        --o.count;
    }
}
