// The instruction handlers and the static 32-entry handler table, indexed by opcode & 0x1F.
// Preparation copies a handler per instruction from this table, swapping in the specialised
// forms; the debugger's loop dispatches through the table directly.
#pragma once

#include "vm/code/bytecode.h"
#include "vm/run/exec_context.h"

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)

VM_HANDLER(Push);            // 0: push, pushv
VM_HANDLER(DoPushConst8);    //    push of a double or int64 constant (prepared form)
VM_HANDLER(DoPushConst4);    //    push of an int32, float or bool constant (prepared form)
VM_HANDLER(DoPushLocal);     // 1: push.l
VM_HANDLER(DoPushGlobal);    // 2: push.g
VM_HANDLER(DoPushBuiltin);   // 3: push.b
VM_HANDLER(DoPushI);         // 4: push.i
VM_HANDLER(Pop);             // 5: pop, popv
VM_HANDLER(DoPopLocal);      //    pop.v.v local with an operand (prepared form)
VM_HANDLER(DoPushVarShort);  //    push.v of a self, other or global user variable or a local's
                             //    element (prepared form)
VM_HANDLER(DoPopVarShort);   //    the same for pop.v (prepared form)
VM_HANDLER(DoPushArgument);  //    push.v of an argument of the running call (prepared form)
VM_HANDLER(DoDup);           // 6: dup
VM_HANDLER(DoBranch);        // 22: b
VM_HANDLER(DoBranchTrue);    // 23: bt
VM_HANDLER(DoBranchFalse);   // 24: bf
VM_HANDLER(DoCall);          // 25: call (the general form)
VM_HANDLER(DoCallBuiltin);   //    call.i of a built-in (prepared form)
VM_HANDLER(DoRet);           // 28: ret
VM_HANDLER(DoExit);          // 29: exit
// ret and exit where the code check found entries owning something on the stack they leave
// (prepared forms): those entries are released, the frame's with-blocks closed, then the plain
// return or exit. The debugger's loop runs the Checked forms, which ask the buffer.
VM_HANDLER(DoRetDropping);
VM_HANDLER(DoExitDropping);
VM_HANDLER(DoRetChecked);
VM_HANDLER(DoExitChecked);
VM_HANDLER(DoPopNull);       // 30, 31: popz and break
VM_HANDLER(DoBreak);         //    break (called by DoPopNull, and by the debug loop)
// The slots whose instructions this build does not run yet report an execution error.
VM_HANDLER(DoUnsupported);

// Goes to the target of the branch-format instruction whose operand address is given (its own
// offset lies 4 bytes before, which every loop hands over): the branches and the with-block's
// pushenv and popenv. Targets were checked when the buffer was prepared: each is an
// instruction start or the end of the code.
inline void VM_Branch(uint32_t word, const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t target = int32_t(operand - 4 - ctx->code) + bc::branch_offset(word) * 4;
    VM_SetNext(ctx, target, ctx->offsetMap[target >> 2]);
}

extern VMHandler const g_VMHandlerTable[32];
// Specialised handlers chosen by preparation.
extern VMHandler const g_VMConvIntToVarHandler;   // conv.i.v
extern VMHandler const g_VMConvVarToIntHandler;   // conv.v.i
extern VMHandler const g_VMCallScriptHandler;     // call.i of a script
extern VMHandler const g_VMCallGeneralHandler;    // call.i of script_execute or an extension
// Whether an instruction takes DoPushVarShort or DoPopVarShort (see op_vars_short.cpp).
bool VarShort_Applies(uint32_t word, const uint8_t* operand);
// The cell of the user variable a short form names, or null when the short form does not apply.
ScriptValue* VarShort_Cell(uint32_t word, const uint8_t* operand, VMExecContext* ctx);
// The handler preparation gives an instruction VarShort_Applies accepts: DoPushVarShort or
// DoPopVarShort, or a form of theirs for a variable of self or other without an index.
VMHandler VarShort_Choose(uint32_t word, const uint8_t* operand);
// Whether an instruction takes DoPushArgument (see op_arguments.cpp).
bool ArgPush_Applies(uint32_t word, const uint8_t* operand);
// The fused handler for the instruction at offset when a loop test or a loop's increment
// starts there (see fused_loop.cpp), else null.
VMHandler Fused_Choose(const uint8_t* code, int32_t offset, int32_t length);
// The same for a variable changed by a constant and stored back (see fused_var.cpp); asked
// after Fused_Choose.
VMHandler VarFused_Choose(const uint8_t* code, int32_t offset, int32_t length);
// The same for the packed index of an element, the element access that follows it, and the
// arithmetic of a variable with a constant (see fused_index.cpp); asked after Fused_Choose
// and VarFused_Choose.
VMHandler FusedElement_Choose(const uint8_t* code, int32_t offset, int32_t length);
// Fills the record of the instruction at offset when its handler is a fused one (offsetMap
// complete, branches checked); returns whether it was.
struct FusedRecord;
bool Fused_Prepare(const uint8_t* code, int32_t offset, const int32_t* offsetMap, VMHandler handler,
                   FusedRecord* record);
bool FusedElement_Prepare(const uint8_t* code, int32_t offset, const int32_t* offsetMap, VMHandler handler,
                          FusedRecord* record);
bool VarFused_Prepare(const uint8_t* code, int32_t offset, int32_t length, const int32_t* offsetMap,
                      VMHandler handler, FusedRecord* record);
// The fused return of a sum, difference or product of two variables (see fused_return.cpp),
// else null; it needs no record.
VMHandler ReturnFused_Choose(const uint8_t* code, int32_t offset, int32_t length);
// The same for the sequences a script makes of its own arguments (see fused_arg.cpp); they
// need no record.
VMHandler ArgFused_Choose(const uint8_t* code, int32_t offset, int32_t length);
// Whether a fused handler runs the return after its own instruction (the two families above);
// such a form leaves nothing else on the stack to release.
bool ReturnFused_Is(VMHandler handler);
bool ArgFused_Returns(VMHandler handler);
