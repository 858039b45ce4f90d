// The push instructions: constants, variables through the selector table, locals, globals,
// built-in variables and the int32 immediate.
#include "vm/run/handlers.h"

#include <cstdio>
#include <cstring>

#include "script/object_base.h"
#include "vm/calls/arg_getters.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/code/local_slots.h"
#include "vm/links/runtime_link.h"
#include "vm/run/string_entries.h"
#include "script/variable_names.h"
#include "vm/variables/gone_instance.h"
#include "vm/variables/variable_ref.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_error.h"
#include "vm/links/world_link.h"

namespace {

// Puts values on the VM stack for the push instructions. The stack grows down, so a plain push
// lowers the pointer by the size of its entry and returns the new pointer. Constants are copied
// from the operand, while a variable reference is decoded into a VarRef and read as an element, as
// a property or through the selector table, with a short cut for plain variables of self. The
// selector reads leave their reasons for failure in g_ArrayError and g_InstanceNotFound, which
// must be cleared before the read for the report to be true. A read that fails is reported and
// still pushes a 16-byte value, so the stack keeps its depth.
constexpr int32_t kUserBase = 100000;
// Read in place of the operand when the instruction carries none. Eight bytes cover the widest
// constant Push copies.
const uint8_t kNoOperand[8] = {};

// The message arguments "%s.%s(%d, %d)" of a reference.
struct RefWords {
    const char* scope;
    const char* name;
};

RefWords WordsOf(VMExecContext* ctx, const VarRef& r)
{
    return {VarRef_ScopeName(ctx, r.selector), VarRef_Name(ctx, r)};
}

// An unset value raises a reference error and an undefined one a type error. Callers are written
// to go on afterwards and still store a result.
void ThrowUnresolved(VMExecContext* ctx, const VarRef& r, bool unset)
{
    RefWords w = WordsOf(ctx, r);
    char message[512];
    std::snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.", w.scope,
                  w.name, r.id, r.index);
    (unset ? g_ScriptRuntime.throwReferenceError : g_ScriptRuntime.throwTypeError)(message);
}

// The object form of a value for a property read; false after throwing.
bool ObjectOf(VMExecContext* ctx, const VarRef& r, const ScriptValue& v, ScriptValue* object)
{
    // An object is lent by plain assignment with no reference taken, which is why the callers
    // release the target only when the source was of another kind.
    if (ValueKind(v) == VALUE_OBJECT && v.obj) {
        *object = v;
        return true;
    }
    SetUnset(*object);
    // Whatever a failed conversion left behind is released here, so after false the caller has
    // nothing to release.
    if (g_ScriptRuntime.toObject(object, &v) != 0 || ValueKind(*object) != VALUE_OBJECT || !object->obj) {
        ReleaseValue(*object);
        g_ScriptRuntime.throwTypeError("unable to convert to object");
        return false;
    }
    return true;
}

// The stored cell of a slot on an object, never made.
// selector -10: object on top, key below; the result takes the key's place.
uint8_t* PushElement(VMExecContext* ctx, const VarRef& r, uint8_t* sp)
{
    ScriptValue object, key, result;
    Stack_LoadValue(object, sp);
    Stack_LoadValue(key, sp + 16);
    // Two 16-byte entries go in and one comes out. With sp at 1000 the object is read at 1000 and
    // the key at 1016, and the result is then written at 1016. Both must be loaded before that
    // store overwrites the key.
    sp += 16;
    SetUnset(result);
    const uint32_t kind = ValueKind(object);
    if (kind == VALUE_ARRAY) {
        int32_t index;
        ValueToInt32(key, &index);
        ArrayGetValue(&result, &object, index);
    } else if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        // The flag picks the error: reference error for unset, type error for undefined.
        ThrowUnresolved(ctx, r, kind == VALUE_UNSET);
    } else if (kind == VALUE_STRING && g_ScriptRuntime.textElement(&object, &key, &result)) {
        // A primitive string's element, read as its String object answers it.
    } else {
        ScriptValue target;
        if (ObjectOf(ctx, r, object, &target)) {
            QNObjectBase* o = Object_Reach(target.obj, ctx);
            // The result stays unset here and becomes undefined at the end.
            if (o == nullptr) {
                // A missing instance, reported.
            } else if (o->className && std::strcmp(o->className, "Array") == 0) {
                // An Array object gets the key as a value; other objects need it converted to a
                // property name first.
                g_ScriptRuntime.getElement(&target, &key, &result);
            } else {
                ScriptValue name;
                SetUnset(name);
                if (g_ScriptRuntime.toString(&name, &key) == 0 && ValueKind(name) == VALUE_STRING) {
                    const char* text = name.str && name.str->text ? name.str->text : "";
                    // An own property that is still deferred is asked for first, and the ordinary
                    // lookup runs only when that gives no answer.
                    if (!Object_GetOwnWhileDeferred(o, text, &result))
                        g_ScriptRuntime.get(o, &result, text);
                }
                ReleaseValue(name);
            }
            // Only a target made by the conversion is released; an object that came from the stack
            // is released once, through its own entry.
            if (kind != VALUE_OBJECT)
                ReleaseValue(target);
        }
    }
    // A property that was not found reads as undefined, without the report an unset variable gets
    // in Push_ReadResult.
    if (ValueKind(result) == VALUE_UNSET)
        SetUndefined(result);
    ReleaseValue(object);
    ReleaseValue(key);
    // The result is not released after the store, because the stack entry now holds its reference.
    Stack_StoreValue(sp, result);
    return sp;
}

// selector -9: the object on top is replaced by its property.
uint8_t* PushProperty(VMExecContext* ctx, const VarRef& r, uint8_t* sp)
{
    ScriptValue object, result;
    // One entry is replaced by another of the same size, so sp never moves.
    Stack_LoadValue(object, sp);
    SetUnset(result);
    const uint32_t kind = ValueKind(object);
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        // With badRefsIgnored set nothing is thrown and the read yields undefined.
        if (!g_VMSwitches.badRefsIgnored)
            ThrowUnresolved(ctx, r, kind == VALUE_UNSET);
    } else if (kind == VALUE_STRING && g_ScriptRuntime.textProperty(&object, r.id, &result)) {
        // A primitive string's property, read as its String object answers it.
    } else {
        ScriptValue target;
        if (ObjectOf(ctx, r, object, &target) && r.id >= kUserBase) {
            // User variable ids start at 100000, so id 100007 is slot 7.
            const int32_t slot = r.id - kUserBase;
            QNObjectBase* reached = Object_Reach(target.obj, ctx);
            // The first object on the prototype chain that answers ends the walk. The getters are
            // given reached, the object the read began at, and not the prototype that holds the
            // property.
            for (QNObjectBase* o = reached; o; o = o->prototype) {
                ScriptValue* cell = Object_MadeCell(o, slot);
                // Deferred properties are tried only where no cell has been made yet.
                if (!cell && Object_GetDeferred(o, slot, reached, &result))
                    break;
                // An unset cell counts as absent, so it does not hide a value further up the
                // chain.
                if (!cell || ValueKind(*cell) == VALUE_UNSET)
                    continue;
                if (Value_IsAccessor(*cell))
                    g_ScriptRuntime.callGetter(reached, &result, cell);
                else
                    CopyValue(result, *cell);
                break;
            }
            if (kind != VALUE_OBJECT)
                ReleaseValue(target);
        }
    }
    if (ValueKind(result) == VALUE_UNSET)
        SetUndefined(result);
    ReleaseValue(object);
    Stack_StoreValue(sp, result);
    return sp;
}

void ReportFailedRead(VMExecContext* ctx, const VarRef& r)
{
    // The index error is tested first because it gives the most exact message; the last branch
    // serves failures that left neither mark.
    if (g_ArrayError.indexError) {
        VM_Error(ctx, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                 g_ArrayError.row, g_ArrayError.column, g_ArrayError.rowCount, g_ArrayError.rowLength,
                 r.selector, VarRef_Name(ctx, r), r.id, r.index);
    } else if (g_InstanceNotFound) {
        const char* name = g_VMWorld.objectName(r.selector);
        VM_Error(ctx, "Unable to find any instance for object index '%d' name '%s'", r.selector,
                 name ? name : "<undefined>");
    } else {
        VM_Error(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.selector,
                 VarRef_Name(ctx, r), r.id, r.index);
    }
}

// A user variable of self without an index that holds neither an array nor nothing: its copy,
// exactly as the general read gives it, without the selector and array paths. Null otherwise.
inline uint8_t* PushSelfCopy(VMExecContext* ctx, const VarRef& r, uint8_t* sp)
{
    QNObjectBase* self = VM_Self(ctx);
    // Variable_Cell is reached only for a self that has slots and an id that gives a slot of zero
    // or more.
    if (r.selector != bc::sel::Self || r.index != ARRAY_INDEX_NONE || r.id < kUserBase || !self ||
        self->slotCount == 0 || g_VariableNames.objectGlobals)
        return nullptr;
    const ScriptValue* cell = Variable_Cell(self, r.id - kUserBase);
    const uint32_t kind = cell ? ValueKind(*cell) : VALUE_UNSET;
    // Unset cells go the general way so that they are reported, and arrays so that they get its
    // array handling.
    if (kind == VALUE_UNSET || kind == VALUE_ARRAY)
        return nullptr;
    // The general read clears these too, so both routes leave the same state behind.
    g_InstanceNotFound = 0;
    g_ArrayError.indexError = 0;
    ScriptValue copy;
    CopyValue(copy, *cell);
    // sp itself is not changed, so a null return lets the caller go on with the pointer it has.
    Stack_StoreValue(sp - 16, copy);
    return sp - 16;
}

uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    VarRef r;
    // Decoding can take entries off the stack, so the reads below must use the pointer it returns.
    sp = DecodeInstructionRef(word, operand, sp, r);
    if (uint8_t* at = PushSelfCopy(ctx, r, sp))
        return at;
    // Pushed only after the short cut has returned, and popped at the single exit below. A return
    // added in between would leave the null target in place.
    VM_PushWriteTarget(nullptr);
    g_InstanceNotFound = 0;
    if (r.selector == bc::sel::Element) {
        sp = PushElement(ctx, r, sp);
    } else if (r.selector == bc::sel::Property) {
        sp = PushProperty(ctx, r, sp);
    } else {
        // Only this branch can end in ReportFailedRead, which would otherwise see the index error
        // of an earlier access.
        g_ArrayError.indexError = 0;
        ScriptValue result;
        SetUnset(result);
        const bool ok = Selector_Read(ctx, r, &result);
        sp = Push_ReadResult(ctx, r, ok, result, sp);
    }
    VM_PopWriteTarget();
    return sp;
}

} // namespace

uint8_t* Push_ReadResult(VMExecContext* ctx, const VarRef& r, bool ok, ScriptValue& result, uint8_t* sp)
{
    // A failed read is reported and the result is pushed as it stands. With objectGlobals an unset
    // value is pushed without a report.
    if (!ok)
        ReportFailedRead(ctx, r);
    else if (ValueKind(result) == VALUE_UNSET && !g_VariableNames.objectGlobals) {
        // The substitute number replaces the error; it does not accompany it.
        if (g_VMSwitches.unsetReadsNumber)
            SetReal(result, kUnsetReadValue);
        else
            VM_Error(ctx, "Variable %s.%s(%d, %d) not set before reading it.",
                     VarRef_ScopeName(ctx, r.selector), VarRef_Name(ctx, r), r.id, r.index);
    }
    sp -= 16;
    Stack_StoreValue(sp, result);
    return sp;
}

uint8_t* Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const uint32_t type = bc::t1(word);
    if (type == bc::type::Variable)
        return PushVariable(word, sp, operand, ctx);
    const uint8_t* op = bc::has_operand(word) ? operand : kNoOperand;
    switch (type) {
    // Types of equal width share a case, since the operand bytes are copied without being
    // interpreted.
    case bc::type::Double:
    case bc::type::Long:
        sp -= 8;
        std::memcpy(sp, op, 8);
        return sp;
    case bc::type::Float:
    case bc::type::Int:
    case bc::type::Bool:
        sp -= 4;
        std::memcpy(sp, op, 4);
        return sp;
    case bc::type::String: {
        sp -= 4;
        // The operand is the number of a string constant. What goes on the stack is the four-byte
        // string entry made for it.
        Stack_WriteUInt(sp, StringEntry_New(Code_StringConstant(Stack_ReadInt(op))));
        return sp;
    }
    case bc::type::DebugString: {
        // Both the hook and its text may be missing; entry 0 is pushed then, still four bytes
        // wide.
        const char* text = g_DebugBlockString ? g_DebugBlockString(Stack_ReadInt(op)) : nullptr;
        sp -= 4;
        Stack_WriteUInt(sp, text ? StringEntry_New(NewRefCountedString(text)) : 0);
        return sp;
    }
    // The value comes from the instruction word itself, not from the operand.
    case bc::type::Empty:
        sp -= 4;
        Stack_WriteInt(sp, bc::imm16(word));
        return sp;
    default: return sp;
    }
}

uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext*)
{
    sp -= 4;
    Stack_WriteInt(sp, bc::imm16(word));
    return sp;
}

// The constants of push with their operand, copied to the stack as they stand (the general
// Push's cases for these kinds, without its choice of kind at every run).
uint8_t* DoPushConst8(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext*)
{
    // There is no fallback for a missing operand as in Push, so this handler may serve only
    // instructions that carry eight operand bytes.
    sp -= 8;
    std::memcpy(sp, operand, 8);
    return sp;
}

uint8_t* DoPushConst4(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext*)
{
    // String constants must not come this way: their operand still has to be turned into a string
    // entry.
    sp -= 4;
    std::memcpy(sp, operand, 4);
    return sp;
}

namespace {

// The unset reads of push.l and push.g: reported, and an unset value pushed (the number the
// game's options may ask for instead).
__attribute__((noinline, cold)) uint8_t* PushUnset(uint8_t* sp, VMExecContext* ctx, int32_t id, bool local)
{
    // The number is pushed silently; the errors below are raised only without this option.
    if (g_VMSwitches.unsetReadsNumber) {
        ScriptValue number;
        SetReal(number, kUnsetReadValue);
        Stack_StoreValue(sp - 16, number);
        return sp - 16;
    }
    if (local)
        VM_Error(ctx, "local variable %s(%d, %d) not set before reading it.",
                 Variable_GetName(ctx->unit->name, bc::sel::Local, id), id, ARRAY_INDEX_NONE);
    else
        VM_Error(ctx, "global variable name '%s' index (%d) not set before reading it.",
                 Variable_GetName(ctx->unit->name, bc::sel::Global, id), id);
    ScriptValue unset;
    SetUnset(unset);
    Stack_StoreValue(sp - 16, unset);
    return sp - 16;
}

// push.l and push.g: a copy of the object's cell of the operand's slot.
inline uint8_t* PushCell(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx,
                         QNObjectBase* o, bool local)
{
    const int32_t id = bc::var_id(Stack_ReadUInt(bc::has_operand(word) ? operand : kNoOperand));
    // A null object, one without slots or an id below kUserBase gives no cell and is handled as
    // unset.
    const ScriptValue* cell =
        (o && o->slotCount != 0 && id >= kUserBase) ? Variable_Cell(o, id - kUserBase) : nullptr;
    if (__builtin_expect(!cell || ValueKind(*cell) == VALUE_UNSET, 0))
        return PushUnset(sp, ctx, id, local);
    // The cell keeps its value, as the stack receives a copy.
    Stack_StoreCopy(sp - 16, *cell);
    return sp - 16;
}

} // namespace

namespace {

__attribute__((noinline)) uint8_t* PushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t id = bc::var_id(Stack_ReadUInt(bc::has_operand(word) ? operand : kNoOperand));
    // The slow route of DoPushLocal, for slots outside the frame's count and for unset cells.
    const ScriptValue* cell = id >= kUserBase ? VM_LocalCell(ctx, id - kUserBase) : nullptr;
    if (!cell || ValueKind(*cell) == VALUE_UNSET)
        return PushUnset(sp, ctx, id, true);
    Stack_StoreCopy(sp - 16, *cell);
    return sp - 16;
}

} // namespace

// push.l: a set frame cell is copied without a call; everything else goes the general way.
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    // The unsigned cast lets one comparison check both ends. Id 100003 gives slot 3, while id
    // 99999 gives -1, which wraps to 4294967295 and fails the test against the local count.
    const uint32_t slot = uint32_t(bc::var_id(Stack_ReadUInt(bc::has_operand(word) ? operand : kNoOperand)) - kUserBase);
    if (__builtin_expect(slot < uint32_t(VM_LocalCount(ctx)), 1)) {
        const ScriptValue* cell = VM_LocalSlots(ctx) + slot;
        if (__builtin_expect(ValueKind(*cell) != VALUE_UNSET, 1)) {
            Stack_StoreCopy(sp - 16, *cell);
            return sp - 16;
        }
    }
    return PushLocal(word, sp, operand, ctx);
}

uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    return PushCell(word, sp, operand, ctx, Variable_GlobalObject(), false);
}

uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const int32_t id = bc::var_id(Stack_ReadUInt(bc::has_operand(word) ? operand : kNoOperand));
    ScriptValue result;
    // Zero is what gets pushed when the index is too high or the variable has no getter.
    SetReal(result, 0.0);
    if (id >= g_BuiltinVariableCount) {
        VM_Error(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", id,
                 g_BuiltinVariableCount);
    } else if (g_BuiltinVariables[id].getter) {
        // The getter is called with a null first argument and no array index.
        g_BuiltinVariables[id].getter(nullptr, ARRAY_INDEX_NONE, &result);
    }
    sp -= 16;
    Stack_StoreValue(sp, result);
    return sp;
}
