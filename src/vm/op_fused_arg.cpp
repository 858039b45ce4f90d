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
#include <bit>
#include <cstring>

#include "script/value.h"
#include "vm/bytecode.h"
#include "vm/call.h"
#include "vm/call_frame.h"
#include "vm/fused_forms.h"
#include "vm/interpreter.h"
#include "vm/ops_handlers.h"
#include "vm/stack.h"
#include "vm/variable_names.h"

using namespace fused;

namespace {

// The constant pushed by the second instruction of a sequence and the entry type it makes:
// an int32 push (IsIntPush) or push.d.
bool ConstantPush(const uint8_t* at, double* value, uint32_t* type)
{
    const uint32_t w = WordAt(at);
    if (IsIntPush(w)) {
        *value = PushedInt(w, at);
        *type = bc::type::Int;
        return true;
    }
    if (bc::slot(w) != bc::slot_id::Push || bc::t1(w) != bc::type::Double || !bc::has_operand(w))
        return false;
    *value = Stack_ReadDouble(at + 4);
    *type = bc::type::Double;
    return true;
}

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

template <uint32_t Kind>
uint8_t* ArgTest(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint8_t* arg = RealArgument(operand);
    if (!arg)
        return DoPushArgument(word, sp, operand, ctx);
    PushedArgument();
    const FusedRecord& r = RecordOf(operand, ctx);
    if (DifferenceHolds(Kind, Stack_ReadDouble(arg) - r.right))
        GoTo(ctx, r.nextPc, r.nextIndex);
    else
        GoTo(ctx, r.jumpPc, r.jumpIndex);
    return sp;
}

// kind: 0 add, 1 sub, 2 mul.
template <int Op>
uint8_t* ArgArith(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint8_t* arg = RealArgument(operand);
    if (!arg)
        return DoPushArgument(word, sp, operand, ctx);
    PushedArgument();
    const FusedRecord& r = RecordOf(operand, ctx);
    const double a = Stack_ReadDouble(arg);
    const double d = Op == 0 ? a + r.right : Op == 1 ? a - r.right : a * r.right;
    Stack_PutWords(sp - 16, std::bit_cast<uint64_t>(d), Stack_ReadUInt(arg + 8) & ~VALUE_FLAG_OWNED, VALUE_REAL);
    GoTo(ctx, r.nextPc, r.nextIndex);
    return sp - 16;
}

// The arithmetic, then the call of a script that follows it (the result is the call's last
// argument): the call instruction runs at once, as if dispatched, with the run going on after
// it when the call does not enter the script.
template <int Op>
uint8_t* ArgArithCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint8_t* arg = RealArgument(operand);
    if (!arg)
        return DoPushArgument(word, sp, operand, ctx);
    PushedArgument();
    const FusedRecord& r = RecordOf(operand, ctx);
    const double a = Stack_ReadDouble(arg);
    const double d = Op == 0 ? a + r.right : Op == 1 ? a - r.right : a * r.right;
    Stack_PutWords(sp - 16, std::bit_cast<uint64_t>(d), Stack_ReadUInt(arg + 8) & ~VALUE_FLAG_OWNED, VALUE_REAL);
    GoTo(ctx, r.jumpPc, r.jumpIndex);
    const uint8_t* call = ctx->code + r.nextPc;
    return DoCallScript(WordAt(call), sp - 16, call + 4, ctx);
}

uint8_t* ArgReturn(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint8_t* arg = RealArgument(operand);
    if (!arg || ctx->callDepth <= 0)
        return DoPushArgument(word, sp, operand, ctx);
    PushedArgument();
    const uint64_t lo = Stack_Load<uint64_t>(arg);
    const uint32_t flags = Stack_ReadUInt(arg + 8) & ~VALUE_FLAG_OWNED;
    uint8_t* caller = VM_LeaveCall(ctx) - 16;
    Stack_PutWords(caller, lo, flags, VALUE_REAL);
    return caller;
}

constexpr VMHandler kAriths[3] = {ArgArith<0>, ArgArith<1>, ArgArith<2>};
constexpr VMHandler kArithCalls[3] = {ArgArithCall<0>, ArgArithCall<1>, ArgArithCall<2>};

// call.i of a script, the form preparation gives DoCallScript.
bool IsScriptCall(uint32_t w, const uint8_t* operand)
{
    if (bc::slot(w) != bc::slot_id::Call || bc::t1(w) != bc::type::Int || !bc::has_operand(w))
        return false;
    const int32_t index = Stack_ReadInt(operand);
    return index >= bc::kScriptFunctionBase && index < bc::kScriptExecuteIndex;
}

constexpr VMHandler kTests[6] = {ArgTest<bc::cmp::Lt>, ArgTest<bc::cmp::Le>, ArgTest<bc::cmp::Eq>,
                                 ArgTest<bc::cmp::Ne>, ArgTest<bc::cmp::Ge>, ArgTest<bc::cmp::Gt>};

// A sequence as preparation decodes it: its handler (null: none starts here), the constant and
// the compare kind, where the run goes on after it, and where the test's bf stands.
struct Sequence {
    VMHandler handler = nullptr;
    double right = 0;
    int32_t kind = 0;
    int32_t next = 0;     // where the sequence ends (arithmetic before a call: the call)
    int32_t branch = -1;  // the test's bf; the call after arithmetic
};

Sequence Decode(const uint8_t* code, int32_t offset, int32_t length)
{
    Sequence s;
    if (!ArgPush_Applies(WordAt(code + offset), code + offset + 4))
        return s;
    int32_t o = offset + 8;
    if (length - o < 4)
        return s;
    const uint32_t second = WordAt(code + o);
    if (bc::slot(second) == bc::slot_id::Ret && bc::type_byte(second) == bc::type::Variable &&
        !bc::has_operand(second)) {
        s.handler = ArgReturn;
        s.next = o + 4;
        return s;
    }
    uint32_t pushed;
    if (length - o < int32_t(bc::instruction_size(second)) || !ConstantPush(code + o, &s.right, &pushed))
        return Sequence();
    o += int32_t(bc::instruction_size(second));
    if (length - o < 4)
        return Sequence();
    const uint32_t op = WordAt(code + o);
    if (bc::has_operand(op) || bc::t1(op) != pushed || bc::t2(op) != bc::type::Variable)
        return Sequence();
    const uint32_t mode = bc::mode(op);
    switch (bc::slot(op)) {
    case bc::slot_id::Set: {
        if (mode < bc::cmp::Lt || mode > bc::cmp::Gt || length - (o + 4) < 4)
            return Sequence();
        const uint32_t branch = WordAt(code + o + 4);
        if (bc::opcode(branch) != bc::op::Bf || bc::has_operand(branch))
            return Sequence();
        s.handler = kTests[mode - bc::cmp::Lt];
        s.kind = int32_t(mode);
        s.branch = o + 4;
        s.next = o + 8;
        return s;
    }
    case bc::slot_id::Add: s.kind = 0; break;
    case bc::slot_id::Sub: s.kind = 1; break;
    case bc::slot_id::Mul: s.kind = 2; break;
    default: return Sequence();
    }
    if (mode != 0)
        return Sequence();
    s.next = o + 4;
    const bool call = length - s.next >= 8 && IsScriptCall(WordAt(code + s.next), code + s.next + 4);
    s.handler = call ? kArithCalls[s.kind] : kAriths[s.kind];
    if (call)
        s.branch = s.next;
    return s;
}

} // namespace

VMHandler ArgFused_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    return Decode(code, offset, length).handler;
}

bool ArgFused_Prepare(const uint8_t* code, int32_t offset, int32_t length, const int32_t* offsetMap,
                      VMHandler handler, FusedRecord* r)
{
    const Sequence s = Decode(code, offset, length);
    if (!s.handler || s.handler != handler)
        return false;
    r->right = s.right;
    r->kind = s.kind;
    r->firstId = ArgumentOf(code + offset + 4);
    r->nextPc = s.next;
    r->nextIndex = offsetMap[s.next >> 2];
    // A test's jump target; after arithmetic, where the run goes on past the call.
    if (s.branch >= 0) {
        const uint32_t w = WordAt(code + s.branch);
        r->jumpPc = bc::slot(w) == bc::slot_id::Call ? s.branch + 8 : s.branch + bc::branch_offset(w) * 4;
        r->jumpIndex = offsetMap[r->jumpPc >> 2];
    }
    return true;
}
