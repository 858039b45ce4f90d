// What the fused handlers share: reading the instructions of a sequence at preparation, the
// record preparation decoded for a fused instruction, the arithmetic of two reals, the cell of a
// variable that holds a real, a fused return, and running a sequence's first instruction alone
// when a fused form does not apply.
#pragma once

#include <cstdint>
#include <cstring>

#include "script/object_base.h"
#include "vm/code/bytecode.h"
#include "vm/calls/call_frame.h"
#include "vm/code/code.h"
#include "vm/run/handlers.h"
#include "vm/run/stack.h"
#include "vm/variables/variables.h"

namespace fused {

constexpr int32_t kUserBase = 100000;

// The arithmetic of a fused form on two reals, by the operator's slot (add, sub or mul), as the
// typed operators compute it: chosen by the handler's template, or read from a record.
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

inline double Apply(uint32_t op, double l, double r)
{
    switch (op) {
    case bc::slot_id::Add: return Apply<bc::slot_id::Add>(l, r);
    case bc::slot_id::Sub: return Apply<bc::slot_id::Sub>(l, r);
    default: return Apply<bc::slot_id::Mul>(l, r);
    }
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

// The constant push that is the second instruction of a sequence, in one of three forms: push.i
// with its int32 operand (0), push.e or the push.i immediate form (1), push.d (2); -1 when it is
// none of them. *type: the entry type it makes.
inline int ConstantForm(const uint8_t* at, uint32_t* type)
{
    const uint32_t w = bc::word_at(at);
    *type = bc::type::Int;
    if (IsIntPush(w))
        return bc::slot(w) == bc::slot_id::Push && bc::t1(w) == bc::type::Int ? 0 : 1;
    *type = bc::type::Double;
    return bc::slot(w) == bc::slot_id::Push && bc::t1(w) == bc::type::Double && bc::has_operand(w) ? 2 : -1;
}

// A constant push's bytes and the number it pushes, by its form: a handler that knows the form
// from its template reads them straight from the code, where the run goes on from too.
template <int Form>
constexpr int32_t kPushSize = Form == 0 ? 8 : Form == 1 ? 4 : 12;

template <int Form>
inline double Constant(const uint8_t* push)
{
    if constexpr (Form == 0)
        return Stack_ReadInt(push + 4);
    else if constexpr (Form == 1)
        return bc::imm16(bc::word_at(push));
    else
        return Stack_ReadDouble(push + 4);
}

inline double ConstantOf(const uint8_t* push, int form)
{
    switch (form) {
    case 0: return Constant<0>(push);
    case 1: return Constant<1>(push);
    default: return Constant<2>(push);
    }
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

// Runs the instruction at pc (its handler index given) in this dispatch, leaving the context as
// the dispatch loop would have before and after it: pc past it, the index after it. Only for an
// instruction whose handler runs no further instruction itself, so that nesting stays bounded.
inline uint8_t* RunAt(VMExecContext* ctx, uint8_t* sp, int32_t pc, int32_t index)
{
    const uint8_t* at = ctx->code + pc;
    VM_SetNext(ctx, ctx->offsets[index + 1], index + 1);
    return ctx->handlers[index](bc::word_at(at), sp, at + 4, ctx);
}

// The record preparation decoded for the fused instruction whose operand this is.
inline const FusedRecord& RecordOf(const uint8_t* operand, const VMExecContext* ctx)
{
    return ctx->buffer->fused[ctx->offsetMap[(operand - 4 - ctx->code) >> 2]];
}

// Whether the local an id names is one of the frame's cells (not so when the locals are an
// object), and that cell.
inline bool InFrame(int32_t id, const VMExecContext* ctx)
{
    return uint32_t(id - kUserBase) < uint32_t(VM_LocalCount(ctx));
}

inline ScriptValue* FrameCell(int32_t id, const VMExecContext* ctx)
{
    return VM_LocalSlots(ctx) + uint32_t(id - kUserBase);
}

// The return of a fused form in a script call, with a real of these words: the caller's form
// after the call runs in this dispatch when the frame says it may.
// The common return runs inline; any other goes out of line (LeaveWithAny).
uint8_t* LeaveWithAny(VMExecContext* ctx, uint64_t lo, uint32_t flags);

inline uint8_t* LeaveWith(VMExecContext* ctx, uint64_t lo, uint32_t flags)
{
    const bool chain = VM_ReturnChains(ctx->frame);
    uint8_t* const end = VM_PlainCallEnd(ctx);
    if (__builtin_expect(!end, 0))
        return LeaveWithAny(ctx, lo, flags);
    // The result first: it then needs no register while the caller comes back.
    uint8_t* caller = end - 16;
    Stack_PutWords(caller, lo, flags, VALUE_REAL);
    VM_LeavePlain(ctx, end);
    return chain ? RunAt(ctx, caller, ctx->pc, ctx->nextIndex) : caller;
}

// The cell of the variable a sequence's instruction reads when it holds a real (the whole kind
// word, as the operators' plain-number path tests it); null otherwise. A variable of an object
// is found without making a cell.
ScriptValue* ObjectRealCell(uint32_t word, int32_t id, VMExecContext* ctx);

// The same, with a local held in its frame's cells found inline: the forms on a local take no
// call.
__attribute__((always_inline)) inline ScriptValue* RealCell(uint32_t word, int32_t id, VMExecContext* ctx)
{
    if (bc::slot(word) == bc::slot_id::PushLocal && InFrame(id, ctx)) {
        ScriptValue* cell = FrameCell(id, ctx);
        return cell->kind == VALUE_REAL ? cell : nullptr;
    }
    return ObjectRealCell(word, id, ctx);
}

// The first instruction of a sequence on its own, for values the fused forms leave to the plain
// ones (kept out of line so that the fused paths need no saved registers).
uint8_t* RunFirst(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);

} // namespace fused
