// The static handler table.
#include "vm/handlers.h"

#include "vm/bytecode.h"
#include "vm/vm_error.h"

VMHandler const g_VMHandlerTable[32] = {
    Push,            DoPushLocal,     DoPushGlobal,    DoPushBuiltin,   // 0-3
    DoPushI,         Pop,             DoDup,           DoUnsupported,   // 4-7: conv
    DoUnsupported,   DoUnsupported,   DoUnsupported,   DoUnsupported,   // 8-11: mul div rem mod
    DoUnsupported,   DoUnsupported,   DoUnsupported,   DoUnsupported,   // 12-15: add sub and or
    DoUnsupported,   DoUnsupported,   DoUnsupported,   DoUnsupported,   // 16-19: xor neg not shl
    DoUnsupported,   DoUnsupported,   DoBranch,        DoBranchTrue,    // 20-23: shr set b bt
    DoBranchFalse,   DoCall,          DoUnsupported,   DoUnsupported,   // 24-27: bf call pushenv popenv
    DoRet,           DoExit,          DoPopNull,       DoPopNull,       // 28-31
};

VMHandler const g_VMConvIntToVarHandler = DoUnsupported;
VMHandler const g_VMCallScriptHandler = DoUnsupported;
VMHandler const g_VMCallGeneralHandler = DoCall;

uint8_t* DoUnsupported(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    VM_Error(ctx, "Unsupported instruction 0x%08X at offset %d", word, ctx->currentOffset);
    ctx->pc = ctx->length;
    return sp;
}
