// Fused forms of the two sequences a counting loop is made of, chosen by preparation for the
// first instruction of the sequence:
//   test:      push.l.v / push.g.v / push.v X, push.i N (or push.e N), set.i.v <cmp>, bf L
//   increment: push.l.v / push.g.v / push.v X, push.e N (or push.i N), add.i.v / sub.i.v,
//              pop.v.v X
//   index:     push X, conv.v.i, push.i N, mul.i.i, push Y, conv.v.i, add.i.i
// where X (and Y) is a local, a global, or a user variable of self or other named by the
// instruction.
// When the variable holds a real, none of the four instructions can fail, and the fused form
// gives the same result in one dispatch. Otherwise it runs the first instruction as usual and
// the rest follow one by one, so errors keep their texts and offsets. The bytecode is
// unchanged: the disassembler, branches into the middle of a sequence and the debugger's loop
// (which dispatches every instruction through the handler table) see the plain forms.
// Preparation decodes each sequence once into a record beside the handlers (the constant, the
// compare kind, where the run goes on and the variables named), which the handlers read.
#include <cstring>

#include "script/object_base.h"
#include "vm/arg_getters.h"
#include "vm/bytecode.h"
#include "vm/code.h"
#include "vm/handlers.h"
#include "vm/interpreter.h"
#include "vm/ops_handlers.h"
#include "vm/stack.h"
#include "vm/variable_names.h"
#include "vm/variables.h"

namespace {

constexpr int32_t kUserBase = 100000;

inline uint32_t WordAt(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The int32 an integer push puts on the stack: its operand, or its immediate.
inline int32_t PushedInt(uint32_t w, const uint8_t* at)
{
    if (bc::slot(w) == bc::slot_id::Push && bc::t1(w) == bc::type::Int)
        return Stack_ReadInt(at + 4);
    return bc::imm16(w);
}

// push.i with an int32 operand, push.e or the push.i immediate form: pushes a 4-byte int.
bool IsIntPush(uint32_t w)
{
    if (bc::slot(w) == bc::slot_id::PushI)
        return !bc::has_operand(w);
    if (bc::slot(w) != bc::slot_id::Push)
        return false;
    if (bc::t1(w) == bc::type::Int)
        return bc::has_operand(w);
    return bc::t1(w) == bc::type::Empty;
}

bool IsVariablePush(uint32_t w, uint32_t slot)
{
    return bc::slot(w) == slot && bc::has_operand(w) && bc::t1(w) == bc::type::Variable;
}

// The first instruction of a sequence: push.l.v, push.g.v, or push.v of a self, other or
// global user variable named by the instruction, without an index.
bool IsFirstOfSequence(const uint8_t* at)
{
    const uint32_t w = WordAt(at);
    if (IsVariablePush(w, bc::slot_id::PushLocal) || IsVariablePush(w, bc::slot_id::PushGlobal))
        return true;
    return bc::slot(w) == bc::slot_id::Push && VarShort_Applies(w, at + 4) &&
           bc::imm16(w) != bc::sel::Local && !bc::var_has_index(Stack_ReadUInt(at + 4));
}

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

inline void GoTo(VMExecContext* ctx, int32_t pc, int32_t index)
{
    ctx->pc = pc;
    ctx->nextIndex = index;
}

// The record preparation decoded for the fused instruction whose operand this is.
inline const FusedRecord& RecordOf(const uint8_t* operand, const VMExecContext* ctx)
{
    return ctx->buffer->fused[ctx->offsetMap[(operand - 4 - ctx->code) >> 2]];
}

// The object whose variable the sequence's first instruction reads.
inline QNObjectBase* ObjectOf(uint32_t word, VMExecContext* ctx)
{
    switch (bc::slot(word)) {
    case bc::slot_id::PushLocal: return ctx->locals;
    case bc::slot_id::PushGlobal: return g_VariableNames.globalObject;
    default:
        switch (bc::imm16(word)) {
        case bc::sel::Self: return ctx->self;
        case bc::sel::Other: return ctx->other;
        default: return g_VariableNames.globalObject;
        }
    }
}

// The cell of the variable a sequence's first instruction reads when it holds a real (the
// whole kind word, as the operators' plain-number path tests it); null otherwise. A variable of
// an object is found without making a cell.
__attribute__((noinline)) ScriptValue* ObjectRealCell(uint32_t word, int32_t id, VMExecContext* ctx)
{
    QNObjectBase* o = ObjectOf(word, ctx);
    if (id < kUserBase || !o || o->slotCount == 0)
        return nullptr;
    ScriptValue* cell = Variable_FoundCell(o, id - kUserBase);
    return cell && cell->kind == VALUE_REAL ? cell : nullptr;
}

// The same, with a local held in its frame's cells found inline: the loop forms on a local
// take no call.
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

// The first instruction on its own, for values the fused forms leave to the plain ones (kept
// out of line so that the fused paths need no saved registers).
__attribute__((noinline)) uint8_t* RunFirst(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    switch (bc::slot(word)) {
    case bc::slot_id::PushLocal: return DoPushLocal(word, sp, operand, ctx);
    case bc::slot_id::PushGlobal: return DoPushGlobal(word, sp, operand, ctx);
    default: return DoPushVarShort(word, sp, operand, ctx);
    }
}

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

// push X, conv.v.i, push.i N, mul.i.i, push Y, conv.v.i, add.i.i: the packed index of an
// element a[X, Y] (N the row stride) as one int32, when X and Y hold reals. The conversions
// truncate and the int32 operations wrap, as the plain instructions do.
uint8_t* FusedIndex(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    const ScriptValue* row = RealCell(word, r.firstId, ctx);
    if (!row)
        return RunFirst(word, sp, operand, ctx);
    const ScriptValue* column = RealCell(r.secondWord, r.secondId, ctx);
    if (!column)
        return RunFirst(word, sp, operand, ctx);
    const uint32_t index = uint32_t(TruncToInt32(row->real)) * uint32_t(r.stride) + uint32_t(TruncToInt32(column->real));
    Stack_WriteInt(sp - 4, int32_t(index));
    GoTo(ctx, r.nextPc, r.nextIndex);
    return sp - 4;
}

// The handler of a packed-index sequence starting at offset o, or null.
VMHandler ChooseIndex(const uint8_t* code, int32_t o, int32_t length)
{
    auto isConvToInt = [](uint32_t w) {
        return bc::slot(w) == bc::slot_id::Conv && (w & 0x00FF0F00u) == 0x00250000u && !bc::has_operand(w);
    };
    auto isIntOp = [](uint32_t w, uint32_t slot) {
        return bc::slot(w) == slot && !bc::has_operand(w) && bc::mode(w) == 0 &&
               bc::t1(w) == bc::type::Int && bc::t2(w) == bc::type::Int;
    };
    o += 8;
    if (length - o < 8 || !isConvToInt(WordAt(code + o)) || !IsIntPush(WordAt(code + o + 4)))
        return nullptr;
    o += 4 + int32_t(bc::instruction_size(WordAt(code + o + 4)));
    // mul.i.i, push Y (8 bytes), conv.v.i, add.i.i
    if (length - o < 4 + 8 + 4 + 4 || !isIntOp(WordAt(code + o), bc::slot_id::Mul) ||
        !IsFirstOfSequence(code + o + 4) || !isConvToInt(WordAt(code + o + 12)) ||
        !isIntOp(WordAt(code + o + 16), bc::slot_id::Add))
        return nullptr;
    return FusedIndex;
}

} // namespace

VMHandler Fused_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    const uint8_t* at = code + offset;
    const uint32_t first = WordAt(at);
    if (!IsFirstOfSequence(at))
        return nullptr;
    // Four instructions of 8 + 4 or 8 + 4 + 4 + 4 or 8 bytes must lie inside the code.
    if (VMHandler index = ChooseIndex(code, offset, length))
        return index;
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
    if (handler != FusedTest && handler != FusedStep && handler != FusedIndex)
        return false;
    const uint8_t* at = code + offset;
    r->firstId = bc::var_id(Stack_ReadUInt(at + 4));
    int32_t next;
    if (handler == FusedIndex) {
        const uint8_t* push = at + 8 + 4;
        const uint32_t pushWord = WordAt(push);
        const uint8_t* second = push + bc::instruction_size(pushWord) + 4;
        r->stride = PushedInt(pushWord, push);
        r->secondWord = WordAt(second);
        r->secondId = bc::var_id(Stack_ReadUInt(second + 4));
        next = int32_t(second + 8 + 4 + 4 - code);
    } else {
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
    }
    r->nextPc = next;
    r->nextIndex = offsetMap[next >> 2];
    return true;
}
