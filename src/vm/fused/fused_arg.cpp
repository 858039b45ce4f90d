// Fused forms of the sequences a script body makes of its own arguments, chosen by preparation
// for a push.v arg.N (of the running call, without an index) that starts one of them:
//   test:    push.v arg.N, push.i K (push.e K, push.d K), set.i.v <lt..gt> (set.d.v), bf L
//   arith:   push.v arg.N, push.i K (push.e K, push.d K), add.i.v / sub.i.v / mul.i.v (.d.v),
//            and a call.i of a script when one follows
//   return:  push.v arg.N, ret.v
// When the argument holds a real none of these instructions can fail, and the fused form gives
// in one dispatch what they give one by one (the test's branch, the arithmetic's real variable
// with the argument's flags, the return value). Any other argument runs the push as usual and
// the rest follow one by one, so errors keep their texts and offsets. The bytecode is
// unchanged: the disassembler, branches into the middle of a sequence and the debugger's loop
// (which dispatches every instruction through the handler table) see the plain forms.
// A test whose way on (either side) starts a return or arithmetic form runs that form's handler
// in its own dispatch, as the loop would have; a call followed by an arithmetic form marks its
// frame so that the fused return runs that form in the return's dispatch.
#include <bit>
#include <cstring>

#include "script/value.h"
#include "vm/code/bytecode.h"
#include "vm/calls/call.h"
#include "vm/fused/fused_forms.h"
#include "vm/run/interpreter.h"
#include "vm/ops/op_handlers.h"
#include "vm/run/stack.h"
#include "script/variable_names.h"

using namespace fused;

namespace {

inline int32_t ArgumentOf(const uint8_t* operand)
{
    return bc::var_id(Stack_ReadUInt(operand)) & 0xFF;
}

// The argument of the running call a sequence reads, when DoPushArgument would copy it as a
// real; null otherwise.
inline const uint8_t* RealArgument(const uint8_t* operand)
{
    const int32_t n = ArgumentOf(operand);
    if (n >= g_CurrentArgCount || !g_CurrentArgs || g_VariableNames.objectGlobals)
        return nullptr;
    const uint8_t* at = g_CurrentArgs + 16 * size_t(n);
    return Stack_ReadUInt(at + 12) == VALUE_REAL ? at : nullptr;
}

// What the push of an argument leaves behind besides the copy.
inline void PushedArgument()
{
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
}

inline void GoToOffset(VMExecContext* ctx, int32_t pc)
{
    VM_SetNext(ctx, pc, ctx->offsetMap[pc >> 2]);
}

// Where the test goes on: the instruction there runs in the same dispatch when preparation found
// it starts an argument form that runs no further instruction itself (Chain), else the
// dispatch loop takes it up.
template <bool Chain>
inline uint8_t* GoOn(VMExecContext* ctx, uint8_t* sp, int32_t pc)
{
    const int32_t index = ctx->offsetMap[pc >> 2];
    if constexpr (Chain)
        return RunAt(ctx, sp, pc, index);
    VM_SetNext(ctx, pc, index);
    return sp;
}

// ChainHold, ChainFail: the instruction after the branch, and the branch target, run in the
// same dispatch (see GoOn).
template <uint32_t Kind, int Form, bool ChainHold, bool ChainFail>
uint8_t* ArgTest(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint8_t* arg = RealArgument(operand);
    if (!arg)
        return DoPushArgument(word, sp, operand, ctx);
    PushedArgument();
    const uint8_t* push = operand + 4;
    const uint8_t* branch = push + kPushSize<Form> + 4;
    const int32_t at = int32_t(branch - ctx->code);
    if (DifferenceHolds(Kind, Stack_ReadDouble(arg) - Constant<Form>(push)))
        return GoOn<ChainHold>(ctx, sp, at + 4);
    return GoOn<ChainFail>(ctx, sp, at + bc::branch_offset(bc::word_at(branch)) * 4);
}

// Op: the operator's slot (add, sub or mul). Leaves the result where the sequence leaves it.
template <uint32_t Op, int Form>
inline uint8_t* Arith(const uint8_t* arg, uint8_t* sp, const uint8_t* push)
{
    const double d = Apply<Op>(Stack_ReadDouble(arg), Constant<Form>(push));
    Stack_PutWords(sp - 16, std::bit_cast<uint64_t>(d), Stack_ReadUInt(arg + 8) & ~VALUE_FLAG_OWNED, VALUE_REAL);
    return sp - 16;
}

template <uint32_t Op, int Form>
uint8_t* ArgArith(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint8_t* arg = RealArgument(operand);
    if (!arg)
        return DoPushArgument(word, sp, operand, ctx);
    PushedArgument();
    const uint8_t* push = operand + 4;
    GoToOffset(ctx, int32_t(push + kPushSize<Form> + 4 - ctx->code));
    return Arith<Op, Form>(arg, sp, push);
}

// The arithmetic, then the call of a script that follows it (the result is the call's last
// argument): the call instruction runs at once, as if dispatched, with the run going on after
// it when the call does not enter the script. ChainReturn: the instruction after the call
// starts a form that runs no further instruction in its dispatch; the call's frame says so, and
// a fused return runs that form in its own dispatch.
template <uint32_t Op, int Form, bool ChainReturn>
uint8_t* ArgArithCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint8_t* arg = RealArgument(operand);
    if (!arg)
        return DoPushArgument(word, sp, operand, ctx);
    PushedArgument();
    const uint8_t* push = operand + 4;
    const uint8_t* call = push + kPushSize<Form> + 4;
    // The call sets where the run goes on after it.
    const int32_t pc = int32_t(call + 8 - ctx->code);
    const int32_t index = ctx->offsetMap[pc >> 2];
    if constexpr (ChainReturn)
        return VM_CallScriptMarkedFrom(bc::word_at(call), Arith<Op, Form>(arg, sp, push), call + 4, ctx, pc, index);
    return VM_CallScriptFrom(bc::word_at(call), Arith<Op, Form>(arg, sp, push), call + 4, ctx, pc, index);
}

uint8_t* ArgReturn(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint8_t* arg = RealArgument(operand);
    if (!arg || ctx->callDepth <= 0)
        return DoPushArgument(word, sp, operand, ctx);
    PushedArgument();
    return LeaveWith(ctx, Stack_Load<uint64_t>(arg), Stack_ReadUInt(arg + 8) & ~VALUE_FLAG_OWNED);
}

// [constant form][operator: add, sub, mul]
template <int Form>
constexpr VMHandler kArithsOf[3] = {ArgArith<bc::slot_id::Add, Form>, ArgArith<bc::slot_id::Sub, Form>,
                                    ArgArith<bc::slot_id::Mul, Form>};
constexpr const VMHandler* kAriths[3] = {kArithsOf<0>, kArithsOf<1>, kArithsOf<2>};
// [chain on return][constant form][operator]
template <int Form, bool Chain>
constexpr VMHandler kArithCallsOf[3] = {ArgArithCall<bc::slot_id::Add, Form, Chain>,
                                        ArgArithCall<bc::slot_id::Sub, Form, Chain>,
                                        ArgArithCall<bc::slot_id::Mul, Form, Chain>};
template <bool Chain>
constexpr const VMHandler* kArithCallsChaining[3] = {kArithCallsOf<0, Chain>, kArithCallsOf<1, Chain>,
                                                     kArithCallsOf<2, Chain>};
constexpr const VMHandler* const* kArithCalls[2] = {kArithCallsChaining<false>, kArithCallsChaining<true>};

// call.i of a script, the form preparation gives DoCallScript.
bool IsScriptCall(uint32_t w, const uint8_t* operand)
{
    if (bc::slot(w) != bc::slot_id::Call || bc::t1(w) != bc::type::Int || !bc::has_operand(w))
        return false;
    const int32_t index = Stack_ReadInt(operand);
    return index >= bc::kScriptFunctionBase && index < bc::kScriptExecuteIndex;
}

// [constant form][relation - lt], for the chaining on each side of the branch
template <int Form, bool Hold, bool Fail>
constexpr VMHandler kTestsOf[6] = {ArgTest<bc::cmp::Lt, Form, Hold, Fail>, ArgTest<bc::cmp::Le, Form, Hold, Fail>,
                                   ArgTest<bc::cmp::Eq, Form, Hold, Fail>, ArgTest<bc::cmp::Ne, Form, Hold, Fail>,
                                   ArgTest<bc::cmp::Ge, Form, Hold, Fail>, ArgTest<bc::cmp::Gt, Form, Hold, Fail>};
template <bool Hold, bool Fail>
constexpr const VMHandler* kTestsChaining[3] = {kTestsOf<0, Hold, Fail>, kTestsOf<1, Hold, Fail>,
                                                kTestsOf<2, Hold, Fail>};
constexpr const VMHandler* const* kTests[2][2] = {{kTestsChaining<false, false>, kTestsChaining<false, true>},
                                                  {kTestsChaining<true, false>, kTestsChaining<true, true>}};

VMHandler Decode(const uint8_t* code, int32_t offset, int32_t length, bool chains);

// Whether the handler preparation gives the instruction at offset (when it is one) is the
// arithmetic form, with or without its call (the call enters the script, whose first
// instruction waits for the loop), or, where allowReturn, the return of an argument (which runs
// at most a form of the first kind after it). Another handler may run such a form in its own
// dispatch without the nesting ever going deeper. (The forms preparation asks for before the
// argument forms all start with a push of a local, global, self or other variable, never of an
// argument, so Decode's answer is preparation's.)
bool EndsItsDispatch(const uint8_t* code, int32_t offset, int32_t length, bool allowReturn)
{
    if (offset < 0 || offset > length - 8 || (offset & 3) != 0)
        return false;
    // Only the form's kind matters here, not what it chains to: asking for that too would
    // follow the branches of tests that lead back to each other (a loop's test branching to
    // itself) without end.
    const VMHandler h = Decode(code, offset, length, false);
    if (h == ArgReturn)
        return allowReturn;
    for (int form = 0; form < 3; ++form)
        for (int kind = 0; kind < 3; ++kind)
            if (h == kAriths[form][kind] || h == kArithCalls[0][form][kind] || h == kArithCalls[1][form][kind])
                return true;
    return false;
}

// The handler for the sequence starting at offset, or null when none starts there; without
// chains, the form that runs no following form in its dispatch.
VMHandler Decode(const uint8_t* code, int32_t offset, int32_t length, bool chains)
{
    if (!ArgPush_Applies(bc::word_at(code + offset), code + offset + 4))
        return nullptr;
    int32_t o = offset + 8;
    if (length - o < 4)
        return nullptr;
    const uint32_t second = bc::word_at(code + o);
    if (bc::slot(second) == bc::slot_id::Ret && bc::type_byte(second) == bc::type::Variable &&
        !bc::has_operand(second))
        return ArgReturn;
    uint32_t pushed;
    const int form = ConstantForm(code + o, &pushed);
    if (form < 0 || length - o < int32_t(bc::instruction_size(second)))
        return nullptr;
    o += int32_t(bc::instruction_size(second));
    if (length - o < 4)
        return nullptr;
    const uint32_t op = bc::word_at(code + o);
    if (bc::has_operand(op) || bc::t1(op) != pushed || bc::t2(op) != bc::type::Variable)
        return nullptr;
    const uint32_t mode = bc::mode(op);
    int kind;
    switch (bc::slot(op)) {
    case bc::slot_id::Set: {
        if (mode < bc::cmp::Lt || mode > bc::cmp::Gt || length - (o + 4) < 4)
            return nullptr;
        const uint32_t branch = bc::word_at(code + o + 4);
        if (bc::opcode(branch) != bc::op::Bf || bc::has_operand(branch))
            return nullptr;
        const bool hold = chains && EndsItsDispatch(code, o + 8, length, true);
        const bool fail = chains && EndsItsDispatch(code, o + 4 + bc::branch_offset(branch) * 4, length, true);
        return kTests[hold][fail][form][mode - bc::cmp::Lt];
    }
    case bc::slot_id::Add: kind = 0; break;
    case bc::slot_id::Sub: kind = 1; break;
    case bc::slot_id::Mul: kind = 2; break;
    default: return nullptr;
    }
    if (mode != 0)
        return nullptr;
    o += 4;
    const bool call = length - o >= 8 && IsScriptCall(bc::word_at(code + o), code + o + 4);
    if (!call)
        return kAriths[form][kind];
    return kArithCalls[chains && EndsItsDispatch(code, o + 8, length, false)][form][kind];
}

} // namespace

VMHandler ArgFused_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    return Decode(code, offset, length, true);
}

bool ArgFused_Returns(VMHandler handler) { return handler == ArgReturn; }
