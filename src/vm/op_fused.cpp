// Fused forms of the two sequences a counting loop is made of, chosen by preparation for the
// first instruction of the sequence:
//   test:      push.l.v / push.g.v / push.v X, push.i N (or push.e N), set.i.v <cmp>, bf L
//   increment: push.l.v / push.g.v / push.v X, push.e N (or push.i N), add.i.v / sub.i.v,
//              pop.v.v X
// where X is a local, a global, or a user variable of self or other named by the instruction.
// (The packed index of an element and the arithmetic of element values are in
// op_fused_index.cpp.)
// When the variable holds a real, none of the four instructions can fail, and the fused form
// gives the same result in one dispatch. Otherwise it runs the first instruction as usual and
// the rest follow one by one, so errors keep their texts and offsets. The bytecode is
// unchanged: the disassembler, branches into the middle of a sequence and the debugger's loop
// (which dispatches every instruction through the handler table) see the plain forms.
// Preparation decodes each sequence once into a record beside the handlers (the constant, the
// compare kind, where the run goes on and the variables named), which the handlers read.
#include "vm/fused_forms.h"

#include "script/object_base.h"
#include "vm/bytecode.h"
#include "vm/code.h"
#include "vm/handlers.h"
#include "vm/interpreter.h"
#include "vm/ops_handlers.h"
#include "vm/stack.h"
#include "vm/variable_names.h"
#include "vm/variables.h"

using namespace fused;

namespace {

// The selector a sequence's store must name for the variable its first instruction read.
int32_t SelectorOfFirst(uint32_t w)
{
    switch (bc::slot(w)) {
    case bc::slot_id::PushLocal: return bc::sel::Local;
    case bc::slot_id::PushGlobal: return bc::sel::Global;
    default: return bc::imm16(w);
    }
}

bool IsGlobalStore(uint32_t pop) { return bc::imm16(pop) == bc::sel::Global; }

uint8_t* FusedTest(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    const ScriptValue* cell = RealCell(word, r.firstId, ctx);
    if (!cell)
        return RunFirst(word, sp, operand, ctx);
    if (DifferenceHolds(uint32_t(r.kind), cell->real - r.right))
        GoTo(ctx, r.nextPc, r.nextIndex);
    else
        GoTo(ctx, r.jumpPc, r.jumpIndex);
    return sp;
}

uint8_t* FusedStep(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    // The store must go to the variable just read (ids are linked when the game loads).
    ScriptValue* cell = r.sameVariable && !g_VariableNames.objectGlobals ? RealCell(word, r.firstId, ctx) : nullptr;
    if (!cell)
        return RunFirst(word, sp, operand, ctx);
    cell->real = r.kind ? cell->real + r.right : cell->real - r.right;
    // The pushed copy drops the owned flag and the operator keeps the left side's other flags;
    // a store into a global that was set keeps the global's own flags.
    if (!r.globalStore)
        cell->flags &= ~VALUE_FLAG_OWNED;
    GoTo(ctx, r.nextPc, r.nextIndex);
    return sp;
}

} // namespace

VMHandler Fused_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    const uint8_t* at = code + offset;
    const uint32_t first = WordAt(at);
    if (!IsFirstOfSequence(at))
        return nullptr;
    // Four instructions of 8 + 4 or 8 + 4 + 4 + 4 or 8 bytes must lie inside the code.
    int32_t o = offset + 8;
    if (length - o < 4)
        return nullptr;
    const uint32_t push = WordAt(code + o);
    if (!IsIntPush(push))
        return nullptr;
    o += int32_t(bc::instruction_size(push));
    if (length - o < 8)
        return nullptr;
    const uint32_t op = WordAt(code + o);
    const uint32_t last = WordAt(code + o + 4);
    const bool typedInts = !bc::has_operand(op) && bc::t1(op) == bc::type::Int &&
                           bc::t2(op) == bc::type::Variable;
    if (typedInts && bc::slot(op) == bc::slot_id::Set && bc::mode(op) >= bc::cmp::Lt &&
        bc::mode(op) <= bc::cmp::Gt && bc::opcode(last) == bc::op::Bf && !bc::has_operand(last))
        return FusedTest;
    if (!typedInts || bc::mode(op) != 0 ||
        (bc::slot(op) != bc::slot_id::Add && bc::slot(op) != bc::slot_id::Sub))
        return nullptr;
    // pop.v.v of the same variable, without an index.
    if (length - (o + 4) < 8 || bc::slot(last) != bc::slot_id::Pop || !bc::has_operand(last) ||
        bc::t1(last) != bc::type::Variable || bc::t2(last) != bc::type::Variable ||
        bc::imm16(last) != SelectorOfFirst(first))
        return nullptr;
    const uint32_t to = Stack_ReadUInt(code + o + 8);
    if (bc::var_has_index(to) || !bc::var_selector_is_imm(to) || bc::var_selector_is_instance(to))
        return nullptr;
    return FusedStep;
}

bool Fused_Prepare(const uint8_t* code, int32_t offset, const int32_t* offsetMap, VMHandler handler,
                   FusedRecord* r)
{
    if (handler != FusedTest && handler != FusedStep)
        return false;
    const uint8_t* at = code + offset;
    r->firstId = bc::var_id(Stack_ReadUInt(at + 4));
    int32_t next;
    const uint8_t* push = at + 8;
    const uint32_t pushWord = WordAt(push);
    const uint8_t* op = push + bc::instruction_size(pushWord);
    r->right = PushedInt(pushWord, push);
    if (handler == FusedTest) {
        const uint8_t* branch = op + 4;
        const int32_t branchOffset = int32_t(branch - code);
        r->kind = int32_t(bc::mode(WordAt(op)));
        r->jumpPc = branchOffset + bc::branch_offset(WordAt(branch)) * 4;
        r->jumpIndex = offsetMap[r->jumpPc >> 2];
        next = branchOffset + 4;
    } else {
        r->kind = bc::slot(WordAt(op)) == bc::slot_id::Add ? 1 : 0;
        r->sameVariable = r->firstId == bc::var_id(Stack_ReadUInt(op + 8));
        r->globalStore = IsGlobalStore(WordAt(op + 4));
        next = int32_t(op + 4 + 8 - code);
    }
    r->nextPc = next;
    r->nextIndex = offsetMap[next >> 2];
    return true;
}
