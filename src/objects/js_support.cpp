// The support built-ins through which compiled code reaches the object runtime: typeof,
// instanceof, new, object and accessor literals, closures, array literals, for-in loops, try,
// catch, finally and throw, and the test-suite printers.
#include <cstdio>
#include <cstring>

#include "core/system/console.h"
#include "objects/js_runtime.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/catch_landing.h"
#include "vm/calls/builtin_table.h"
#include "vm/calls/try_records.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/code/script.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"

// Implements the operators and statements that compiled script code reaches by calling named
// functions, registered from the table at the end. Operands come in args and a value goes out in
// result. Try blocks share a chain of records on the current frame: entering one pushes a record,
// leaving it pops the record, and the end of a finally block sends the exception saved there
// outward through Exception_Value and Exception_Thrown. A for-in loop passes one iterator value
// through creation, stepping and deletion, in that order.
#define JS_BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

namespace {

// An unset value answers "undefined" instead of raising an error, so typeof can be applied to a
// name that does not exist. Null answers "object", as the language requires, and so does an object
// value whose pointer is null. Kinds without a case, VALUE_ARRAY among them, give "[[unknown]]".
const char* TypeName(const ScriptValue* v)
{
    switch (ValueKind(*v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: return "number";
    case VALUE_STRING: return "string";
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return "undefined";
    case VALUE_OBJECT: return v->obj && v->obj->IsFunction() ? "function" : "object";
    case VALUE_NULL: return "object";
    case VALUE_BOOL: return "boolean";
    default: return "[[unknown]]";
    }
}

JS_BUILTIN(F_JS_TypeOf)
{
    SetValueString(result, TypeName(JS_Arg(argc, args, 0)));
}

// The operands arrive in reverse: for `a instanceof F`, args[0] is F and args[1] is a. Missing
// operands are reported first, the left one before the right, and result is not written in those
// two cases. From then on result holds false until hasInstance gives a real answer.
JS_BUILTIN(F_JS_InstanceOf)
{
    const ScriptValue* constructor = JS_Arg(argc, args, 0);
    const ScriptValue* value = JS_Arg(argc, args, 1);
    if (ValueKind(*value) == VALUE_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (ValueKind(*constructor) == VALUE_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    JS_SetBool(result, false);
    if (ValueKind(*constructor) != VALUE_OBJECT) {
        JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
        return;
    }
    QNObjectBase* object = constructor->obj;
    if (!object)
        return;
    if (!object->IsFunction()) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* function = static_cast<CScriptRef*>(object);
    if (!function->hasInstance) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The answer has three states: 1 is a match, 2 means the left-hand value was not an object and
    // becomes a TypeError, and anything else leaves false.
    const int answer = function->hasInstance(function, value);
    if (answer == 2) {
        JS_ThrowTypeError("Left-hand side of instanceof is not an object");
        return;
    }
    JS_SetBool(result, answer == 1);
}

// The function to construct is args[0] and the constructor's own arguments follow it. For `new
// F(a, b)` argc is 3, and construct receives argc 2 with args + 1 pointing at a. An unset target
// gives a ReferenceError, while other unusable targets give a TypeError.
JS_BUILTIN(F_JS_New)
{
    const ScriptValue* target = JS_Arg(argc, args, 0);
    if (argc < 1 || ValueKind(*target) != VALUE_OBJECT) {
        if (argc >= 1 && ValueKind(*target) == VALUE_UNSET)
            JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        else
            JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    QNObjectBase* object = target->obj;
    if (!object || !object->IsFunction()) {
        JS_ThrowTypeError("Trying to construct something that isn't a function");
        return;
    }
    auto* function = static_cast<CScriptRef*>(object);
    if (!function->construct) {
        JS_ThrowTypeError("Trying to construct something that does not have a constructor");
        return;
    }
    JSWriteTarget writes(function);
    function->construct(result, JS_AsInstance(function), other, argc - 1, args + 1);
}

// Releases the value; no property is removed.
JS_BUILTIN(F_JS_Delete)
{
    if (argc > 0)
        ReleaseValue(args[0]);
    ReleaseValue(*result);
}

JS_BUILTIN(F_JS_This)
{
    ReleaseValue(*result);
    JS_SetObject(result, JS_Self(self));
}

JS_BUILTIN(F_JS_Other)
{
    ReleaseValue(*result);
    JS_SetObject(result, JS_Self(other));
}

JS_BUILTIN(F_JS_Null)
{
    ReleaseValue(*result);
    result->kind = VALUE_NULL;
}

JS_BUILTIN(F_JS_GlobalScope)
{
    ReleaseValue(*result);
    JS_SetObject(result, g_VariableNames.globalObject);
}

// The arguments are name and value pairs. An unpaired last argument is ignored: with argc 5 the
// loop runs for i = 0 and 2 and stops at 4. A pair whose name does not convert to a string is
// skipped, and the rest are still added.
JS_BUILTIN(F_JS_NewObject)
{
    QNObjectBase* object = JS_NewPlainObject();
    JSWriteTarget writes(object);
    for (int i = 0; i + 1 < argc; i += 2) {
        ScriptValue name;
        SetUnset(name);
        if (F_JS_ToString(&name, &args[i]) == JS_DONE && ValueKind(name) == VALUE_STRING)
            object->AddValue(JS_TextOf(&name), &args[i + 1], PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
        ReleaseValue(name);
    }
    ReleaseValue(*result);
    JS_SetObject(result, object);
}

// The setter comes first in args and the getter second, the reverse of the order JS_NewAccessor
// takes.
JS_BUILTIN(F_JS_NewProperty)
{
    QNObjectBase* getter = JS_HeldObject(JS_Arg(argc, args, 1));
    QNObjectBase* setter = JS_HeldObject(JS_Arg(argc, args, 0));
    ReleaseValue(*result);
    JS_SetObject(result, JS_NewAccessor(getter, setter));
}

// Looping over undefined, null or an unset value is not an error: result is released and no
// iterator is made. Other values go through F_JS_ToObject, so a string is walked as a String
// object with one property for each UTF-16 unit.
JS_BUILTIN(F_JS_ForInIterator)
{
    const ScriptValue* value = JS_Arg(argc, args, 0);
    const uint32_t kind = ValueKind(*value);
    ReleaseValue(*result);
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET)
        return;
    ScriptValue object;
    SetUnset(object);
    if (F_JS_ToObject(&object, value) != JS_DONE || !JS_HeldObject(&object)) {
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    QNObjectBase* walked = JS_ObjectOf(&object);
    if (!walked)
        return;   // a missing instance, reported
    result->ptr = JS_NewPropertyIterator(walked, PROP_ENUMERABLE, true, false, nullptr);
    result->flags = 0;
    result->kind = VALUE_ITERATOR;
}

const char kInbalance[] =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

JS_BUILTIN(F_JS_ForInIteratorGetNext)
{
    const ScriptValue* value = JS_Arg(argc, args, 0);
    ReleaseValue(*result);
    if (ValueKind(*value) != VALUE_ITERATOR) {
        RuntimeError("%s", kInbalance);
        return;
    }
    // Undefined is the end mark that tells the loop there are no more names.
    if (!JS_PropertyIteratorNext(static_cast<CPropertyIterator*>(value->ptr), result))
        SetUndefined(*result);
}

// Frees the iterator and turns its cell into undefined. A second call on the same cell therefore
// returns at the first test instead of freeing the iterator twice. Undefined is accepted quietly,
// but any other kind means the stack does not hold what the loop left there.
JS_BUILTIN(F_JS_ForInIteratorDelete)
{
    const ScriptValue* value = JS_Arg(argc, args, 0);
    if (ValueKind(*value) == VALUE_UNDEFINED)
        return;
    if (ValueKind(*value) != VALUE_ITERATOR) {
        RuntimeError("%s", kInbalance);
        return;
    }
    JS_FreePropertyIterator(static_cast<CPropertyIterator*>(value->ptr));
    args[0].ptr = nullptr;
    SetUndefined(args[0]);
}

// Pushes a record for the try block being entered. The two arguments are stored in the record as
// they come, next to the hook index and depth that VM_TryHookedAt works out from the address just
// past the last argument. Without a running frame or both arguments nothing is pushed.
JS_BUILTIN(F_JS_TryHook)
{
    VMExecContext* ctx = g_CurrentContext;
    if (!ctx || !ctx->frame || argc < 2)
        return;
    int32_t hook = -1, depth = 0;
    VM_TryHookedAt(ctx, reinterpret_cast<const uint8_t*>(args + argc), &hook, &depth);
    // A try block entered inside a finally block keeps the block's exception below its record.
    VM_DropRunningFinally(ctx->frame, hook >= 0 ? ctx->offsets[hook] : -1);
    // The new record links to the old top, so this top must be read after VM_DropRunningFinally
    // has had its chance to remove records.
    auto* record = new TryRecord{VM_TryTop(ctx->frame), GetArgInt32(args, 0), GetArgInt32(args, 1), hook, depth};
    VM_SetTryTop(ctx->frame, record);
}

// Pops the frame's newest try block; a running finally block above it was left.
JS_BUILTIN(F_JS_TryUnhook)
{
    VMExecContext* ctx = g_CurrentContext;
    if (!ctx || !ctx->frame)
        return;
    // The next pointer is read and made the new top before the record is freed. A null return
    // means no try block is left to pop.
    if (TryRecord* top = VM_DropRunningFinally(ctx->frame)) {
        VM_SetTryTop(ctx->frame, top->next);
        VM_FreeTryRecord(top);
    }
}

JS_BUILTIN(F_JS_Throw)
{
    JS_ThrowValue(JS_Arg(argc, args, 0));
}

// Marks the exception as handled. Until both variables are cleared, the runtime still sees a throw
// in progress.
JS_BUILTIN(F_JS_FinishCatch)
{
    Exception_Thrown = 0;
    Exception_CatchContext = nullptr;
}

// The end of a finally block: the exception it ran for, if it ran for one, goes on outward. The
// end of another block nested in its code leaves it running; one outside its code means it was
// left.
JS_BUILTIN(F_JS_FinishFinally)
{
    VMExecContext* ctx = g_CurrentContext;
    if (!ctx || !ctx->frame)
        return;
    const int32_t at = VM_CurrentOffset(ctx);
    // Dropping is told the current offset so that it can tell nested blocks from ones that were
    // left. The test below then lets only the running record whose finishOffset is exactly this
    // offset rethrow; otherwise the block ends normally.
    TryRecord* top = VM_DropRunningFinally(ctx->frame, at);
    if (!top || !top->running || at != top->finishOffset)
        return;
    // The record leaves the chain before unwinding starts, so the search for a handler begins at
    // the next outer try block and cannot find this one again. The exception is moved out first,
    // and running is cleared, because the record is about to be freed.
    VM_SetTryTop(ctx->frame, top->next);
    ReleaseValue(Exception_Value);
    MoveValue(Exception_Value, top->exception);
    top->running = false;
    VM_FreeTryRecord(top);
    Exception_Thrown = 1;
    JS_UnwindException();
    AssignCopy(*result, Exception_Value);
}

// A missing or null text prints as an empty line of output text. Passing it through "%s" keeps
// percent signs in the script's text from being read as format directives.
JS_BUILTIN(F_JS_Print)
{
    const char* text = argc > 0 ? GetArgString(args, 0) : nullptr;
    DebugConsole->Output("%s", text ? text : "");
}

JS_BUILTIN(F_JS_Fail)
{
    const char* text = argc > 0 ? GetArgString(args, 0) : nullptr;
    RuntimeError("%s", text ? text : "");
}

// Makes a function object for a script, as a closure expression needs. args[0] is the script's
// index plus VARIABLE_ID_USER_BASE; an index without a script leaves result untouched.
JS_BUILTIN(F_JS_ScriptRef)
{
    CScript* script = Script_Get(GetArgInt32(args, 0) - VARIABLE_ID_USER_BASE);
    if (!script)
        return;
    CScriptRef* function = JS_NewFunction();
    function->construct = JS_Function_Construct;
    // The closure keeps the current locals as its scope, and the count of locals given out goes up
    // by one for each closure made over them.
    if (VMExecContext* ctx = g_CurrentContext) {
        if (VM_Locals(ctx)) {
            JS_SetObject(&function->scope, VM_Locals(ctx));
            VM_SetLocalsGiven(ctx, VM_LocalsGiven(ctx) + 1);
        }
    }
    function->script = script;
    function->code = script->code;
    function->AddReal("length", script->code ? double(script->code->argCount) : 0.0, 0);
    // Function and prototype refer to each other: the prototype's "constructor" is the function,
    // and slot 0 of the function holds the prototype.
    QNObjectBase* prototype = JS_NewObject(JS_ObjectPrototype, "FunctionPrototype");
    prototype->AddObject("constructor", function, PROP_WRITABLE | PROP_CONFIGURABLE);
    ScriptValue* slot0 = function->GetSlotOrEnd(0);
    JS_SetObject(slot0, prototype);
    slot0->flags = PROP_WRITABLE | PROP_CONFIGURABLE;
    ReleaseValue(*result);
    JS_SetObject(result, function);
}

// Room is made for at least 8 elements: 3 arguments give a capacity of 8 and a slotCount of 3,
// while 12 give 12 for both. The elements are written straight into the slots, so their property
// flags have to be set here too.
JS_BUILTIN(F_JS_NewArray)
{
    QNObjectBase* array = JS_NewArrayObject(result, uint32_t(argc > 8 ? argc : 8));
    QNObjectBase* store = JS_ElementStore(array);
    JSWriteTarget writes(store);
    store->slotCount = uint32_t(argc);
    for (int i = 0; i < argc; ++i) {
        CopyValue(store->slots[i], args[i]);
        store->slots[i].flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    }
}

JS_BUILTIN(F_JS_NewBSLArray)
{
    ReleaseValue(*result);
    result->kind = VALUE_ARRAY;
    result->arr = CreateArray(result);
    JSWriteTarget writes(nullptr);
    for (int i = 0; i < argc; ++i)
        ArraySetValue(result, &args[i], i);
}

struct SupportEntry {
    const char* name;
    BuiltinFn fn;
    int32_t argCount;
};

// An argCount of 0 does not mean that a function reads no arguments: @@script_ref@@ reads args[0],
// and @@NewArray@@ takes as many as argc says. Four names share F_JS_Fail.
const SupportEntry kSupport[] = {
    {"$PRINT", F_JS_Print, 1},
    {"$FAIL", F_JS_Fail, 1},
    {"$ERROR", F_JS_Fail, 1},
    {"ERROR", F_JS_Fail, 1},
    {"testFailed", F_JS_Fail, 1},
    {"@@typeof@@", F_JS_TypeOf, 1},
    {"@@new@@", F_JS_New, 1},
    {"@@delete@@", F_JS_Delete, 1},
    {"@@try_hook@@", F_JS_TryHook, 2},
    {"@@try_unhook@@", F_JS_TryUnhook, 0},
    {"@@throw@@", F_JS_Throw, 1},
    {"@@finish_catch@@", F_JS_FinishCatch, 0},
    {"@@finish_finally@@", F_JS_FinishFinally, 0},
    {"@@script_ref@@", F_JS_ScriptRef, 0},
    {"@@instanceof@@", F_JS_InstanceOf, 2},
    {"@@This@@", F_JS_This, 0},
    {"@@Null@@", F_JS_Null, 0},
    {"@@Other@@", F_JS_Other, 0},
    {"@@GlobalScope@@", F_JS_GlobalScope, 0},
    {"@@NewBSLArray@@", F_JS_NewBSLArray, 0},
    {"@@NewArray@@", F_JS_NewArray, 0},
    {"@@NewObject@@", F_JS_NewObject, 0},
    {"@@NewProperty@@", F_JS_NewProperty, 0},
    {"@@ForInIterator@@", F_JS_ForInIterator, 0},
    {"@@ForInIteratorGetNext@@", F_JS_ForInIteratorGetNext, 0},
    {"@@ForInIteratorDelete@@", F_JS_ForInIteratorDelete, 0},
};

} // namespace

void JS_RegisterFunctions()
{
    for (const SupportEntry& e : kSupport)
        Function_Add(e.name, e.fn, e.argCount, 1);
}
