// The fused form of a script's return of a sum, difference or product of two variables, chosen
// by preparation for add.v.v, sub.v.v or mul.v.v (typed) followed by ret.v. When both hold
// reals and a script call is running, the operator cannot fail, and the fused form returns its
// real variable (with the left variable's flags) in one dispatch. Otherwise the operator runs
// alone and the return follows as usual. The bytecode is unchanged: a branch to the ret and the
// debugger's loop see the plain instructions. Where the call's frame is marked, the caller's
// form after the call runs in the return's dispatch.
#include <bit>

#include "script/value.h"
#include "vm/fused/fused_forms.h"
#include "vm/ops/op_handlers.h"

using namespace fused;

namespace {

// Op: the operator's slot (add, sub or mul).
template <uint32_t Op>
uint8_t* ReturnRing(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    if (ctx->callDepth <= 0 || Stack_ReadUInt(sp + 12) != VALUE_REAL || Stack_ReadUInt(sp + 28) != VALUE_REAL) {
        if constexpr (Op == bc::slot_id::Add)
            return DoAdd(word, sp, operand, ctx);
        else if constexpr (Op == bc::slot_id::Sub)
            return DoSub(word, sp, operand, ctx);
        else
            return DoMul(word, sp, operand, ctx);
    }
    const double d = Apply<Op>(Stack_ReadDouble(sp + 16), Stack_ReadDouble(sp));
    return LeaveWith(ctx, std::bit_cast<uint64_t>(d), Stack_ReadUInt(sp + 24));
}

} // namespace

VMHandler ReturnFused_Choose(const uint8_t* code, int32_t offset, int32_t length)
{
    const uint32_t w = bc::word_at(code + offset);
    if (bc::has_operand(w) || bc::t1(w) != bc::type::Variable || bc::t2(w) != bc::type::Variable ||
        bc::mode(w) != 0 || length - offset < 8)
        return nullptr;
    const uint32_t ret = bc::word_at(code + offset + 4);
    if (bc::slot(ret) != bc::slot_id::Ret || bc::type_byte(ret) != bc::type::Variable || bc::has_operand(ret))
        return nullptr;
    switch (bc::slot(w)) {
    case bc::slot_id::Add: return ReturnRing<bc::slot_id::Add>;
    case bc::slot_id::Sub: return ReturnRing<bc::slot_id::Sub>;
    case bc::slot_id::Mul: return ReturnRing<bc::slot_id::Mul>;
    default: return nullptr;
    }
}

bool ReturnFused_Is(VMHandler handler)
{
    return handler == ReturnRing<bc::slot_id::Add> || handler == ReturnRing<bc::slot_id::Sub> ||
           handler == ReturnRing<bc::slot_id::Mul>;
}
