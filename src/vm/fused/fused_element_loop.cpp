// The loop form with a body: a counting loop on a frame local whose body is one element
// statement of frame locals,
//   loop:  push.l.v I, push.i B, set.i.v <lt|le|gt|ge>, bf exit
//   body:  A[R, C] = X op N [op2 Y]      (or S = S op A[R, C])
//          push.l.v I, push.e K, add.i.v|sub.i.v, pop.v.v local.I, b loop
// gets, on the statement's first instruction, a form that runs the statement, the increment and
// the test, turn after turn in one dispatch while the test holds. Where any part does not apply
// it leaves the rest to the forms it is made of, in their order: values that are not reals or
// locals not in the frame's cells run the statement's first instruction plainly; a store the
// short element path does not cover gets the value pushed and the store's own form next (a store
// into an array the variable holds, at a row and column of zero or more, takes the general store
// itself: past the end of a row the run already went to, the row's growth, and the run goes on;
// anything else, and the dispatch ends after its turn); a counter that holds no real runs the
// increment's form. So results, errors with their offsets, and what a debugger sees (its loop
// never takes prepared forms) stay those of the plain instructions.
// The handlers come per operator pair and per relation of the test; preparation turns every
// variable into the byte offset of its frame cell.
#include "vm/fused/fused_element_loop.h"

#include <climits>
#include <initializer_list>
#include <new>

#include "vm/code/bytecode.h"
#include "vm/ops/element_access.h"
#include "vm/fused/fused_forms.h"
#include "vm/code/local_slots.h"
#include "vm/ops/op_handlers.h"
#include "script/variable_names.h"

using namespace fused;

namespace {

// The record of a loop form. It takes the place of the FusedRecord in its instruction's slot:
// only the form's own handler reads that slot.
struct ElementLoopRecord {
    double constant;        // arithmetic: N
    double step;            // the increment's signed step
    double bound;           // the test's constant
    int32_t stride;         // the packed index's row stride
    int32_t exitPc;         // where the loop goes when its test fails
    int32_t exitIndex;
    uint16_t cells;         // the frame cells the form reads: its highest slot + 1
    uint16_t x, y;          // byte offsets of frame cells: X and Y (accumulation: S in x)
    uint16_t row, column, array, counter;
    uint16_t storePc, storeIndex;   // arithmetic: the index store, from the statement's start
    uint16_t stepPc, stepIndex;     // the increment, from the statement's start
};
static_assert(sizeof(ElementLoopRecord) <= sizeof(FusedRecord) && alignof(ElementLoopRecord) <= alignof(FusedRecord));

inline const ElementLoopRecord& LoopRecordAt(const VMExecContext* ctx, int32_t index)
{
    return *std::launder(reinterpret_cast<const ElementLoopRecord*>(ctx->buffer->fused + index));
}

inline ScriptValue& CellAt(ScriptValue* cells, uint16_t offset)
{
    return *reinterpret_cast<ScriptValue*>(reinterpret_cast<char*>(cells) + offset);
}

// Whether the locals are the frame's cells and hold all the form reads.
inline bool InFrame(const ElementLoopRecord& r, const VMExecContext* ctx)
{
    return uint32_t(r.cells) <= uint32_t(VM_LocalCount(ctx)) && !g_VariableNames.objectGlobals;
}

// After a turn's statement: the increment and the test, as the loop form gives them (the
// counter's pushed copy drops the owned flag). True while the test holds; otherwise false with
// the context sent on: to the increment's own form when the counter holds no real, past the loop
// when the test fails.
template <uint32_t Kind>
inline bool NextTurn(const ElementLoopRecord& r, ScriptValue& counter, int32_t offset, int32_t index, double epsilon,
                     VMExecContext* ctx)
{
    if (counter.kind != VALUE_REAL) {
        VM_SetNext(ctx, offset + r.stepPc, index + r.stepIndex);
        return false;
    }
    const double value = counter.real + r.step;
    counter.real = value;
    counter.flags &= ~VALUE_FLAG_OWNED;
    if (DifferenceHolds(Kind, value - r.bound, epsilon))
        return true;
    VM_SetNext(ctx, r.exitPc, r.exitIndex);
    return false;
}

// The row of the array that a run's plain accesses went to last. Within one run only the run's
// own accesses touch the array, and they add no row and make no copy (at most they take a row's
// next items into use, growing its block), so the row's address holds until the run ends; an
// access of any other kind ends the run.
struct RowCursor {
    ArrayRow* row = nullptr;
    int32_t at = INT32_MIN;     // none yet: no packed index splits into this row
};

// X op N [op2 Y] of reals, carrying X's flags without the owned flag, as the plain operators
// give it.
template <int32_t Op, int32_t SecondOp>
inline ScriptValue ValueOf(const ScriptValue& x, const ScriptValue& y, const ElementLoopRecord& r)
{
    ScriptValue value;
    value.real = Apply<Op>(x.real, r.constant);
    if constexpr (SecondOp != 0)
        value.real = Apply<SecondOp>(value.real, y.real);
    value.flags = x.flags & ~VALUE_FLAG_OWNED;
    value.kind = VALUE_REAL;
    return value;
}

// The arithmetic store when some variable holds no real or the locals are not the frame's
// cells: the value's sequence runs from its first instruction plainly, or, with the value made,
// the store's own form takes it from the stack.
// It takes the statement's offset only and finds its instruction again, so that the fast path
// keeps fewer values at hand and reaches it by a jump.
template <int32_t Op, int32_t SecondOp>
__attribute__((noinline)) uint8_t* ArithmeticStoreApart(uint8_t* sp, VMExecContext* ctx, int32_t offset)
{
    const uint8_t* operand = ctx->code + offset + 4;
    const uint32_t word = bc::word_at(operand - 4);
    const int32_t index = ctx->offsetMap[offset >> 2];
    const ElementLoopRecord& r = LoopRecordAt(ctx, index);
    if (!InFrame(r, ctx))
        return RunFirst(word, sp, operand, ctx);
    ScriptValue* cells = VM_LocalSlots(ctx);
    const ScriptValue& x = CellAt(cells, r.x);
    const ScriptValue& y = CellAt(cells, r.y);
    if (x.kind != VALUE_REAL || (SecondOp && y.kind != VALUE_REAL))
        return RunFirst(word, sp, operand, ctx);
    Stack_StoreValue(sp - 16, ValueOf<Op, SecondOp>(x, y, r));
    VM_SetNext(ctx, offset + r.storePc, index + r.storeIndex);
    return sp - 16;
}

// A[R, C] = X op N [op2 Y], turn after turn while the test holds and each store is a plain
// write or one past a row's end. Only the statement, the increment and the test run between the
// turns, so what they found at the first turn holds for the run: the locals in the frame's cells, X, Y, R and C
// holding reals (the counter, whichever it is, stays a real), and the array's row (RowCursor).
// The record is copied: the compiler would read it again after every store of a real.
template <int32_t Op, int32_t SecondOp, uint32_t Kind>
__attribute__((noinline)) uint8_t* ArithmeticStoreLoop(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                       VMExecContext* ctx)
{
    (void)word;
    const int32_t offset = int32_t(operand - 4 - ctx->code);
    const int32_t index = ctx->offsetMap[offset >> 2];
    const ElementLoopRecord r = LoopRecordAt(ctx, index);
    ScriptValue* cells = VM_LocalSlots(ctx);
    const ScriptValue& x = CellAt(cells, r.x);
    const ScriptValue& y = CellAt(cells, r.y);
    const ScriptValue& row = CellAt(cells, r.row);
    const ScriptValue& column = CellAt(cells, r.column);
    // One test for all four kinds (a real's kind word is 0).
    if (!InFrame(r, ctx) || (x.kind | y.kind | row.kind | column.kind) != VALUE_REAL)
        return ArithmeticStoreApart<Op, SecondOp>(sp, ctx, offset);
    ScriptValue* array = &CellAt(cells, r.array);
    ScriptValue& counter = CellAt(cells, r.counter);
    const double epsilon = g_MathEpsilon;
    RowCursor cursor;
    for (;;) {
        const ScriptValue value = ValueOf<Op, SecondOp>(x, y, r);
        const ElementPosition at = Element_PositionOf(row.real, column.real, r.stride);
        ScriptValue* slot = nullptr;
        if (at.row == cursor.at) {
            slot = ArrayRowPlainSlot(*cursor.row, at.column);
            if (!slot && at.column >= cursor.row->length) {
                // Past the row's end without room: the general store would grow the block (no
                // copy: the variable writes this array in place) and clear the items taken, to
                // release nothing before the move in. A growth refused for want of memory is
                // left to the general store below, which raises its error.
                if (ArrayRowExtend(*cursor.row, at.column))
                    slot = &cursor.row->items[at.column];
            }
        }
        if (!slot) {
            slot = ArrayElementForPlainWriteAt(array, at.row, at.column);
            if (!slot) {
                // A row to add, a shared array to copy, an element to release: the store
                // instruction's general store, where the variable holds an array and the packed
                // index splits into this row and column. It may change what the cells hold, so
                // the run ends with this turn.
                if (ValueKind(*array) != VALUE_ARRAY || !array->arr || at.row < 0 || at.column < 0)
                    return ArithmeticStoreApart<Op, SecondOp>(sp, ctx, offset);
                const ScriptValue held = value;
                AssignValue(array, &held, at.row * ARRAY_ROW_STRIDE + at.column);
                if (NextTurn<Kind>(r, counter, offset, index, g_MathEpsilon, ctx))
                    VM_SetNext(ctx, offset, index);
                return sp;
            }
            cursor = {&array->arr->rows[at.row], at.row};
            g_ArrayError.indexError = 0;
        }
        *slot = value;
        if (!NextTurn<Kind>(r, counter, offset, index, epsilon, ctx))
            return sp;
    }
}

// The accumulation's first instruction on its own (see ArithmeticStoreApart).
__attribute__((noinline)) uint8_t* AccumulateApart(uint8_t* sp, VMExecContext* ctx, int32_t offset)
{
    const uint8_t* operand = ctx->code + offset + 4;
    return RunFirst(bc::word_at(operand - 4), sp, operand, ctx);
}

// S = S op A[R, C], turn after turn while the test holds (as ArithmeticStoreLoop): S and the
// element must hold reals. Finding the element may make the array's variable its owner, as the
// read would.
template <int32_t Op, uint32_t Kind>
__attribute__((noinline)) uint8_t* AccumulateLoop(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                  VMExecContext* ctx)
{
    (void)word;
    const int32_t offset = int32_t(operand - 4 - ctx->code);
    const int32_t index = ctx->offsetMap[offset >> 2];
    const ElementLoopRecord r = LoopRecordAt(ctx, index);
    ScriptValue* cells = VM_LocalSlots(ctx);
    ScriptValue& total = CellAt(cells, r.x);
    const ScriptValue& row = CellAt(cells, r.row);
    const ScriptValue& column = CellAt(cells, r.column);
    if (!InFrame(r, ctx) || (total.kind | row.kind | column.kind) != VALUE_REAL)
        return AccumulateApart(sp, ctx, offset);
    ScriptValue* array = &CellAt(cells, r.array);
    ScriptValue& counter = CellAt(cells, r.counter);
    const double epsilon = g_MathEpsilon;
    RowCursor cursor;
    for (;;) {
        const ElementPosition at = Element_PositionOf(row.real, column.real, r.stride);
        const ScriptValue* element = at.row == cursor.at ? Element_RealInRow(*cursor.row, at.column) : nullptr;
        if (!element) {
            element = Element_RealAt(array, at.row, at.column);
            if (!element)
                return AccumulateApart(sp, ctx, offset);
            cursor = {&array->arr->rows[at.row], at.row};
            g_InstanceNotFound = 0;
            g_ArrayError.indexError = 0;
        }
        total.real = Apply<Op>(total.real, element->real);
        total.flags &= ~VALUE_FLAG_OWNED;
        if (!NextTurn<Kind>(r, counter, offset, index, epsilon, ctx))
            return sp;
    }
}

constexpr int32_t kAdd = bc::slot_id::Add, kSub = bc::slot_id::Sub, kMul = bc::slot_id::Mul;

constexpr uint32_t kLt = bc::cmp::Lt, kLe = bc::cmp::Le, kGe = bc::cmp::Ge, kGt = bc::cmp::Gt;

// [second operator: none, add, sub, mul][relation: lt, le, ge, gt]
template <int32_t Op, int32_t SecondOp>
constexpr VMHandler kArithmeticKinds[4] = {ArithmeticStoreLoop<Op, SecondOp, kLt>, ArithmeticStoreLoop<Op, SecondOp, kLe>,
                                           ArithmeticStoreLoop<Op, SecondOp, kGe>, ArithmeticStoreLoop<Op, SecondOp, kGt>};
template <int32_t Op>
constexpr const VMHandler* kArithmeticOf[4] = {kArithmeticKinds<Op, 0>, kArithmeticKinds<Op, kAdd>,
                                               kArithmeticKinds<Op, kSub>, kArithmeticKinds<Op, kMul>};
// [operator][second operator][relation]
constexpr const VMHandler* const* kArithmetic[3] = {kArithmeticOf<kAdd>, kArithmeticOf<kSub>, kArithmeticOf<kMul>};
// [operator][relation]
template <int32_t Op>
constexpr VMHandler kAccumulateKinds[4] = {AccumulateLoop<Op, kLt>, AccumulateLoop<Op, kLe>, AccumulateLoop<Op, kGe>,
                                           AccumulateLoop<Op, kGt>};
constexpr const VMHandler* kAccumulate[3] = {kAccumulateKinds<kAdd>, kAccumulateKinds<kSub>, kAccumulateKinds<kMul>};

// 0 to 3 for lt, le, ge, gt; -1 for eq, ne.
int32_t RelationNumber(int32_t kind)
{
    switch (kind) {
    case bc::cmp::Lt: return 0;
    case bc::cmp::Le: return 1;
    case bc::cmp::Ge: return 2;
    case bc::cmp::Gt: return 3;
    default: return -1;
    }
}

// 0, 1, 2 for add, sub, mul; -1 for anything else.
int32_t OperatorNumber(int32_t op)
{
    return op == kAdd ? 0 : op == kSub ? 1 : op == kMul ? 2 : -1;
}

// The frame slot of a local's id when its cell's byte offset fits the record, else -1.
int32_t SlotOf(int32_t id)
{
    const int32_t slot = id - kUserBase;
    return slot >= 0 && slot < kMaxLocalSlots && slot * int32_t(sizeof(ScriptValue)) <= UINT16_MAX ? slot : -1;
}

// The frame slots of the variables a statement reads (X or S, R, C, A, and Y when there is
// one); -1 for any whose cell does not fit the record. Gives their number.
int32_t StatementSlots(const ElementStatement& s, int32_t* slots)
{
    int32_t n = 0;
    for (int32_t id : {s.first, s.row, s.column, s.array})
        slots[n++] = SlotOf(id);
    if (!s.accumulate && s.secondOp != 0)
        slots[n++] = SlotOf(s.second);
    return n;
}

} // namespace

VMHandler ElementLoop_Choose(const uint8_t* code, int32_t offset, int32_t length, const ElementStatement& s)
{
    int32_t bodyStart = 0, kind = 0;
    if (!Fused_LoopOf(code, s.end, length, &bodyStart, &kind) || bodyStart != offset)
        return nullptr;
    const int32_t relation = RelationNumber(kind);
    if (relation < 0)
        return nullptr;
    int32_t slots[5];
    const int32_t n = StatementSlots(s, slots);
    for (int32_t i = 0; i < n; ++i)
        if (slots[i] < 0)
            return nullptr;
    if (SlotOf(bc::var_id(Stack_ReadUInt(code + s.end + 4))) < 0)
        return nullptr;
    const int32_t op = OperatorNumber(s.op);
    if (op < 0)
        return nullptr;
    if (s.accumulate)
        return kAccumulate[op][relation];
    const int32_t second = s.secondOp == 0 ? 0 : OperatorNumber(s.secondOp) + 1;
    return second < 0 ? nullptr : kArithmetic[op][second][relation];
}

bool ElementLoop_Is(VMHandler h)
{
    for (int32_t op = 0; op < 3; ++op)
        for (int32_t relation = 0; relation < 4; ++relation) {
            if (kAccumulate[op][relation] == h)
                return true;
            for (int32_t second = 0; second < 4; ++second)
                if (kArithmetic[op][second][relation] == h)
                    return true;
        }
    return false;
}

void ElementLoop_Prepare(const uint8_t* code, int32_t offset, const int32_t* offsetMap, const ElementStatement& s,
                         FusedRecord* record)
{
    FusedRecord loop{};
    Fused_PrepareLoop(code, s.end, offsetMap, &loop);
    int32_t slots[5];
    const int32_t n = StatementSlots(s, slots);
    int32_t highest = SlotOf(loop.firstId);
    for (int32_t i = 0; i < n; ++i)
        highest = slots[i] > highest ? slots[i] : highest;
    auto offsetOf = [](int32_t id) { return uint16_t(SlotOf(id) * int32_t(sizeof(ScriptValue))); };
    const int32_t index = offsetMap[offset >> 2];
    auto* r = new (record) ElementLoopRecord{};
    r->constant = s.constant;
    r->step = loop.right;
    r->bound = double(loop.stride);
    r->stride = s.stride;
    r->cells = uint16_t(highest + 1);
    r->exitPc = loop.jumpPc;
    r->exitIndex = loop.jumpIndex;
    r->x = offsetOf(s.first);
    r->y = !s.accumulate && s.secondOp != 0 ? offsetOf(s.second) : r->x;
    r->row = offsetOf(s.row);
    r->column = offsetOf(s.column);
    r->array = offsetOf(s.array);
    r->counter = offsetOf(loop.firstId);
    if (!s.accumulate) {
        r->storePc = uint16_t(s.storeOffset - offset);
        r->storeIndex = uint16_t(offsetMap[s.storeOffset >> 2] - index);
    }
    r->stepPc = uint16_t(s.end - offset);
    r->stepIndex = uint16_t(offsetMap[s.end >> 2] - index);
}
