// Forms of the typed compare (set), add, sub and mul chosen by preparation for one pair of
// entry types among double, int32 and variable, and for compare one relation: the entries are
// read where the instruction word says they are, with no general operand reader and no choice
// made at run time. A variable holding anything but a real hands the instruction to the
// general handler, which gives the same result and keeps every error and its text.
#include <bit>

#include "script/value.h"
#include "vm/code/bytecode.h"
#include "vm/ops/op_handlers.h"
#include "vm/run/stack.h"

namespace {

constexpr uint32_t D = bc::type::Double, I = bc::type::Int, V = bc::type::Variable;

template <uint32_t T>
constexpr uint32_t kWidth = T == D ? 8 : T == I ? 4 : 16;

// The number in an entry of type T, and a variable's flags word; false for a variable that
// holds anything but a real (the whole kind word, as the general path compares it).
template <uint32_t T>
inline bool ReadReal(const uint8_t* at, double* d, uint32_t* flags)
{
    if constexpr (T == D) {
        *d = Stack_ReadDouble(at);
    } else if constexpr (T == I) {
        *d = Stack_ReadInt(at);
    } else {
        if (Stack_ReadUInt(at + 12) != VALUE_REAL)
            return false;
        *d = Stack_ReadDouble(at);
        *flags = Stack_ReadUInt(at + 8);
    }
    return true;
}

// set <Kind> with the right entry of type T1 on top and the left one of type T2 below it.
// Two int32s compare by their wrapping 32-bit difference, as the general path does.
template <uint32_t Kind>
struct Compare {
    template <uint32_t T1, uint32_t T2>
    static uint8_t* Run(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
    {
        uint8_t* const end = sp + kWidth<T1> + kWidth<T2>;
        bool holds;
        if constexpr (T1 == I && T2 == I) {
            const uint32_t r = uint32_t(Stack_ReadInt(sp)), l = uint32_t(Stack_ReadInt(sp + 4));
            holds = DifferenceHolds(Kind, double(int32_t(l - r)));
        } else {
            double r, l;
            uint32_t flags;
            if (!ReadReal<T1>(sp, &r, &flags) || !ReadReal<T2>(sp + kWidth<T1>, &l, &flags))
                return DoSet(word, sp, operand, ctx);
            holds = DifferenceHolds(Kind, l - r);
        }
        Stack_WriteInt(end - 4, holds ? 1 : 0);
        return end - 4;
    }
};

enum RingOp { RING_ADD, RING_SUB, RING_MUL };

// add, sub or mul: with a real among the pair, a double result in 8 bytes, or a real variable
// (with the left variable's flags) when either entry is a variable; two int32s give their
// wrapping 32-bit result as an int32.
template <RingOp Op>
struct Ring {
    template <uint32_t T1, uint32_t T2>
    static uint8_t* Run(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
    {
        if constexpr (T1 == I && T2 == I) {
            const uint32_t b = uint32_t(Stack_ReadInt(sp)), a = uint32_t(Stack_ReadInt(sp + 4));
            Stack_WriteInt(sp + 4, int32_t(Op == RING_ADD ? a + b : Op == RING_SUB ? a - b : a * b));
            return sp + 4;
        } else {
            double r, l;
            uint32_t rightFlags = 0, leftFlags = 0;
            if (!ReadReal<T1>(sp, &r, &rightFlags) || !ReadReal<T2>(sp + kWidth<T1>, &l, &leftFlags)) {
                switch (Op) {
                case RING_ADD: return DoAdd(word, sp, operand, ctx);
                case RING_SUB: return DoSub(word, sp, operand, ctx);
                default: return DoMul(word, sp, operand, ctx);
                }
            }
            const double d = Op == RING_ADD ? l + r : Op == RING_SUB ? l - r : l * r;
            constexpr uint32_t kResult = (T1 == V || T2 == V) ? 16 : 8;
            uint8_t* at = sp + kWidth<T1> + kWidth<T2> - kResult;
            if constexpr (kResult == 8)
                Stack_WriteDouble(at, d);
            else
                Stack_PutWords(at, std::bit_cast<uint64_t>(d), leftFlags, VALUE_REAL);
            return at;
        }
    }
};

// [right type][left type], each of double, int32, variable in that order.
template <class Form>
constexpr VMHandler kForms[3][3] = {
    {Form::template Run<D, D>, Form::template Run<D, I>, Form::template Run<D, V>},
    {Form::template Run<I, D>, Form::template Run<I, I>, Form::template Run<I, V>},
    {Form::template Run<V, D>, Form::template Run<V, I>, Form::template Run<V, V>},
};

constexpr const VMHandler (*kCompareForms[6])[3] = {
    kForms<Compare<bc::cmp::Lt>>, kForms<Compare<bc::cmp::Le>>, kForms<Compare<bc::cmp::Eq>>,
    kForms<Compare<bc::cmp::Ne>>, kForms<Compare<bc::cmp::Ge>>, kForms<Compare<bc::cmp::Gt>>,
};

// 0, 1, 2 for double, int32, variable; -1 for the types these forms leave alone.
int TypeColumn(uint32_t type)
{
    switch (type) {
    case D: return 0;
    case I: return 1;
    case V: return 2;
    default: return -1;
    }
}

} // namespace

VMHandler Ops_ChooseTyped(uint32_t word)
{
    const int right = TypeColumn(bc::t1(word)), left = TypeColumn(bc::t2(word));
    if (right < 0 || left < 0)
        return nullptr;
    const uint32_t mode = bc::mode(word);
    switch (bc::slot(word)) {
    case bc::slot_id::Set:
        if (mode < bc::cmp::Lt || mode > bc::cmp::Gt)
            return nullptr;
        return kCompareForms[mode - bc::cmp::Lt][right][left];
    case bc::slot_id::Add:
        return mode == 0 ? kForms<Ring<RING_ADD>>[right][left] : nullptr;
    case bc::slot_id::Sub:
        return mode == 0 ? kForms<Ring<RING_SUB>>[right][left] : nullptr;
    case bc::slot_id::Mul:
        return mode == 0 ? kForms<Ring<RING_MUL>>[right][left] : nullptr;
    default:
        return nullptr;
    }
}
