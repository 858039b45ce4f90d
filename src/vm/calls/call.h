// Calls between code objects: entering a script through a call frame on the running context's
// stack, the call instruction's script, script_execute and extension forms, and calls through a
// function value. Built-in calls and the return instructions are in op_call.cpp.
#pragma once

#include <cstdint>

#include "vm/run/handlers.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/run/stack.h"

class CScript;
class CScriptRef;
class QNObjectBase;
struct ScriptValue;

// Enters a script: the argc 16-byte arguments start at args (the stack pointer); the callee's
// frame record is written directly below them and the context runs the script's code from
// its start offset. locals, when given, becomes the callee's "Locals" object (else one is made
// for the call, unless the code runs without one); argumentsObject goes into its slot 0 in
// object-globals mode. Returns the callee's stack pointer. A missing script ("call to
// non-existent script") and a script without bytecode yield the real 0 in place of the
// arguments without entering anything.
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* args, VMExecContext* ctx,
                       QNObjectBase* locals, QNObjectBase* argumentsObject);

VM_HANDLER(DoCallScript);    // call.i of a script (prepared form)
// The same, its frame marked that the caller's instruction after the call may run in the
// dispatch of the script's return (see call_frame.h).
VM_HANDLER(VM_CallScriptMarked);
// The same two for a fused form that ends in the call: the caller goes on at pc, handler index
// index, which the form leaves out of the context (the common call writes them straight into
// the frame; any other sets them in the context first).
uint8_t* VM_CallScriptFrom(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx, int32_t pc,
                           int32_t index);
uint8_t* VM_CallScriptMarkedFrom(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx,
                                 int32_t pc, int32_t index);
// The call forms DoCall leaves to this module: call.i of script_execute and of extension
// functions, and call.v.
VM_HANDLER(DoCallOther);
VM_HANDLER(DoCallValue);     // call.v: the callable value, then "this", then the arguments

// The end of a native call (built-in, extension or native function) whose argc arguments are at
// args: this context is current again and the arguments are released; the result becomes the top
// entry at resultAt, or with a script exception pending is released, the stack pointer left past
// the arguments (the unwind drops what lies below, vm/calls/stack_drop.h).
inline uint8_t* VM_FinishNativeCall(VMExecContext* ctx, ScriptValue* args, int32_t argc, uint8_t* resultAt,
                                    ScriptValue& result)
{
    g_CurrentContext = ctx;
    for (int32_t i = 0; i < argc; ++i)
        ReleaseValue(args[i]);
    if (__builtin_expect(Exception_Pending, 0)) {
        ReleaseValue(result);
        return resultAt + 16;
    }
    Stack_StoreValue(resultAt, result);
    return resultAt;
}

// Calls extension function index with argc arguments into result (real 0 on entry); installed
// by the extension module. Null: extension calls give the real 0.
extern void (*g_ExtensionCall)(int32_t index, int32_t argc, ScriptValue* args, ScriptValue* result);
// Makes the arguments object of a call of function (an object value into result); installed by
// the object runtime. Null: calls get none.
extern void (*g_CreateArgumentsObject)(ScriptValue* result, CScriptRef* function, int32_t argc,
                                       const ScriptValue* args);
