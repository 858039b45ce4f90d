// What the fused handlers share: reading the instructions of a sequence at preparation, the
// record preparation decoded for a fused instruction, the cell of a variable that holds a real,
// and running a sequence's first instruction alone when a fused form does not apply.
#pragma once

#include <cstdint>
#include <cstring>

#include "script/object_base.h"
#include "vm/bytecode.h"
#include "vm/code.h"
#include "vm/handlers.h"
#include "vm/stack.h"
#include "vm/variables.h"

namespace fused {

constexpr int32_t kUserBase = 100000;

inline uint32_t WordAt(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The arithmetic of a fused form on two reals, by the operator's slot (add, sub or mul).
template <uint32_t Op>
inline double Apply(double l, double r)
{
    if constexpr (Op == bc::slot_id::Add)
        return l + r;
    else if constexpr (Op == bc::slot_id::Sub)
        return l - r;
    else
        return l * r;
}

// The int32 an integer push puts on the stack: its operand, or its immediate.
inline int32_t PushedInt(uint32_t w, const uint8_t* at)
{
    if (bc::slot(w) == bc::slot_id::Push && bc::t1(w) == bc::type::Int)
        return Stack_ReadInt(at + 4);
    return bc::imm16(w);
}

// push.i with an int32 operand, push.e or the push.i immediate form: pushes a 4-byte int.
inline bool IsIntPush(uint32_t w)
{
    if (bc::slot(w) == bc::slot_id::PushI)
        return !bc::has_operand(w);
    if (bc::slot(w) != bc::slot_id::Push)
        return false;
    if (bc::t1(w) == bc::type::Int)
        return bc::has_operand(w);
    return bc::t1(w) == bc::type::Empty;
}

// The first instruction of a sequence: push.l.v, push.g.v, or push.v of a self, other or
// global user variable named by the instruction, without an index.
bool IsFirstOfSequence(const uint8_t* at);

// The selector a sequence's store must name for the variable its first instruction read.
inline int32_t SelectorOfFirst(uint32_t w)
{
    switch (bc::slot(w)) {
    case bc::slot_id::PushLocal: return bc::sel::Local;
    case bc::slot_id::PushGlobal: return bc::sel::Global;
    default: return bc::imm16(w);
    }
}

inline void GoTo(VMExecContext* ctx, int32_t pc, int32_t index)
{
    ctx->pc = pc;
    ctx->nextIndex = index;
}

// Runs the instruction at pc (its handler index given) in this dispatch, leaving the context as
// the dispatch loop would have before and after it: pc past it, the index after it. Only for an
// instruction whose handler runs no further instruction itself, so that nesting stays bounded.
inline uint8_t* RunAt(VMExecContext* ctx, uint8_t* sp, int32_t pc, int32_t index)
{
    const uint8_t* at = ctx->code + pc;
    ctx->pc = ctx->offsets[index + 1];
    ctx->nextIndex = index + 1;
    return ctx->handlers[index](WordAt(at), sp, at + 4, ctx);
}

// The record preparation decoded for the fused instruction whose operand this is.
inline const FusedRecord& RecordOf(const uint8_t* operand, const VMExecContext* ctx)
{
    return ctx->buffer->fused[ctx->offsetMap[(operand - 4 - ctx->code) >> 2]];
}

// The cell of the variable a sequence's instruction reads when it holds a real (the whole kind
// word, as the operators' plain-number path tests it); null otherwise. A variable of an object
// is found without making a cell.
ScriptValue* ObjectRealCell(uint32_t word, int32_t id, VMExecContext* ctx);

// The same, with a local held in its frame's cells found inline: the forms on a local take no
// call.
__attribute__((always_inline)) inline ScriptValue* RealCell(uint32_t word, int32_t id, VMExecContext* ctx)
{
    if (bc::slot(word) == bc::slot_id::PushLocal) {
        const uint32_t slot = uint32_t(id - kUserBase);
        if (slot < uint32_t(ctx->localCount)) {
            ScriptValue* cell = ctx->localSlots + slot;
            return cell->kind == VALUE_REAL ? cell : nullptr;
        }
    }
    return ObjectRealCell(word, id, ctx);
}

// The first instruction of a sequence on its own, for values the fused forms leave to the plain
// ones (kept out of line so that the fused paths need no saved registers).
uint8_t* RunFirst(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);

} // namespace fused
