// Fused forms of element code, chosen by preparation for the first instruction of a sequence
// (after the loop forms of op_fused.cpp):
//   index:       push X, conv.v.i, push.i N, mul.i.i, push Y, conv.v.i, add.i.i
//   index read:  the index, then push.v A[]
//   index store: the index, then pop.v.v A[]
//   arithmetic:  push X, push.i N (or push.e N), add.i.v / sub.i.v / mul.i.v, and when they
//                follow, push Y, add.v.v / sub.v.v / mul.v.v
// where X and Y are a local, a global, or a user variable of self or other named by the
// instruction, and A an array of a local, self, other or global named by the instruction.
// When X and Y hold reals, none of the index or arithmetic instructions can fail, and the fused
// form gives the same entry in one dispatch: a truncated, wrapping int32 index, or a real
// variable carrying X's flags without the owned flag, computed in the plain instructions'
// order. Otherwise it runs the first instruction as usual and the rest follow one by one, so
// errors keep their texts and offsets. An element access the short element paths do not cover
// (see element_access.h) is left, with the index pushed, to its own instruction.
// The bytecode is unchanged: the disassembler, branches into the middle of a sequence and the
// debugger's loop see the plain forms.
#include <bit>

#include "vm/arg_getters.h"
#include "vm/element_access.h"
#include "vm/fused_forms.h"
#include "vm/interpreter.h"
#include "vm/variable_names.h"

using namespace fused;

namespace {

// The packed index of the record's sequence, when both variables hold reals.
inline bool IndexOf(uint32_t word, const FusedRecord& r, VMExecContext* ctx, int32_t* index)
{
    const ScriptValue* row = RealCell(word, r.firstId, ctx);
    if (!row)
        return false;
    const ScriptValue* column = RealCell(r.secondWord, r.secondId, ctx);
    if (!column)
        return false;
    *index = int32_t(uint32_t(TruncToInt32(row->real)) * uint32_t(r.stride) + uint32_t(TruncToInt32(column->real)));
    return true;
}

// The array variable the element instruction after an index names (the short forms' cell).
inline ScriptValue* ElementCell(const FusedRecord& r, VMExecContext* ctx)
{
    const uint32_t slot = uint32_t(bc::var_id(Stack_ReadUInt(ctx->code + r.elementPc + 4)) - kUserBase);
    if (bc::imm16(r.elementWord) == bc::sel::Local && slot < uint32_t(ctx->localCount) &&
        !g_VariableNames.objectGlobals)
        return ctx->localSlots + slot;
    return VarShort_Cell(r.elementWord, ctx->code + r.elementPc + 4, ctx);
}

// Pushes the index and goes on at pc (the handler at that index): after the sequence, or at
// its element instruction, which then takes the general path.
inline uint8_t* PushIndex(int32_t index, int32_t pc, int32_t handler, uint8_t* sp, VMExecContext* ctx)
{
    Stack_WriteInt(sp - 4, index);
    GoTo(ctx, pc, handler);
    return sp - 4;
}

uint8_t* FusedIndex(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    int32_t index;
    if (!IndexOf(word, r, ctx, &index))
        return RunFirst(word, sp, operand, ctx);
    return PushIndex(index, r.nextPc, r.nextIndex, sp, ctx);
}

uint8_t* FusedIndexRead(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    int32_t index;
    if (!IndexOf(word, r, ctx, &index))
        return RunFirst(word, sp, operand, ctx);
    ScriptValue* cell = ElementCell(r, ctx);
    if (!cell || !Element_Read(cell, index, sp - 16))
        return PushIndex(index, r.elementPc, r.elementIndex, sp, ctx);
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
    GoTo(ctx, r.nextPc, r.nextIndex);
    return sp - 16;
}

uint8_t* FusedIndexStore(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    int32_t index;
    if (!IndexOf(word, r, ctx, &index))
        return RunFirst(word, sp, operand, ctx);
    ScriptValue value;
    Stack_LoadValue(value, sp);
    // The variable already holds an array, so a store into a global keeps the global's flags.
    ScriptValue* cell = ElementCell(r, ctx);
    if (!cell || !Element_WritePlain(cell, index, value))
        return PushIndex(index, r.elementPc, r.elementIndex, sp, ctx);
    g_ArrayError.indexError = 0;
    GoTo(ctx, r.nextPc, r.nextIndex);
    return sp + 16;
}

// add, sub or mul (by handler slot) of two reals, as the typed operators compute them.
inline double Apply(int32_t op, double l, double r)
{
    switch (op) {
    case bc::slot_id::Add: return l + r;
    case bc::slot_id::Sub: return l - r;
    default: return l * r;
    }
}

// The arithmetic form, with the second variable and its operator when pair is set.
template <bool pair>
inline uint8_t* Arithmetic(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    const ScriptValue* x = RealCell(word, r.firstId, ctx);
    if (!x)
        return RunFirst(word, sp, operand, ctx);
    double d = Apply(r.kind, x->real, r.right);
    if (pair) {
        const ScriptValue* y = RealCell(r.secondWord, r.secondId, ctx);
        if (!y)
            return RunFirst(word, sp, operand, ctx);
        d = Apply(r.secondKind, d, y->real);
    }
    Stack_PutWords(sp - 16, std::bit_cast<uint64_t>(d), x->flags & ~VALUE_FLAG_OWNED, VALUE_REAL);
    GoTo(ctx, r.nextPc, r.nextIndex);
    return sp - 16;
}

uint8_t* FusedArithmetic(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    return Arithmetic<false>(word, sp, operand, ctx);
}

uint8_t* FusedArithmeticPair(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    return Arithmetic<true>(word, sp, operand, ctx);
}

bool IsConvToInt(uint32_t w)
{
    return bc::slot(w) == bc::slot_id::Conv && (w & 0x00FF0F00u) == 0x00250000u && !bc::has_operand(w);
}

// A typed add, sub or mul without an operand, its entries of types t1 (top) and t2.
bool IsRingOp(uint32_t w, uint32_t t1, uint32_t t2)
{
    const uint32_t slot = bc::slot(w);
    return (slot == bc::slot_id::Add || slot == bc::slot_id::Sub || slot == bc::slot_id::Mul) &&
           !bc::has_operand(w) && bc::mode(w) == 0 && bc::t1(w) == t1 && bc::t2(w) == t2;
}

// The offset just past a packed-index sequence starting at o, or -1.
int32_t IndexEnd(const uint8_t* code, int32_t o, int32_t length)
{
    auto isIntOp = [](uint32_t w, uint32_t slot) {
        return bc::slot(w) == slot && !bc::has_operand(w) && bc::mode(w) == 0 &&
               bc::t1(w) == bc::type::Int && bc::t2(w) == bc::type::Int;
    };
    o += 8;
    if (length - o < 8 || !IsConvToInt(WordAt(code + o)) || !IsIntPush(WordAt(code + o + 4)))
        return -1;
    o += 4 + int32_t(bc::instruction_size(WordAt(code + o + 4)));
    // mul.i.i, push Y (8 bytes), conv.v.i, add.i.i
    if (length - o < 4 + 8 + 4 + 4 || !isIntOp(WordAt(code + o), bc::slot_id::Mul) ||
        !IsFirstOfSequence(code + o + 4) || !IsConvToInt(WordAt(code + o + 12)) ||
        !isIntOp(WordAt(code + o + 16), bc::slot_id::Add))
        return -1;
    return o + 20;
}

// push.v A[] (read) or pop.v.v A[] (store) at o with a short form and an index.
VMHandler ElementForm(const uint8_t* code, int32_t o, int32_t length)
{
    if (length - o < 8)
        return nullptr;
    const uint32_t w = WordAt(code + o);
    if (!VarShort_Applies(w, code + o + 4) || !bc::var_has_index(Stack_ReadUInt(code + o + 4)))
        return nullptr;
    if (bc::slot(w) == bc::slot_id::Push)
        return FusedIndexRead;
    return bc::t2(w) == bc::type::Variable ? FusedIndexStore : nullptr;
}

// Whether push Y and its operator at o continue an arithmetic sequence.
bool IsSecondOperand(const uint8_t* code, int32_t o, int32_t length)
{
    return length - o >= 12 && IsFirstOfSequence(code + o) &&
           IsRingOp(WordAt(code + o + 8), bc::type::Variable, bc::type::Variable);
}

} // namespace

VMHandler FusedElement_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    if (!IsFirstOfSequence(code + offset))
        return nullptr;
    const int32_t end = IndexEnd(code, offset, length);
    if (end >= 0) {
        VMHandler element = ElementForm(code, end, length);
        return element ? element : FusedIndex;
    }
    // push N (4 or 8 bytes) and its operator must lie inside the code.
    int32_t o = offset + 8;
    if (length - o < 4 || !IsIntPush(WordAt(code + o)))
        return nullptr;
    o += int32_t(bc::instruction_size(WordAt(code + o)));
    if (length - o < 4 || !IsRingOp(WordAt(code + o), bc::type::Int, bc::type::Variable))
        return nullptr;
    return IsSecondOperand(code, o + 4, length) ? FusedArithmeticPair : FusedArithmetic;
}

bool FusedElement_Prepare(const uint8_t* code, int32_t offset, const int32_t* offsetMap, VMHandler handler,
                          FusedRecord* r)
{
    const uint8_t* at = code + offset;
    r->firstId = bc::var_id(Stack_ReadUInt(at + 4));
    int32_t next;
    if (handler == FusedArithmetic || handler == FusedArithmeticPair) {
        const uint8_t* push = at + 8;
        const uint32_t pushWord = WordAt(push);
        const uint8_t* op = push + bc::instruction_size(pushWord);
        r->right = PushedInt(pushWord, push);
        r->kind = int32_t(bc::slot(WordAt(op)));
        next = int32_t(op + 4 - code);
        if (handler == FusedArithmeticPair) {
            r->secondWord = WordAt(code + next);
            r->secondId = bc::var_id(Stack_ReadUInt(code + next + 4));
            r->secondKind = int32_t(bc::slot(WordAt(code + next + 8)));
            next += 12;
        }
    } else if (handler == FusedIndex || handler == FusedIndexRead || handler == FusedIndexStore) {
        const uint8_t* push = at + 8 + 4;
        const uint32_t pushWord = WordAt(push);
        const uint8_t* second = push + bc::instruction_size(pushWord) + 4;
        r->stride = PushedInt(pushWord, push);
        r->secondWord = WordAt(second);
        r->secondId = bc::var_id(Stack_ReadUInt(second + 4));
        next = int32_t(second + 8 + 4 + 4 - code);
        if (handler != FusedIndex) {
            r->elementWord = WordAt(code + next);
            r->elementPc = next;
            r->elementIndex = offsetMap[next >> 2];
            next += 8;
        }
    } else {
        return false;
    }
    r->nextPc = next;
    r->nextIndex = offsetMap[next >> 2];
    return true;
}
