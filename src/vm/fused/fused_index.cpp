// Fused forms of element code, chosen by preparation for the first instruction of a sequence
// (after the loop forms of fused_loop.cpp):
//   index:       push X, conv.v.i, push.i N, mul.i.i, push Y, conv.v.i, add.i.i
//   index read:  the index, then push.v A[]
//   index store: the index, then pop.v.v A[]
//   arithmetic:  push X, push.i N (or push.e N), add.i.v / sub.i.v / mul.i.v, and when they
//                follow, push Y, add.v.v / sub.v.v / mul.v.v
//   accumulate:  push.l.v S, an index read of locals, add.v.v / sub.v.v / mul.v.v,
//                pop.v.v local.S (S = S + A[R, C])
// where X and Y are a local, a global, or a user variable of self or other named by the
// instruction, and A an array of a local, self, other or global named by the instruction.
// Each form but the accumulation has a form for locals held in the frame's cells, whose path
// needs no call, and a form for any variable, which the first takes when the locals are not
// in cells; the accumulation leaves anything but cells to the index read that follows its
// first instruction.
// When X and Y hold reals, none of the index or arithmetic instructions can fail, and the fused
// form gives the same entry in one dispatch: a truncated, wrapping int32 index, or a real
// variable carrying X's flags without the owned flag, computed in the plain instructions'
// order. Otherwise it runs the first instruction as usual and the rest follow one by one, so
// errors keep their texts and offsets. An element access the short element paths do not cover
// (see element_access.h) is left, with the index pushed, to its own instruction.
// The bytecode is unchanged: the disassembler, branches into the middle of a sequence and the
// debugger's loop see the plain forms.
#include <bit>

#include "vm/calls/arg_getters.h"
#include "vm/ops/element_access.h"
#include "vm/fused/fused_element_loop.h"
#include "vm/fused/fused_forms.h"
#include "vm/run/interpreter.h"
#include "script/variable_names.h"

using namespace fused;

namespace {

// The cells of an element form: its row and column variables, which must hold reals, and its
// array variable (null when the short element paths do not cover it).
struct ElementCells {
    const ScriptValue* row;
    const ScriptValue* column;
    ScriptValue* array;
};

enum Found { FOUND, NOT_REALS, NOT_IN_FRAME };

// Finds an element form's cells: for Local, in the frame's cells only (NOT_IN_FRAME when any
// is not there), else for any variable, the array through the short forms' cell.
template <bool Local>
inline Found FindCells(uint32_t rowWord, const FusedRecord& r, VMExecContext* ctx, ElementCells* c)
{
    if constexpr (Local) {
        if (!InFrame(r.firstId, ctx) || !InFrame(r.secondId, ctx) || !InFrame(r.elementId, ctx) ||
            g_VariableNames.objectGlobals)
            return NOT_IN_FRAME;
        c->row = FrameCell(r.firstId, ctx);
        c->column = FrameCell(r.secondId, ctx);
        c->array = FrameCell(r.elementId, ctx);
        return c->row->kind == VALUE_REAL && c->column->kind == VALUE_REAL ? FOUND : NOT_REALS;
    } else {
        c->row = RealCell(rowWord, r.firstId, ctx);
        c->column = c->row ? RealCell(r.secondWord, r.secondId, ctx) : nullptr;
        if (!c->column)
            return NOT_REALS;
        c->array = VarShort_Cell(bc::word_at(ctx->code + r.elementPc), ctx->code + r.elementPc + 4, ctx);
        return FOUND;
    }
}

// The packed index: the conversions truncate and the int32 operations wrap, as the plain
// instructions do.
inline int32_t PackedIndex(const ElementCells& c, int32_t stride)
{
    return int32_t(uint32_t(TruncToInt32(c.row->real)) * uint32_t(stride) + uint32_t(TruncToInt32(c.column->real)));
}

inline ElementPosition PositionOf(const ElementCells& c, int32_t stride)
{
    return Element_PositionOf(c.row->real, c.column->real, stride);
}

// Pushes the index and goes on at pc (the handler at that index): after the sequence, or at
// its element instruction, which then takes the general path.
inline uint8_t* PushIndex(int32_t index, int32_t pc, int32_t handler, uint8_t* sp, VMExecContext* ctx)
{
    Stack_WriteInt(sp - 4, index);
    VM_SetNext(ctx, pc, handler);
    return sp - 4;
}

uint8_t* FusedIndex(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    ElementCells c;
    c.row = RealCell(word, r.firstId, ctx);
    c.column = c.row ? RealCell(r.secondWord, r.secondId, ctx) : nullptr;
    if (!c.column)
        return RunFirst(word, sp, operand, ctx);
    return PushIndex(PackedIndex(c, r.stride), r.nextPc, r.nextIndex, sp, ctx);
}

template <bool Local>
__attribute__((noinline)) uint8_t* FusedIndexRead(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                  VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    ElementCells c;
    const Found found = FindCells<Local>(word, r, ctx, &c);
    if (Local && found == NOT_IN_FRAME)
        return FusedIndexRead<false>(word, sp, operand, ctx);
    if (found != FOUND)
        return RunFirst(word, sp, operand, ctx);
    const ElementPosition at = PositionOf(c, r.stride);
    if (!c.array || !Element_ReadAt(c.array, at.row, at.column, sp - 16))
        return PushIndex(PackedIndex(c, r.stride), r.elementPc, r.elementIndex, sp, ctx);
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
    VM_SetNext(ctx, r.nextPc, r.nextIndex);
    return sp - 16;
}

template <bool Local>
__attribute__((noinline)) uint8_t* FusedIndexStore(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                   VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    ElementCells c;
    const Found found = FindCells<Local>(word, r, ctx, &c);
    if (Local && found == NOT_IN_FRAME)
        return FusedIndexStore<false>(word, sp, operand, ctx);
    if (found != FOUND)
        return RunFirst(word, sp, operand, ctx);
    const ElementPosition at = PositionOf(c, r.stride);
    ScriptValue value;
    Stack_LoadValue(value, sp);
    // The variable already holds an array, so a store into a global keeps the global's flags.
    if (!c.array || !Element_WritePlainAt(c.array, at.row, at.column, value))
        return PushIndex(PackedIndex(c, r.stride), r.elementPc, r.elementIndex, sp, ctx);
    g_ArrayError.indexError = 0;
    VM_SetNext(ctx, r.nextPc, r.nextIndex);
    return sp + 16;
}

enum Computed { COMPUTED, NOT_REAL, NOT_FRAMED };

// The value of an arithmetic form, with the second variable and its operator when Pair is set;
// Local when both are push.l.v (NOT_FRAMED when they are not in the frame's cells).
template <bool Pair, bool Local>
inline Computed ComputeArithmetic(uint32_t word, const FusedRecord& r, VMExecContext* ctx, ScriptValue* out)
{
    const ScriptValue *x, *y = nullptr;
    if constexpr (Local) {
        if (!InFrame(r.firstId, ctx) || (Pair && !InFrame(r.secondId, ctx)))
            return NOT_FRAMED;
        x = FrameCell(r.firstId, ctx);
        if (Pair)
            y = FrameCell(r.secondId, ctx);
        if (x->kind != VALUE_REAL || (Pair && y->kind != VALUE_REAL))
            return NOT_REAL;
    } else {
        x = RealCell(word, r.firstId, ctx);
        if (x && Pair)
            y = RealCell(r.secondWord, r.secondId, ctx);
        if (!x || (Pair && !y))
            return NOT_REAL;
    }
    double d = Apply(uint32_t(r.kind), x->real, r.right);
    if (Pair)
        d = Apply(uint32_t(r.secondKind), d, y->real);
    out->real = d;
    out->flags = x->flags & ~VALUE_FLAG_OWNED;
    out->kind = VALUE_REAL;
    return COMPUTED;
}

template <bool Pair, bool Local>
__attribute__((noinline)) uint8_t* FusedArithmetic(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                   VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    ScriptValue value;
    const Computed computed = ComputeArithmetic<Pair, Local>(word, r, ctx, &value);
    if (Local && computed == NOT_FRAMED)
        return FusedArithmetic<Pair, false>(word, sp, operand, ctx);
    if (computed != COMPUTED)
        return RunFirst(word, sp, operand, ctx);
    Stack_StoreValue(sp - 16, value);
    VM_SetNext(ctx, r.nextPc, r.nextIndex);
    return sp - 16;
}

// The arithmetic form of locals with an index store of locals after it (A[R, C] = X * N + Y):
// the value goes straight into the element where the store's plain path applies; otherwise it
// is pushed and the store's own form runs next. The store's record is its instruction's.
template <bool Pair>
__attribute__((noinline)) uint8_t* FusedArithmeticStore(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                        VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    ScriptValue value;
    const Computed computed = ComputeArithmetic<Pair, true>(word, r, ctx, &value);
    if (computed == NOT_FRAMED)
        return FusedArithmetic<Pair, false>(word, sp, operand, ctx);
    if (computed != COMPUTED)
        return RunFirst(word, sp, operand, ctx);
    // The store's own form was chosen for the instruction after the value (no other form may
    // have claimed it first).
    const FusedRecord& store = ctx->buffer->fused[r.nextIndex];
    ElementCells c;
    if (ctx->handlers[r.nextIndex] == FusedIndexStore<true> && FindCells<true>(0, store, ctx, &c) == FOUND) {
        const ElementPosition at = PositionOf(c, store.stride);
        if (Element_WritePlainAt(c.array, at.row, at.column, value)) {
            g_ArrayError.indexError = 0;
            VM_SetNext(ctx, store.nextPc, store.nextIndex);
            return sp;
        }
    }
    Stack_StoreValue(sp - 16, value);
    VM_SetNext(ctx, r.nextPc, r.nextIndex);
    return sp - 16;
}

// push.l.v S, the index read, the operator, pop.v.v local.S: S and the element must hold reals.
// The record is the index read's (the row first); S is the instruction's own operand.
uint8_t* FusedAccumulate(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const FusedRecord& r = RecordOf(operand, ctx);
    const int32_t id = bc::var_id(Stack_ReadUInt(operand));
    ElementCells c;
    if (!InFrame(id, ctx) || FindCells<true>(0, r, ctx, &c) != FOUND)
        return RunFirst(word, sp, operand, ctx);
    ScriptValue* total = FrameCell(id, ctx);
    if (total->kind != VALUE_REAL)
        return RunFirst(word, sp, operand, ctx);
    // Only a real element may be found: finding it may make the array's variable its owner,
    // as the read would.
    const ElementPosition at = PositionOf(c, r.stride);
    const ScriptValue* element = Element_RealAt(c.array, at.row, at.column);
    if (!element)
        return RunFirst(word, sp, operand, ctx);
    total->real = Apply(uint32_t(r.kind), total->real, element->real);
    total->flags &= ~VALUE_FLAG_OWNED;
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
    VM_SetNext(ctx, r.nextPc, r.nextIndex);
    return sp;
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

bool IsLocalPush(uint32_t w) { return bc::slot(w) == bc::slot_id::PushLocal; }

// The offset just past a packed-index sequence starting at o, or -1.
int32_t IndexEnd(const uint8_t* code, int32_t o, int32_t length)
{
    auto isIntOp = [](uint32_t w, uint32_t slot) {
        return bc::slot(w) == slot && !bc::has_operand(w) && bc::mode(w) == 0 &&
               bc::t1(w) == bc::type::Int && bc::t2(w) == bc::type::Int;
    };
    if (length - o < 8 || !IsFirstOfSequence(code + o))
        return -1;
    o += 8;
    if (length - o < 8 || !IsConvToInt(bc::word_at(code + o)) || !IsIntPush(bc::word_at(code + o + 4)))
        return -1;
    o += 4 + int32_t(bc::instruction_size(bc::word_at(code + o + 4)));
    // mul.i.i, push Y (8 bytes), conv.v.i, add.i.i
    if (length - o < 4 + 8 + 4 + 4 || !isIntOp(bc::word_at(code + o), bc::slot_id::Mul) ||
        !IsFirstOfSequence(code + o + 4) || !IsConvToInt(bc::word_at(code + o + 12)) ||
        !isIntOp(bc::word_at(code + o + 16), bc::slot_id::Add))
        return -1;
    return o + 20;
}

// Whether the index sequence at o names locals only: its row and column pushes are push.l.v.
bool IndexOfLocals(const uint8_t* code, int32_t o, int32_t end)
{
    return IsLocalPush(bc::word_at(code + o)) && IsLocalPush(bc::word_at(code + end - 16));
}

// push.v A[] (read) or pop.v.v A[] (store) at o with a short form and an index, after an index
// sequence starting at from: the Local form when the index and the array are locals.
VMHandler ElementForm(const uint8_t* code, int32_t from, int32_t o, int32_t length)
{
    if (length - o < 8)
        return nullptr;
    const uint32_t w = bc::word_at(code + o);
    if (!VarShort_Applies(w, code + o + 4) || !bc::var_has_index(Stack_ReadUInt(code + o + 4)))
        return nullptr;
    const bool local = bc::imm16(w) == bc::sel::Local && IndexOfLocals(code, from, o);
    if (bc::slot(w) == bc::slot_id::Push)
        return local ? FusedIndexRead<true> : FusedIndexRead<false>;
    if (bc::t2(w) != bc::type::Variable)
        return nullptr;
    return local ? FusedIndexStore<true> : FusedIndexStore<false>;
}

// Whether push Y and its operator at o continue an arithmetic sequence.
bool IsSecondOperand(const uint8_t* code, int32_t o, int32_t length)
{
    return length - o >= 12 && IsFirstOfSequence(code + o) &&
           IsRingOp(bc::word_at(code + o + 8), bc::type::Variable, bc::type::Variable);
}

// push.l.v S at offset, then an index read of locals, an operator and pop.v.v local.S.
bool IsAccumulation(const uint8_t* code, int32_t offset, int32_t length)
{
    const uint32_t first = bc::word_at(code + offset);
    const int32_t end = IndexEnd(code, offset + 8, length);
    if (!IsLocalPush(first) || end < 0 || ElementForm(code, offset + 8, end, length) != FusedIndexRead<true> ||
        length - (end + 8) < 12 || !IsRingOp(bc::word_at(code + end + 8), bc::type::Variable, bc::type::Variable))
        return false;
    const uint32_t pop = bc::word_at(code + end + 12);
    const uint32_t to = Stack_ReadUInt(code + end + 16);
    return bc::slot(pop) == bc::slot_id::Pop && bc::has_operand(pop) && bc::t1(pop) == bc::type::Variable &&
           bc::t2(pop) == bc::type::Variable && bc::imm16(pop) == bc::sel::Local && !bc::var_has_index(to) &&
           bc::var_selector_is_imm(to) && !bc::var_selector_is_instance(to) &&
           bc::var_id(to) == bc::var_id(Stack_ReadUInt(code + offset + 4));
}

bool IsIndexForm(VMHandler h)
{
    return h == FusedIndex || h == FusedIndexRead<true> || h == FusedIndexRead<false> ||
           h == FusedIndexStore<true> || h == FusedIndexStore<false>;
}

bool IsArithmeticForm(VMHandler h)
{
    return h == FusedArithmetic<false, false> || h == FusedArithmetic<false, true> ||
           h == FusedArithmetic<true, false> || h == FusedArithmetic<true, true> ||
           h == FusedArithmeticStore<false> || h == FusedArithmeticStore<true>;
}

bool IsPairForm(VMHandler h)
{
    return h == FusedArithmetic<true, false> || h == FusedArithmetic<true, true> || h == FusedArithmeticStore<true>;
}

// Fills the index part of a record for the sequence at 'at' (the row push): the row, the
// stride, the column, and the element instruction when one follows (its index left 0 without
// an offset map); gives the offset after it.
int32_t PrepareIndex(const uint8_t* code, const uint8_t* at, const int32_t* offsetMap, bool element,
                     FusedRecord* r)
{
    r->firstId = bc::var_id(Stack_ReadUInt(at + 4));
    const uint8_t* push = at + 8 + 4;
    const uint32_t pushWord = bc::word_at(push);
    const uint8_t* second = push + bc::instruction_size(pushWord) + 4;
    r->stride = PushedInt(pushWord, push);
    r->secondWord = bc::word_at(second);
    r->secondId = bc::var_id(Stack_ReadUInt(second + 4));
    int32_t next = int32_t(second + 8 + 4 + 4 - code);
    if (element) {
        r->elementId = bc::var_id(Stack_ReadUInt(code + next + 4));
        r->elementPc = next;
        r->elementIndex = offsetMap ? offsetMap[next >> 2] : 0;
        next += 8;
    }
    return next;
}

// Fills the arithmetic part of a record for the sequence at 'at': X, the constant and its
// operator, and Y with its operator for a pair; gives the offset after it.
int32_t PrepareArithmetic(const uint8_t* code, const uint8_t* at, bool pair, FusedRecord* r)
{
    r->firstId = bc::var_id(Stack_ReadUInt(at + 4));
    const uint8_t* push = at + 8;
    const uint32_t pushWord = bc::word_at(push);
    const uint8_t* op = push + bc::instruction_size(pushWord);
    r->right = PushedInt(pushWord, push);
    r->kind = int32_t(bc::slot(bc::word_at(op)));
    int32_t next = int32_t(op + 4 - code);
    if (pair) {
        r->secondWord = bc::word_at(code + next);
        r->secondId = bc::var_id(Stack_ReadUInt(code + next + 4));
        r->secondKind = int32_t(bc::slot(bc::word_at(code + next + 8)));
        next += 12;
    }
    return next;
}

// Decodes a statement a loop form may carry (an arithmetic store or an accumulation that
// StatementForm took at offset).
void DecodeStatement(const uint8_t* code, int32_t offset, ElementStatement* s)
{
    const uint8_t* at = code + offset;
    *s = ElementStatement{};
    FusedRecord element{};
    int32_t next;
    if (IsLocalPush(bc::word_at(at + 8))) {
        // push.l.v S, an index read, the operator, pop.v.v local.S
        s->accumulate = true;
        s->first = bc::var_id(Stack_ReadUInt(at + 4));
        next = PrepareIndex(code, at + 8, nullptr, true, &element);
        s->op = int32_t(bc::slot(bc::word_at(code + next)));
        next += 4 + 8;
    } else {
        // The value, then the index store; Y follows when a variable and a ring operator do.
        FusedRecord value{};
        const uint8_t* push = at + 8;
        const int32_t afterOp = int32_t(push + bc::instruction_size(bc::word_at(push)) + 4 - code);
        const bool pair = IsFirstOfSequence(code + afterOp) &&
                          IsRingOp(bc::word_at(code + afterOp + 8), bc::type::Variable, bc::type::Variable);
        s->storeOffset = PrepareArithmetic(code, at, pair, &value);
        s->op = value.kind;
        s->secondOp = pair ? value.secondKind : 0;
        s->first = value.firstId;
        s->second = pair ? value.secondId : 0;
        s->constant = value.right;
        next = PrepareIndex(code, code + s->storeOffset, nullptr, true, &element);
    }
    s->row = element.firstId;
    s->column = element.secondId;
    s->array = element.elementId;
    s->stride = element.stride;
    s->end = next;
}

// The form of the sequence at offset, without the loop forms.
VMHandler StatementForm(const uint8_t* code, int32_t offset, int32_t length)
{
    if (!IsFirstOfSequence(code + offset))
        return nullptr;
    const int32_t end = IndexEnd(code, offset, length);
    if (end >= 0) {
        VMHandler element = ElementForm(code, offset, end, length);
        return element ? element : FusedIndex;
    }
    if (IsAccumulation(code, offset, length))
        return FusedAccumulate;
    // push N (4 or 8 bytes) and its operator must lie inside the code.
    int32_t o = offset + 8;
    if (length - o < 4 || !IsIntPush(bc::word_at(code + o)))
        return nullptr;
    o += int32_t(bc::instruction_size(bc::word_at(code + o)));
    if (length - o < 4 || !IsRingOp(bc::word_at(code + o), bc::type::Int, bc::type::Variable))
        return nullptr;
    const bool pair = IsSecondOperand(code, o + 4, length);
    const bool local = IsLocalPush(bc::word_at(code + offset)) && (!pair || IsLocalPush(bc::word_at(code + o + 4)));
    if (!local)
        return pair ? FusedArithmetic<true, false> : FusedArithmetic<false, false>;
    // An index store of locals may follow.
    const int32_t store = o + 4 + (pair ? 12 : 0);
    const int32_t storeEnd = IndexEnd(code, store, length);
    if (storeEnd >= 0 && ElementForm(code, store, storeEnd, length) == FusedIndexStore<true>)
        return pair ? FusedArithmeticStore<true> : FusedArithmeticStore<false>;
    return pair ? FusedArithmetic<true, true> : FusedArithmetic<false, true>;
}

} // namespace

VMHandler FusedElement_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    const VMHandler form = StatementForm(code, offset, length);
    if (form == FusedAccumulate || form == FusedArithmeticStore<true> || form == FusedArithmeticStore<false>) {
        ElementStatement s;
        DecodeStatement(code, offset, &s);
        if (VMHandler loop = ElementLoop_Choose(code, offset, length, s))
            return loop;
    }
    return form;
}

bool FusedElement_Prepare(const uint8_t* code, int32_t offset, const int32_t* offsetMap, VMHandler handler,
                          FusedRecord* r)
{
    const uint8_t* at = code + offset;
    int32_t next;
    if (ElementLoop_Is(handler)) {
        ElementStatement s;
        DecodeStatement(code, offset, &s);
        ElementLoop_Prepare(code, offset, offsetMap, s, r);
        return true;
    }
    if (IsArithmeticForm(handler)) {
        next = PrepareArithmetic(code, at, IsPairForm(handler), r);
    } else if (IsIndexForm(handler)) {
        next = PrepareIndex(code, at, offsetMap, handler != FusedIndex, r);
    } else if (handler == FusedAccumulate) {
        next = PrepareIndex(code, at + 8, offsetMap, true, r);
        r->kind = int32_t(bc::slot(bc::word_at(code + next)));
        next += 4 + 8;
    } else {
        return false;
    }
    r->nextPc = next;
    r->nextIndex = offsetMap[next >> 2];
    return true;
}
