// The static handler table. Preparation copies from it (swapping in specialised forms); the
// debugger's loop dispatches through it directly, so its entries are the forms that decide
// everything at run time (a return or exit asks whether it drops entries, see handlers.h).
#include "vm/run/handlers.h"

#include "vm/code/bytecode.h"
#include "vm/calls/call.h"
#include "vm/debug/error_report.h"
#include "vm/ops/op_handlers.h"
#include "vm/debug/vm_error.h"
#include "vm/calls/with_block.h"

VMHandler const g_VMHandlerTable[32] = {
    Push,            DoPushLocal,     DoPushGlobal,    DoPushBuiltin,   // 0-3
    DoPushI,         Pop,             DoDup,           DoConv,          // 4-7
    DoMul,           DoDiv,           DoRem,           DoMod,           // 8-11
    DoAdd,           DoSub,           DoAnd,           DoOr,            // 12-15
    DoXor,           DoNeg,           DoNot,           DoShl,           // 16-19
    DoShr,           DoSet,           DoBranch,        DoBranchTrue,    // 20-23: b bt
    DoBranchFalse,   DoCall,          DoPushEnv,       DoPopEnv,        // 24-27: bf call pushenv popenv
    DoRetChecked,    DoExitChecked,   DoPopNull,       DoPopNull,       // 28-31
};

VMHandler const g_VMConvIntToVarHandler = DoConvIntToVariable;
VMHandler const g_VMConvVarToIntHandler = DoConvVariableToInt;
VMHandler const g_VMCallScriptHandler = DoCallScript;
VMHandler const g_VMCallGeneralHandler = DoCall;

uint8_t* DoUnsupported(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx)
{
    VM_Error(ctx, "Unsupported instruction 0x%08X at offset %d", word, VM_CurrentOffset(ctx));
    ScriptError_StopRun(ctx);
    return sp;
}
