// Fused forms of the two sequences a counting loop is made of, chosen by preparation for the
// first instruction of the sequence:
//   test:      push.l.v / push.g.v / push.v X, push.i N (or push.e N), set.i.v <cmp>, bf L
//   loop:      an increment (push.l.v / push.g.v / push.v X, push.e N (or push.i N), add.i.v /
//              sub.i.v, pop.v.v X) followed by b back to a test of the same variable: the step,
//              the branch and the test in one dispatch (with an empty body the loop's whole turn)
// where X is a local, a global, or a user variable of self or other named by the instruction.
// The test and the loop have a handler per compare kind.
// (An increment that is no loop's is a statement of fused_var.cpp; the packed index of an
// element and the arithmetic of element values are in fused_index.cpp.)
// When the variable holds a real, none of the four instructions can fail, and the fused form
// gives the same result in one dispatch. Otherwise it runs the first instruction as usual and
// the rest follow one by one, so errors keep their texts and offsets. The bytecode is
// unchanged: the disassembler, branches into the middle of a sequence and the debugger's loop
// (which dispatches every instruction through the handler table) see the plain forms.
// Preparation decodes each sequence once into a record beside the handlers (the constant, where
// the run goes on and, for a loop, its bound and how it stores), which the handlers read; the
// compare kind is the handler's own and the variable is read from the instruction's operand.
#include "vm/fused/fused_forms.h"
#include "vm/fused/fused_element_loop.h"

#include "script/object_base.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/handlers.h"
#include "vm/run/interpreter.h"
#include "vm/ops/op_handlers.h"
#include "vm/run/stack.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"

using namespace fused;

namespace {

bool IsGlobalStore(uint32_t pop) { return bc::imm16(pop) == bc::sel::Global; }

// The cell a test or a loop reads when it holds a real, else null. The variable's id comes
// from the instruction's own operand rather than the record, so that finding the cell does not
// wait for the record. The form for a local finds it among the frame's cells, and sets
// *general when the locals are an object instead.
template <bool Local>
__attribute__((always_inline)) inline ScriptValue* CellFor(uint32_t word, const uint8_t* operand, VMExecContext* ctx,
                                                           bool* general)
{
    const int32_t id = bc::var_id(Stack_ReadUInt(operand));
    if constexpr (Local) {
        if (!InFrame(id, ctx)) {
            *general = true;
            return nullptr;
        }
        ScriptValue* cell = FrameCell(id, ctx);
        return cell->kind == VALUE_REAL ? cell : nullptr;
    } else {
        return RealCell(word, id, ctx);
    }
}

// The test and the loop have a form for a local (Local: the first instruction is push.l.v),
// whose path through a frame cell needs no call and no saved registers, and a form for any
// variable. Both are chosen at preparation, one per compare kind.
template <uint32_t Kind, bool Local>
__attribute__((noinline)) uint8_t* FusedTest(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    bool general = false;
    const ScriptValue* cell = CellFor<Local>(word, operand, ctx, &general);
    if (!cell)
        return general ? FusedTest<Kind, false>(word, sp, operand, ctx) : RunFirst(word, sp, operand, ctx);
    if (DifferenceHolds(Kind, cell->real - r.right))
        VM_SetNext(ctx, r.nextPc, r.nextIndex);
    else
        VM_SetNext(ctx, r.jumpPc, r.jumpIndex);
    return sp;
}

// The increment, the back branch and the test of the same variable: the step leaves the
// variable a real, so the test cannot fail either. Adding the negated constant is the
// subtraction exactly.
// With an empty body (Empty, a form for a local only) the turn comes back to this instruction,
// whose offset and index are at hand: the next dispatch need not wait for the record's copy of
// them.
template <uint32_t Kind, bool Local, bool Empty = false>
__attribute__((noinline)) uint8_t* FusedLoop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t offset = int32_t(operand - 4 - ctx->code);
    const int32_t index = ctx->offsetMap[offset >> 2];
    const FusedRecord& r = ctx->buffer->fused[index];
    if (g_VariableNames.objectGlobals)
        return RunFirst(word, sp, operand, ctx);
    bool general = false;
    ScriptValue* cell = CellFor<Local>(word, operand, ctx, &general);
    if (!cell)
        return general ? FusedLoop<Kind, false>(word, sp, operand, ctx) : RunFirst(word, sp, operand, ctx);
    const double value = cell->real + r.right;
    cell->real = value;
    if (!r.globalStore)
        cell->flags &= ~VALUE_FLAG_OWNED;
    if (!DifferenceHolds(Kind, value - double(r.stride)))
        VM_SetNext(ctx, r.jumpPc, r.jumpIndex);
    else if (Empty)
        VM_SetNext(ctx, offset, index);
    else
        VM_SetNext(ctx, r.nextPc, r.nextIndex);
    return sp;
}

// The handlers of the test and the loop by form (0: any variable, 1: a local) and compare kind
// (lt to gt).
constexpr VMHandler kTests[2][7] = {
    {nullptr, FusedTest<bc::cmp::Lt, false>, FusedTest<bc::cmp::Le, false>, FusedTest<bc::cmp::Eq, false>,
     FusedTest<bc::cmp::Ne, false>, FusedTest<bc::cmp::Ge, false>, FusedTest<bc::cmp::Gt, false>},
    {nullptr, FusedTest<bc::cmp::Lt, true>, FusedTest<bc::cmp::Le, true>, FusedTest<bc::cmp::Eq, true>,
     FusedTest<bc::cmp::Ne, true>, FusedTest<bc::cmp::Ge, true>, FusedTest<bc::cmp::Gt, true>}};
constexpr VMHandler kLoops[2][7] = {
    {nullptr, FusedLoop<bc::cmp::Lt, false>, FusedLoop<bc::cmp::Le, false>, FusedLoop<bc::cmp::Eq, false>,
     FusedLoop<bc::cmp::Ne, false>, FusedLoop<bc::cmp::Ge, false>, FusedLoop<bc::cmp::Gt, false>},
    {nullptr, FusedLoop<bc::cmp::Lt, true>, FusedLoop<bc::cmp::Le, true>, FusedLoop<bc::cmp::Eq, true>,
     FusedLoop<bc::cmp::Ne, true>, FusedLoop<bc::cmp::Ge, true>, FusedLoop<bc::cmp::Gt, true>}};

// The loop on a local with an empty body, by compare kind.
constexpr VMHandler kEmptyLoops[7] = {
    nullptr, FusedLoop<bc::cmp::Lt, true, true>, FusedLoop<bc::cmp::Le, true, true>, FusedLoop<bc::cmp::Eq, true, true>,
    FusedLoop<bc::cmp::Ne, true, true>, FusedLoop<bc::cmp::Ge, true, true>, FusedLoop<bc::cmp::Gt, true, true>};

// Whether h is one of the handlers of table.
bool IsOneOf(VMHandler h, const VMHandler (&table)[2][7])
{
    for (const auto& forms : table)
        for (VMHandler f : forms)
            if (f && f == h)
                return true;
    return false;
}

bool IsEmptyLoop(VMHandler h)
{
    for (VMHandler f : kEmptyLoops)
        if (f && f == h)
            return true;
    return false;
}

// The offset of the operator of a sequence starting at offset whose second instruction is an
// integer push and whose operator, typed int on a variable and without an operand, has another
// instruction after it (a loop test's and an increment's shape); -1 when there is none.
int32_t IntOperatorAt(const uint8_t* code, int32_t offset, int32_t length)
{
    int32_t o = offset + 8;
    if (length - o < 4)
        return -1;
    const uint32_t push = bc::word_at(code + o);
    if (!IsIntPush(push))
        return -1;
    o += int32_t(bc::instruction_size(push));
    if (length - o < 8)
        return -1;
    const uint32_t op = bc::word_at(code + o);
    const bool typedInts = !bc::has_operand(op) && bc::t1(op) == bc::type::Int &&
                           bc::t2(op) == bc::type::Variable;
    return typedInts ? o : -1;
}

// The compare kind of a loop test starting at offset (first instruction, integer push,
// set.i.v of a typed relation, bf), or 0.
int32_t TestKindAt(const uint8_t* code, int32_t offset, int32_t length)
{
    const int32_t o = IntOperatorAt(code, offset, length);
    if (o < 0)
        return 0;
    const uint32_t op = bc::word_at(code + o);
    const uint32_t last = bc::word_at(code + o + 4);
    if (bc::slot(op) == bc::slot_id::Set && bc::mode(op) >= bc::cmp::Lt && bc::mode(op) <= bc::cmp::Gt &&
        bc::opcode(last) == bc::op::Bf && !bc::has_operand(last))
        return int32_t(bc::mode(op));
    return 0;
}

// The offset just past the loop test starting at offset (where its body starts).
int32_t TestEnd(const uint8_t* code, int32_t offset)
{
    return offset + 8 + int32_t(bc::instruction_size(bc::word_at(code + offset + 8))) + 4 + 4;
}

// Whether an increment starts at offset (first instruction, integer push, add.i.v or sub.i.v,
// pop.v.v of the first instruction's scope without an index).
bool IsStepAt(const uint8_t* code, int32_t offset, int32_t length)
{
    const int32_t o = IntOperatorAt(code, offset, length);
    if (o < 0)
        return false;
    const uint32_t op = bc::word_at(code + o);
    const uint32_t last = bc::word_at(code + o + 4);
    if (bc::mode(op) != 0 || (bc::slot(op) != bc::slot_id::Add && bc::slot(op) != bc::slot_id::Sub))
        return false;
    if (length - (o + 4) < 8 || bc::slot(last) != bc::slot_id::Pop || !bc::has_operand(last) ||
        bc::t1(last) != bc::type::Variable || bc::t2(last) != bc::type::Variable ||
        bc::imm16(last) != SelectorOfFirst(bc::word_at(code + offset)))
        return false;
    const uint32_t to = Stack_ReadUInt(code + o + 8);
    return !bc::var_has_index(to) && bc::var_selector_is_imm(to) && !bc::var_selector_is_instance(to);
}

// The offset just past the increment starting at offset.
int32_t StepEnd(const uint8_t* code, int32_t offset)
{
    return offset + 8 + int32_t(bc::instruction_size(bc::word_at(code + offset + 8))) + 4 + 8;
}

// Where the branch right after the increment at offset leads.
int64_t BranchTargetAfter(const uint8_t* code, int32_t offset)
{
    const int32_t end = StepEnd(code, offset);
    return int64_t(end) + int64_t(bc::branch_offset(bc::word_at(code + end))) * 4;
}

// For an increment at offset that stores the variable it read: the offset of the loop test of
// that same variable which a b right after the increment leads to, or -1.
int32_t LoopTestAfter(const uint8_t* code, int32_t offset, int32_t length)
{
    const int32_t end = StepEnd(code, offset);
    if (bc::var_id(Stack_ReadUInt(code + end - 4)) != bc::var_id(Stack_ReadUInt(code + offset + 4)))
        return -1;
    if (length - end < 4)
        return -1;
    if (bc::opcode(bc::word_at(code + end)) != bc::op::B)
        return -1;
    const int64_t target = BranchTargetAfter(code, offset);
    if (target < 0 || target > length - 8 || (target & 3) != 0)
        return -1;
    // The same push word and variable reference: the same variable.
    if (std::memcmp(code + target, code + offset, 8) != 0 || !TestKindAt(code, int32_t(target), length))
        return -1;
    return int32_t(target);
}

// Fills r with a test's constant, body start and exit (its handler knows the compare kind).
void PrepareTest(const uint8_t* code, int32_t offset, const int32_t* offsetMap, FusedRecord* r)
{
    const uint8_t* push = code + offset + 8;
    const uint32_t pushWord = bc::word_at(push);
    const uint8_t* op = push + bc::instruction_size(pushWord);
    const uint8_t* branch = op + 4;
    const int32_t branchOffset = int32_t(branch - code);
    r->right = PushedInt(pushWord, push);
    r->jumpPc = branchOffset + bc::branch_offset(bc::word_at(branch)) * 4;
    r->jumpIndex = offsetMap[r->jumpPc >> 2];
    r->nextPc = branchOffset + 4;
}

} // namespace

VMHandler Fused_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    if (!IsFirstOfSequence(code + offset))
        return nullptr;
    const bool local = bc::slot(bc::word_at(code + offset)) == bc::slot_id::PushLocal;
    if (const int32_t kind = TestKindAt(code, offset, length))
        return kTests[local][kind];
    // An increment that no loop test follows is a statement of its own (fused_var.cpp).
    if (!IsStepAt(code, offset, length))
        return nullptr;
    const int32_t test = LoopTestAfter(code, offset, length);
    if (test < 0)
        return nullptr;
    const int32_t kind = TestKindAt(code, test, length);
    return local && TestEnd(code, test) == offset ? kEmptyLoops[kind] : kLoops[local][kind];
}

bool Fused_Prepare(const uint8_t* code, int32_t offset, const int32_t* offsetMap, VMHandler handler,
                   FusedRecord* r)
{
    const bool isTest = IsOneOf(handler, kTests), isLoop = IsOneOf(handler, kLoops) || IsEmptyLoop(handler);
    if (!isTest && !isLoop)
        return false;
    const uint8_t* at = code + offset;
    if (isTest) {
        PrepareTest(code, offset, offsetMap, r);
    } else {
        // The test's fields, with its constant as the bound and the step signed; the counter for
        // an element loop's preparation (the handlers read it from their own operand).
        r->firstId = bc::var_id(Stack_ReadUInt(at + 4));
        const uint8_t* push = at + 8;
        const uint32_t pushWord = bc::word_at(push);
        const uint8_t* op = push + bc::instruction_size(pushWord);
        const int32_t step = PushedInt(pushWord, push);
        r->globalStore = IsGlobalStore(bc::word_at(op + 4));
        const int32_t test = int32_t(BranchTargetAfter(code, offset));
        PrepareTest(code, test, offsetMap, r);
        r->stride = PushedInt(bc::word_at(code + test + 8), code + test + 8);
        r->right = bc::slot(bc::word_at(op)) == bc::slot_id::Add ? double(step) : -double(step);
    }
    r->nextIndex = offsetMap[r->nextPc >> 2];
    return true;
}

bool Fused_LoopOf(const uint8_t* code, int32_t offset, int32_t length, int32_t* bodyStart, int32_t* kind)
{
    if (!IsFirstOfSequence(code + offset) || bc::slot(bc::word_at(code + offset)) != bc::slot_id::PushLocal ||
        !IsStepAt(code, offset, length))
        return false;
    const int32_t test = LoopTestAfter(code, offset, length);
    if (test < 0)
        return false;
    *kind = TestKindAt(code, test, length);
    *bodyStart = TestEnd(code, test);
    return true;
}

void Fused_PrepareLoop(const uint8_t* code, int32_t offset, const int32_t* offsetMap, FusedRecord* r)
{
    Fused_Prepare(code, offset, offsetMap, kLoops[1][bc::cmp::Lt], r);
}
