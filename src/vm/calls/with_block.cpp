// pushenv and popenv: collecting the instances of a with-block, the record that walks them, and
// restoring self and other when the block ends (any other way out closes it among the open
// blocks, vm/calls/open_blocks.h).
#include "vm/calls/with_block.h"

#include <cstring>

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/value.h"
#include "vm/calls/open_blocks.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/handlers.h"
#include "vm/run/stack.h"
#include "vm/debug/vm_error.h"
#include "vm/links/world_link.h"
#include "vm/variables/gone_instance.h"

namespace {

using Word = intptr_t;
constexpr size_t kWord = sizeof(Word);
constexpr Word kArrayMode = -1;

inline Word WordAt(const uint8_t* p)
{
    Word w;
    std::memcpy(&w, p, kWord);
    return w;
}

inline void PushWord(uint8_t*& sp, Word w)
{
    sp -= kWord;
    std::memcpy(sp, &w, kWord);
}

inline QNObjectBase* AsObject(Word w) { return reinterpret_cast<QNObjectBase*>(w); }

// A block that cannot be kept among the open blocks does not open: the run ends.
__attribute__((noinline, cold)) uint8_t* NoRoomForBlock(uint8_t* sp, VMExecContext* ctx)
{
    VM_Error(ctx, "Out of memory for a with-block");
    ScriptError_StopRun(ctx);
    return sp;
}

// The record's base: the saved self, the saved other and the 0 that ends the pending list; the
// record will hold words words (a pending instance may follow). The context counts the records
// open in the current call, so that a popenv with none (a damaged file: the compiler never emits
// one) is refused instead of reading other words, and keeps the block among the open blocks.
// Returns null when the block cannot open (the run was ended).
uint8_t* PushRecord(uint8_t* sp, QNObjectBase* self, QNObjectBase* other, VMExecContext* ctx, uint32_t words = 3)
{
    if (__builtin_expect(!OpenBlocks_Push(ctx, sp, words), 0))
        return nullptr;
    VM_SetWithDepth(ctx, VM_WithDepth(ctx) + 1);
    PushWord(sp, Word(self));
    PushWord(sp, Word(other));
    PushWord(sp, 0);
    return sp;
}

// Takes the record's saved other and self (at sp) back into the running frame and pops them.
uint8_t* RestoreRecord(uint8_t* sp, VMExecContext* ctx)
{
    OpenBlocks_Pop();
    VM_SetWithDepth(ctx, VM_WithDepth(ctx) - 1);
    VM_SetOther(ctx, AsObject(WordAt(sp)));
    VM_SetSelf(ctx, AsObject(WordAt(sp + kWord)));
    return sp + 2 * kWord;
}

// PushRecord where the block is skipped (branching to its popenv).
uint8_t* PushSkipped(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx, QNObjectBase* self,
                     QNObjectBase* other)
{
    uint8_t* pushed = PushRecord(sp, self, other, ctx);
    if (!pushed)
        return NoRoomForBlock(sp, ctx);
    VM_Branch(word, operand, ctx);
    return pushed;
}

// pushenv's offset leads to the matching popenv, popenv's back to the block's start
// (VM_Branch).

bool IsActive(QNObjectBase* instance)
{
    return !g_VMWorld.isActive || g_VMWorld.isActive(instance);
}

// The instances one pushenv collects; reused by every pushenv (collecting runs no game code).
struct Collection {
    QNObjectBase** items;
    int32_t count;
    int32_t capacity;
};
Collection s_collected = {nullptr, 0, 0};

// Room for at least n instances in the collection; false when memory ran out.
bool Reserve(int32_t n)
{
    Collection& c = s_collected;
    if (n <= c.capacity)
        return true;
    int32_t capacity = c.capacity ? c.capacity * 2 : 64;
    if (capacity < n)
        capacity = n;
    void* grown = MemoryManager::Realloc(c.items, sizeof(QNObjectBase*) * size_t(capacity),
                                         "Files/Code/VM_Exec", __LINE__, false);
    if (!grown)
        return false;
    c.items = static_cast<QNObjectBase**>(grown);
    c.capacity = capacity;
    return true;
}

void Collect(QNObjectBase* instance, void*)
{
    if (!instance || !IsActive(instance))
        return;
    Collection& c = s_collected;
    if (c.count == c.capacity && !Reserve(c.count + 1))
        return;
    c.items[c.count++] = instance;
}

// The live instances of an object and its descendants: gathered straight into the collection
// when the world offers it (they are all active), else visited one by one.
void CollectOfObject(int32_t objectIndex)
{
    Collection& c = s_collected;
    if (!g_VMWorld.gatherOfObject) {
        if (g_VMWorld.forEachOfObject)
            g_VMWorld.forEachOfObject(objectIndex, Collect, nullptr);
        return;
    }
    int32_t n = g_VMWorld.gatherOfObject(objectIndex, c.items, c.capacity);
    if (n > c.capacity)
        n = Reserve(n) ? g_VMWorld.gatherOfObject(objectIndex, c.items, c.capacity) : c.capacity;
    c.count = n;
}

// Starts the block over the collected instances i1 ... in: one runs at once; two run in order;
// three or more run from the last collected back to the first, through an array.
uint8_t* StartOverCollected(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    QNObjectBase* const self = VM_Self(ctx);
    QNObjectBase* const other = VM_Other(ctx);
    Collection& c = s_collected;
    const int32_t n = c.count;
    c.count = 0;
    if (n == 0)
        return PushSkipped(word, sp, operand, ctx, self, other);
    if (n <= 2) {
        uint8_t* pushed = PushRecord(sp, self, other, ctx, uint32_t(n + 2));
        if (!pushed)
            return NoRoomForBlock(sp, ctx);
        sp = pushed;
        if (n == 2)
            PushWord(sp, Word(c.items[1]));
        VM_SetSelf(ctx, c.items[0]);
        VM_SetOther(ctx, self);
        return sp;
    }
    auto* array = static_cast<Word*>(
        MemoryManager::Alloc(kWord * size_t(n), "Files/Code/VM_Exec", __LINE__, false));
    if (!array) {
        VM_Error(ctx, "Out of memory for a with-block over %d instances", n);
        return PushSkipped(word, sp, operand, ctx, self, other);
    }
    if (!OpenBlocks_Push(ctx, sp, 5)) {
        MemoryManager::Free(array);
        return NoRoomForBlock(sp, ctx);
    }
    array[0] = 0;
    for (int32_t i = 1; i < n; ++i)
        array[i] = Word(c.items[i - 1]);
    VM_SetWithDepth(ctx, VM_WithDepth(ctx) + 1);
    PushWord(sp, Word(self));
    PushWord(sp, Word(other));
    PushWord(sp, Word(array));
    PushWord(sp, Word(array + n));
    PushWord(sp, kArrayMode);
    VM_SetSelf(ctx, c.items[n - 1]);
    VM_SetOther(ctx, self);
    return sp;
}

// Opens a block over one instance: the record of self and other, then self becomes newSelf and
// other the code's self.
uint8_t* OpenOver(uint8_t* sp, VMExecContext* ctx, QNObjectBase* self, QNObjectBase* other, QNObjectBase* newSelf)
{
    uint8_t* pushed = PushRecord(sp, self, other, ctx);
    if (!pushed)
        return NoRoomForBlock(sp, ctx);
    VM_SetSelf(ctx, newSelf);
    VM_SetOther(ctx, self);
    return pushed;
}

} // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    QNObjectBase* const self = VM_Self(ctx);
    QNObjectBase* const other = VM_Other(ctx);

    if (bc::pushenv_object_form(word)) {
        ScriptValue value;
        Stack_LoadValue(value, sp);
        sp += 16;
        if (ValueKind(value) != VALUE_OBJECT || !value.obj) {
            ReleaseValue(value);
            VM_Error(ctx, "FOo");
            ScriptError_StopRun(ctx);
            return sp;
        }
        // A gone instance is visited as its id would be: the live instance holding it, or none.
        QNObjectBase* over = value.obj->IsGone() ? GoneInstance_Live(value.obj) : value.obj;
        if (over == nullptr || (over != value.obj && !IsActive(over)))
            return PushSkipped(word, sp, operand, ctx, self, other);
        return OpenOver(sp, ctx, self, other, over);
    }

    const int32_t selector = Stack_ReadInt(sp);
    sp += 4;
    switch (selector) {
    case bc::sel::Local:
    case bc::sel::Global:
        VM_Error(ctx, selector == bc::sel::Local ? "Cannot use local in with statement"
                                                 : "Cannot use global in with statement");
        ScriptError_StopRun(ctx);
        return sp;
    case bc::sel::Self:
    case bc::sel::Builtin: return OpenOver(sp, ctx, self, other, self);
    case bc::sel::Other: return OpenOver(sp, ctx, self, other, other);
    case bc::sel::All:
        if (g_VMWorld.forEachInRoom)
            g_VMWorld.forEachInRoom(Collect, nullptr);
        return StartOverCollected(word, sp, operand, ctx);
    default:
        break;
    }
    if (selector >= bc::sel::kInstanceIdBase) {
        QNObjectBase* instance = g_VMWorld.findById ? g_VMWorld.findById(selector) : nullptr;
        if (instance && IsActive(instance))
            return OpenOver(sp, ctx, self, other, instance);
    } else if (selector >= 0 && g_VMWorld.objectName && g_VMWorld.objectName(selector)) {
        CollectOfObject(selector);
        return StartOverCollected(word, sp, operand, ctx);
    }
    // noone, any other negative selector, a missing instance or object: the block is skipped.
    return PushSkipped(word, sp, operand, ctx, self, other);
}

namespace {

uint8_t* NoWithBlock(VMExecContext* ctx)
{
    VM_Error(ctx, "popenv without a with-block at offset %d of %s", VM_CurrentOffset(ctx),
             ctx->unit->name ? ctx->unit->name : "");
    ScriptError_StopRun(ctx);
    return VM_StackTop(ctx);
}

// Every popenv but the common one, which DoPopEnv has already taken: a block over collected
// instances arriving here has none left, or is being left.
__attribute__((noinline)) uint8_t* PopEnvAny(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const bool leave = bc::type_byte(word) == bc::kPopEnvBreakTypeByte;
    if (VM_WithDepth(ctx) <= 0)
        return NoWithBlock(ctx);
    const Word top = WordAt(sp);
    if (top == kArrayMode) {
        MemoryManager::Free(reinterpret_cast<Word*>(WordAt(sp + 2 * kWord)));
        return RestoreRecord(sp + 3 * kWord, ctx);
    }
    if (leave) {
        const uint8_t* end = VM_StackTop(ctx);
        while (sp + kWord <= end && WordAt(sp) != 0)
            sp += kWord;
        if (sp + 3 * kWord > end)
            return NoWithBlock(ctx);
        return RestoreRecord(sp + kWord, ctx);
    }
    sp += kWord;
    if (top) {
        OpenBlocks_TakePending();
        VM_SetSelf(ctx, AsObject(top));
        VM_Branch(word, operand, ctx);
        return sp;
    }
    return RestoreRecord(sp, ctx);
}

} // namespace

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    // The common one: a block over collected instances going on to the next, which calls nothing
    // and saves no register.
    if (VM_WithDepth(ctx) > 0 && bc::type_byte(word) != bc::kPopEnvBreakTypeByte && WordAt(sp) == kArrayMode) {
        auto* cursor = reinterpret_cast<Word*>(WordAt(sp + kWord)) - 1;
        const Word next = *cursor;
        if (next) {
            const Word moved = Word(cursor);
            std::memcpy(sp + kWord, &moved, kWord);
            VM_SetSelf(ctx, AsObject(next));
            VM_Branch(word, operand, ctx);
            return sp;
        }
    }
    return PopEnvAny(word, sp, operand, ctx);
}
