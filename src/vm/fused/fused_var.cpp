// Fused form of the commonest statement, a variable changed by a constant and stored back
// (n += 1, n = n - 2, timer += 0.5, score *= 2), chosen by preparation for its first
// instruction:
//   push X, push C, [conv C.v], add / sub / mul (right side C's type or, after the conversion,
//   a variable), pop.v.v X
// where X is a local (push.l.v), a global (push.g.v) or a user variable of self, other or the
// global object named by the instruction, and C an int32 (push.i, push.e) or a double (push.d).
// When X holds a real none of the instructions can fail: the fused form computes the operator
// as the typed one does (the real, C as a double, in that order) and writes the result straight
// into X's cell, keeping the flags the pushed copy, the operator and the store would leave (the
// owned flag dropped; a global keeps its own). Anything else (an unset variable, a string, an
// int64, an array, a cell not made yet) runs the first instruction as usual and the rest follow
// one by one, so errors keep their texts and offsets. The bytecode is unchanged: branches into
// the middle of the statement and the debugger's loop see the plain instructions.
// Each operator has a form for a local, whose frame cell needs no call (it falls back to the
// third when the locals are an object), one for self, whose slot or own cell is found inline
// (else the third form looks further), and one for any variable.
#include "vm/fused/fused_forms.h"

#include "vm/run/interpreter.h"
#include "script/variable_names.h"

using namespace fused;

namespace {

enum Scope { LOCAL, SELF, ANY };

template <uint32_t Op, int Where>
__attribute__((noinline)) uint8_t* FusedVarStatement(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                     VMExecContext* ctx)
{
    // The id from the instruction itself: finding the cell need not wait for the record.
    const int32_t id = bc::var_id(Stack_ReadUInt(operand));
    ScriptValue* cell;
    if constexpr (Where == LOCAL) {
        if (!InFrame(id, ctx) || g_VariableNames.objectGlobals)
            return FusedVarStatement<Op, ANY>(word, sp, operand, ctx);
        cell = FrameCell(id, ctx);
        if (cell->kind != VALUE_REAL)
            return RunFirst(word, sp, operand, ctx);
    } else if constexpr (Where == SELF) {
        // A cell in self's dense slots or among its own cells; the property table is the
        // general form's.
        QNObjectBase* self = VM_Self(ctx);
        if (!self || self->slotCount == 0 || id < kUserBase || g_VariableNames.objectGlobals)
            return FusedVarStatement<Op, ANY>(word, sp, operand, ctx);
        const uint32_t slot = uint32_t(id - kUserBase);
        cell = self->slots && slot < self->slotCount ? self->slots + slot : self->OwnCellOf(int32_t(slot));
        if (!cell)
            return FusedVarStatement<Op, ANY>(word, sp, operand, ctx);
        if (cell->kind != VALUE_REAL)
            return RunFirst(word, sp, operand, ctx);
    } else {
        cell = g_VariableNames.objectGlobals ? nullptr : RealCell(word, id, ctx);
        if (!cell)
            return RunFirst(word, sp, operand, ctx);
    }
    const FusedRecord& r = RecordOf(operand, ctx);
    cell->real = Apply<Op>(cell->real, r.right);
    if (Where != ANY || !r.globalStore)
        cell->flags &= ~VALUE_FLAG_OWNED;
    // (The short push and pop also clear the instance-not-found and index-error marks; every
    // report that reads them clears them first, so a statement that cannot fail leaves them.)
    VM_SetNext(ctx, r.nextPc, r.nextIndex);
    return sp;
}

// The handlers by form (local, self, any) and operator (add, sub, mul).
template <int Where>
constexpr VMHandler kByOp[3] = {FusedVarStatement<bc::slot_id::Add, Where>,
                                FusedVarStatement<bc::slot_id::Sub, Where>,
                                FusedVarStatement<bc::slot_id::Mul, Where>};
constexpr const VMHandler* kForms[3] = {kByOp<LOCAL>, kByOp<SELF>, kByOp<ANY>};

bool IsStatementHandler(VMHandler h)
{
    for (const VMHandler* forms : kForms)
        for (int op = 0; op < 3; ++op)
            if (forms[op] == h)
                return true;
    return false;
}

// The operator's place in kByOp, or -1.
int OpIndex(uint32_t slot)
{
    switch (slot) {
    case bc::slot_id::Add: return 0;
    case bc::slot_id::Sub: return 1;
    case bc::slot_id::Mul: return 2;
    default: return -1;
    }
}

// A word with no operand and an immediate of 0 (no mode, no conversion flags).
bool IsPlainWord(uint32_t w, uint32_t slot)
{
    return bc::slot(w) == slot && !bc::has_operand(w) && (w & 0xFFFFu) == 0;
}

// The statement starting at offset: its operator's place in kByOp, the constant and the offset
// of its store; false when there is none.
struct Statement {
    int op;
    double constant;
    int32_t store;
};

bool StatementAt(const uint8_t* code, int32_t offset, int32_t length, Statement* s)
{
    if (!IsFirstOfSequence(code + offset))
        return false;
    const uint32_t first = bc::word_at(code + offset);
    int32_t o = offset + 8;
    if (length - o < 4)
        return false;
    const uint32_t push = bc::word_at(code + o);
    uint32_t type;
    const int form = ConstantForm(code + o, &type);
    if (form < 0 || length - o < int32_t(bc::instruction_size(push)))
        return false;
    s->constant = ConstantOf(code + o, form);
    o += int32_t(bc::instruction_size(push));
    if (length - o < 4)
        return false;
    uint32_t w = bc::word_at(code + o);
    if (IsPlainWord(w, bc::slot_id::Conv) && bc::t1(w) == type && bc::t2(w) == bc::type::Variable) {
        type = bc::type::Variable;
        o += 4;
        if (length - o < 4)
            return false;
        w = bc::word_at(code + o);
    }
    s->op = OpIndex(bc::slot(w));
    if (s->op < 0 || !IsPlainWord(w, bc::slot(w)) || bc::t1(w) != type || bc::t2(w) != bc::type::Variable)
        return false;
    o += 4;
    if (length - o < 8)
        return false;
    const uint32_t pop = bc::word_at(code + o), to = Stack_ReadUInt(code + o + 4);
    if (bc::slot(pop) != bc::slot_id::Pop || !bc::has_operand(pop) || bc::t1(pop) != bc::type::Variable ||
        bc::t2(pop) != bc::type::Variable || bc::imm16(pop) != SelectorOfFirst(first))
        return false;
    if (bc::var_has_index(to) || !bc::var_selector_is_imm(to) || bc::var_selector_is_instance(to) ||
        bc::var_id(to) != bc::var_id(Stack_ReadUInt(code + offset + 4)))
        return false;
    s->store = o;
    return true;
}

} // namespace

VMHandler VarFused_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    Statement s;
    if (!StatementAt(code, offset, length, &s))
        return nullptr;
    const uint32_t first = bc::word_at(code + offset);
    int where = ANY;
    if (bc::slot(first) == bc::slot_id::PushLocal)
        where = LOCAL;
    else if (bc::slot(first) == bc::slot_id::Push && bc::imm16(first) == bc::sel::Self)
        where = SELF;
    return kForms[where][s.op];
}

bool VarFused_Prepare(const uint8_t* code, int32_t offset, int32_t length, const int32_t* offsetMap,
                      VMHandler handler, FusedRecord* r)
{
    Statement s;
    if (!IsStatementHandler(handler) || !StatementAt(code, offset, length, &s))
        return false;
    r->right = s.constant;
    r->globalStore = bc::imm16(bc::word_at(code + s.store)) == bc::sel::Global;
    r->nextPc = s.store + 8;
    r->nextIndex = offsetMap[r->nextPc >> 2];
    return true;
}
