// Making the runtime's objects: plain objects, function objects, native functions and accessor
// objects, and the references to the built-in prototypes.
#include <cstring>
#include <initializer_list>

#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/variables/runtime_globals.h"

// Creates the runtime's objects and holds the shared pointers to the built-in prototypes.
// JS_NewObject and JS_NewFunction size an object by the current number of instance names, leave
// its slots unset and attach the three standard operations; the function makers build on the
// latter. A new function takes JS_FunctionPrototype as it stands at that moment, so JS_Init must
// fill the pointer first. JS_NewAccessor is the exception, a bare object of two slots.
QNObjectBase* JS_FunctionPrototype = nullptr;
QNObjectBase* JS_ObjectPrototype = nullptr;
QNObjectBase* JS_ArrayPrototype = nullptr;
QNObjectBase* JS_StringPrototype = nullptr;
QNObjectBase* JS_BooleanPrototype = nullptr;
QNObjectBase* JS_NumberPrototype = nullptr;
QNObjectBase* JS_DatePrototype = nullptr;
QNObjectBase* JS_RegExpPrototype = nullptr;
QNObjectBase* JS_ErrorPrototype = nullptr;
QNObjectBase* JS_EvalErrorPrototype = nullptr;
QNObjectBase* JS_RangeErrorPrototype = nullptr;
QNObjectBase* JS_ReferenceErrorPrototype = nullptr;
QNObjectBase* JS_SyntaxErrorPrototype = nullptr;
QNObjectBase* JS_TypeErrorPrototype = nullptr;
QNObjectBase* JS_URIErrorPrototype = nullptr;
QNObjectBase* JS_BuiltinsObject = nullptr;
ScriptValue JS_ObjectConstructor = {{0}, 0, VALUE_UNDEFINED};

ScriptValue JS_UndefinedValue = {{0}, 0, VALUE_UNDEFINED};
// Real 0 until StepGlobal stores NaN here, and infinity in the next one, so neither is usable
// before JS_Init.
ScriptValue JS_NaNValue = {{0}, 0, VALUE_REAL};
ScriptValue JS_InfinityValue = {{0}, 0, VALUE_REAL};

// Drops the pointers without freeing the objects. The shared undefined, NaN and infinity values
// are left alone, since they refer to no object.
void JS_ForgetRuntimeObjects()
{
    for (QNObjectBase** p : {&JS_FunctionPrototype, &JS_ObjectPrototype, &JS_ArrayPrototype, &JS_StringPrototype,
                             &JS_BooleanPrototype, &JS_NumberPrototype, &JS_DatePrototype, &JS_RegExpPrototype,
                             &JS_ErrorPrototype, &JS_EvalErrorPrototype, &JS_RangeErrorPrototype,
                             &JS_ReferenceErrorPrototype, &JS_SyntaxErrorPrototype, &JS_TypeErrorPrototype,
                             &JS_URIErrorPrototype, &JS_BuiltinsObject})
        *p = nullptr;
    SetUndefined(JS_ObjectConstructor);
    RuntimeGlobals_Forget();
}

const ScriptValue* JS_Arg(int32_t argc, const ScriptValue* args, int32_t i)
{
    // A missing argument reads as the shared undefined value, never as null: with argc 1, index 1
    // gives &JS_UndefinedValue.
    return i >= 0 && i < argc ? &args[i] : &JS_UndefinedValue;
}

// The old content is not released, so a cell in use needs ReleaseValue first. Flags are cleared,
// so attributes have to be set afterwards.
void JS_SetObject(ScriptValue* v, QNObjectBase* object)
{
    v->obj = object;
    v->flags = 0;
    v->kind = VALUE_OBJECT;
}

bool JS_HasClass(const QNObjectBase* object, const char* className)
{
    // Compares the text, not the pointer; a null object or an object without a class name gives
    // false.
    return object && object->className && std::strcmp(object->className, className) == 0;
}

bool JS_IsAccessorCell(const ScriptValue* cell)
{
    return Value_IsAccessor(*cell);
}

namespace {

void SetStandardOperations(QNObjectBase* object)
{
    object->getOwnProperty = JS_DefaultGetOwnProperty;
    object->deleteProperty = JS_DefaultDelete;
    object->defineOwnProperty = JS_DefaultDefineOwnProperty;
}

} // namespace

QNObjectBase* JS_NewObject(QNObjectBase* prototype, const char* className)
{
    QNObjectBase* object = QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false);
    object->prototype = prototype;
    object->className = className;
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    SetStandardOperations(object);
    return object;
}

QNObjectBase* JS_NewPlainObject()
{
    return JS_NewObject(JS_ObjectPrototype, "Object");
}

CScriptRef* JS_NewFunction()
{
    auto* function = new CScriptRef(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET);
    function->prototype = JS_FunctionPrototype;
    function->className = "Function";
    SetStandardOperations(function);
    function->hasInstance = JS_Function_HasInstance;
    return function;
}

CScriptRef* JS_NewBuiltinFunction(ScriptRefNativeFn native, int32_t length, bool isConstructor)
{
    CScriptRef* function = JS_NewFunction();
    function->native = native;
    if (isConstructor)
        function->construct = JS_ConstructPlainObject;
    // Attributes of 0 make "length" read-only and impossible to delete.
    function->AddReal("length", double(length), 0);
    return function;
}

void JS_AddMethods(QNObjectBase* object, const JSMethod* methods, size_t count)
{
    // A table entry without a function is skipped, so its name is not added at all.
    for (size_t i = 0; i < count; ++i)
        if (methods[i].fn)
            object->AddObject(methods[i].name, JS_NewBuiltinFunction(methods[i].fn, methods[i].length, false),
                          methods[i].attributes);
}

QNObjectBase* JS_NewAccessor(QNObjectBase* getter, QNObjectBase* setter)
{
    // Slot 0 is the getter and slot 1 the setter. A missing part leaves its slot unset, which
    // AccessorPart in js_property.cpp reports as null.
    QNObjectBase* accessor = QNObjectBase::Alloc(2, VALUE_UNSET, false);
    accessor->objectKind = OBJECT_ACCESSOR;
    QNObjectBase* parts[2] = {getter, setter};
    for (int i = 0; i < 2; ++i) {
        if (!parts[i])
            continue;
        ScriptValue* cell = accessor->GetSlotOrEnd(i);
        cell->obj = parts[i];
        cell->flags = 0;
        // The part is a function object but carries the accessor kind, so code reading these slots
        // must take cell->obj and not test for VALUE_OBJECT.
        cell->kind = VALUE_ACCESSOR;
    }
    return accessor;
}

QNObjectBase* JS_NewBuiltinAccessor(ScriptRefNativeFn getter, ScriptRefNativeFn setter)
{
    // A null native gives a null part, so a read-only property is made by passing no setter.
    CScriptRef* get = getter ? JS_NewBuiltinFunction(getter, 0, false) : nullptr;
    CScriptRef* set = setter ? JS_NewBuiltinFunction(setter, 0, false) : nullptr;
    return JS_NewAccessor(get, set);
}
