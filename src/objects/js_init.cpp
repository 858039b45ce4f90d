// JS_Init: the fixed objects of the object runtime, made once per game load on the global
// object in twelve steps (Function, the global object and "bw", Object, Array, String, Math,
// Boolean, the error types, Number, Date, RegExp, JSON). Each step takes its methods from the
// table in its object's file. Every global slot it leaves holding an object is recorded as the
// runtime's own, which a load gives back.
#include <cmath>
#include <cstring>
#include <limits>

#include "objects/builtins/builtins.h"
#include "objects/js_runtime.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "vm/variables/runtime_globals.h"
#include "vm/values/constants.h"
#include "script/variable_names.h"

namespace {

// Builds the standard objects in a fixed order, each step making a prototype or holder object,
// filling it from a method table and naming it on the global object. The steps share the
// JS_*Prototype pointers, so order matters: the function prototype must exist before a native
// function is made, and the object prototype before the types that inherit from it. JS_Init runs
// the steps between pushing and popping a write target, then records what the global object holds.
// The constant here marks slots that can be rewritten and deleted but are not enumerable.
constexpr uint32_t kMethodAttrs = PROP_WRITABLE | PROP_CONFIGURABLE;

void SetPrototypeSlot(QNObjectBase* constructor, QNObjectBase* prototype, uint32_t attributes)
{
    ScriptValue* slot0 = constructor->GetSlotOrEnd(0);
    // JS_SetObject overwrites a cell without releasing it, so the old content has to go first.
    ReleaseValue(*slot0);
    JS_SetObject(slot0, prototype);
    // Set after JS_SetObject, which clears the flags to 0.
    slot0->flags = attributes;
}

CScriptRef* Native(ScriptRefNativeFn native, int32_t length, ScriptRefNativeFn construct = nullptr)
{
    CScriptRef* function = JS_NewBuiltinFunction(native, length, false);
    // The false asks for no stock construct handler; the one passed in is stored instead. Left
    // out, it is null, as for Object, whose handler StepObject assigns later.
    function->construct = construct;
    return function;
}

// Prototype P with class name, its constructor C ("constructor" on P, P in C's slot 0) and the
// global name of C.
void Link(QNObjectBase* global, const char* name, QNObjectBase* prototype, CScriptRef* constructor,
          uint32_t slotAttributes)
{
    // Attributes of 0 make the link fixed: JS_CanPut refuses a write to it and JS_DefaultDelete
    // refuses to remove it. The global name below gets the same treatment.
    prototype->AddObject("constructor", constructor, 0);
    // Array and String pass 0 here, so their prototype slot is read-only; Boolean, Date and RegExp
    // pass kMethodAttrs.
    SetPrototypeSlot(constructor, prototype, slotAttributes);
    global->AddObject(name, constructor, 0);
}

void StepFunction(QNObjectBase* global)
{
    // Built by hand because JS_NewFunction takes its prototype from JS_FunctionPrototype, the very
    // object being made here.
    auto* fp = new CScriptRef(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET);
    // A provisional link: StepObject points it at the object prototype once that exists.
    fp->prototype = JS_FunctionPrototype;
    fp->className = "Function";
    fp->getOwnProperty = JS_DefaultGetOwnProperty;
    fp->deleteProperty = JS_DefaultDelete;
    fp->defineOwnProperty = JS_DefaultDefineOwnProperty;
    // Has to come before JS_AddMethods and Native, since the functions they make copy this pointer
    // as their prototype.
    JS_FunctionPrototype = fp;
    // Differs from the "Function" of ordinary functions, so JS_HasClass tells this object apart
    // from them.
    fp->className = "[[Function]]";
    JS_AddMethods(fp, JS_FunctionPrototypeMethods);
    fp->native = JS_Function_prototype_Call;
    fp->AddReal("length", 0.0, 0);
    CScriptRef* f = Native(JS_Function_Construct_Empty, 0, JS_Function_Construct_Empty);
    fp->AddObject("constructor", f, 0);
    SetPrototypeSlot(f, fp, kMethodAttrs);
    global->AddObject("Function", f, 0);
}

void StepGlobal(QNObjectBase* global)
{
    // These shared values start as undefined and real 0, so they are filled before being added
    // below. StepNumber reads JS_NaNValue again for its own "NaN".
    SetUndefined(JS_UndefinedValue);
    SetReal(JS_NaNValue, JS_NaN());
    SetReal(JS_InfinityValue, std::numeric_limits<double>::infinity());
    global->AddValue("undefined", &JS_UndefinedValue, 0);
    global->AddValue("NaN", &JS_NaNValue, 0);
    global->AddValue("Infinity", &JS_InfinityValue, 0);
    JS_AddMethods(global, JS_GlobalFunctions);
    // The global object was not made by JS_NewObject, so its class, extensible flag and three
    // standard operations are set here by hand.
    global->prototype = JS_ObjectPrototype;
    global->className = "Object";
    global->flags |= OBJECT_FLAG_EXTENSIBLE;
    global->getOwnProperty = JS_DefaultGetOwnProperty;
    global->deleteProperty = JS_DefaultDelete;
    global->defineOwnProperty = JS_DefaultDefineOwnProperty;

    QNObjectBase* bw = JS_NewObject(JS_ObjectPrototype, "Object");
    JS_BuiltinsObject = bw;
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
        const BuiltinFunction& f = g_BuiltinFunctions[i];
        // The declared argument count becomes the function's "length".
        bw->AddObject(f.name, JS_NewBuiltinFunction(f.fn, f.argCount, false), PROP_ENUMERABLE);
    }
    // The constant called "global" is left out because that name is bound to the global object
    // itself further down. Entries without a name are passed over.
    for (int32_t i = 0; i < g_Constants.count; ++i)
        if (g_Constants.names[i] && std::strcmp(g_Constants.names[i], "global") != 0)
            bw->AddValue(g_Constants.names[i], &g_Constants.values[i], PROP_ENUMERABLE);
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const BuiltinVariable& v = g_BuiltinVariables[i];
        // These become accessors built from the variable's getter and setter, not stored values
        // that could go stale.
        if (v.name && Variable_IsGlobalBuiltIn(v.name))
            bw->AddObject(v.name, JS_NewNativeAccessor(v.getter, v.setter), PROP_ENUMERABLE);
    }
    global->AddObject("bw", bw, PROP_ENUMERABLE);
    global->AddObject("global", global, PROP_ENUMERABLE);
    // The scope chain is the global object, then bw, then null as its end.
    global->scopeNext = bw;
    bw->scopeNext = nullptr;
}

void StepObject(QNObjectBase* global)
{
    // Made before the prototype, which needs it as "constructor"; the link back through slot 0
    // follows once the prototype exists. It is also kept in JS_ObjectConstructor, which
    // js_install.cpp marks for the collector.
    CScriptRef* oc = Native(JS_Object_CallFn, 0);
    JS_SetObject(&JS_ObjectConstructor, oc);
    // The null parent ends the prototype chain here, which is what stops walks such as
    // ChainOperation.
    QNObjectBase* op = JS_NewObject(nullptr, "[[Object]]");
    op->AddObject("constructor", oc, kMethodAttrs);
    JS_AddMethods(op, JS_ObjectPrototypeMethods);
    JS_ObjectPrototype = op;
    // Completes the link StepFunction could not make: function, function prototype, object
    // prototype, null.
    JS_FunctionPrototype->prototype = op;
    oc->AddReal("length", 1.0, 0);
    JS_AddMethods(oc, JS_ObjectFunctions);
    oc->construct = JS_Object_ConstructFn;
    SetPrototypeSlot(oc, op, kMethodAttrs);
    global->AddObject("Object", oc, 0);
}

void StepArray(QNObjectBase* global)
{
    QNObjectBase* ap = JS_NewObject(JS_ObjectPrototype, "Object");
    JS_ArrayPrototype = ap;
    // The brackets keep JS_HasClass(ap, "Array") false, so JS_Put and JS_DefaultDelete treat digit
    // names on the prototype as plain properties, not elements.
    ap->className = "[[Array]]";
    JS_AddMethods(ap, JS_ArrayPrototypeMethods);
    CScriptRef* ac = Native(JS_Array_Construct, 0, JS_Array_Construct);
    JS_AddMethods(ac, JS_ArrayFunctions);
    Link(global, "Array", ap, ac, 0);
}

void StepString(QNObjectBase* global)
{
    QNObjectBase* sp = JS_NewObject(JS_ObjectPrototype, "[[String]]");
    JS_StringPrototype = sp;
    JS_AddMethods(sp, JS_StringPrototypeMethods);
    // Names starting with "[[" are hidden by the property iterator unless internal names are asked
    // for.
    sp->AddString("[[PrimitiveValue]]", "", 0);
    CScriptRef* sc = Native(JS_String_CallFn, 1, JS_NewStringObject);
    JS_AddMethods(sc, JS_StringFunctions);
    Link(global, "String", sp, sc, 0);
}

void StepMath(QNObjectBase* global)
{
    QNObjectBase* math = JS_NewObject(JS_ObjectPrototype, "Math");
    static const struct {
        const char* name;
        double value;
    } kConstants[] = {{"E", 2.718281828459045},     {"LN10", 2.302585092994046},   {"LN2", 0.6931471805599453},
                      {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
                      {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
    for (const auto& c : kConstants)
        math->AddReal(c.name, c.value, 0);
    JS_AddMethods(math, JS_MathFunctions);
    global->AddObject("Math", math, 0);
}

void StepBoolean(QNObjectBase* global)
{
    QNObjectBase* bp = JS_NewObject(JS_ObjectPrototype, "Boolean");
    JS_BooleanPrototype = bp;
    bp->AddBool("[[PrimitiveValue]]", false, 0);
    JS_AddMethods(bp, JS_BooleanPrototypeMethods);
    CScriptRef* bc = Native(JS_Boolean_CallFn, 0, JS_NewBooleanObject);
    Link(global, "Boolean", bp, bc, kMethodAttrs);
}

void StepErrors(QNObjectBase* global)
{
    CScriptRef* constructors[7];
    // Entry 0 has to be the one that fills JS_ErrorPrototype: round 0 hangs from the object
    // prototype, and rounds 1 to 6 take JS_ErrorPrototype as their parent.
    for (int i = 0; i < 7; ++i) {
        const JSErrorType& type = JS_ErrorTypes[i];
        QNObjectBase* parent = i == 0 ? JS_ObjectPrototype : JS_ErrorPrototype;
        QNObjectBase* ep = JS_NewObject(parent, "[[Error]]");
        *type.prototype = ep;
        ep->AddString("name", type.name, kMethodAttrs);
        ep->AddString("message", "", kMethodAttrs);
        JS_AddMethods(ep, JS_ErrorPrototypeMethods);
        CScriptRef* ec = Native(type.construct, 0, type.construct);
        ep->AddObject("constructor", ec, 0);
        SetPrototypeSlot(ec, ep, kMethodAttrs);
        constructors[i] = ec;
    }
    // The global names wait for a second pass, so none appears before the seven prototype and
    // constructor pairs are complete.
    for (int i = 0; i < 7; ++i)
        global->AddObject(JS_ErrorTypes[i].name, constructors[i], 0);
}

void StepNumber(QNObjectBase* global)
{
    QNObjectBase* np = JS_NewObject(JS_ObjectPrototype, "Number");
    JS_NumberPrototype = np;
    JS_AddMethods(np, JS_NumberPrototypeMethods);
    np->AddReal("[[PrimitiveValue]]", 0.0, 0);
    CScriptRef* nc = Native(JS_Number_CallFn, 0, JS_NewNumberObject);
    np->AddObject("constructor", nc, 0);
    nc->AddReal("MAX_VALUE", std::numeric_limits<double>::max(), 0);
    // denorm_min is the smallest positive double, about 4.9e-324; min() would give the smallest
    // normal one, about 2.2e-308.
    nc->AddReal("MIN_VALUE", std::numeric_limits<double>::denorm_min(), 0);
    nc->AddValue("NaN", &JS_NaNValue, 0);
    nc->AddReal("NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity(), 0);
    nc->AddReal("POSITIVE_INFINITY", std::numeric_limits<double>::infinity(), 0);
    nc->prototype = JS_ObjectPrototype;
    SetPrototypeSlot(nc, np, kMethodAttrs);
    global->AddObject("Number", nc, 0);
}

void StepDate(QNObjectBase* global)
{
    QNObjectBase* dp = JS_NewObject(JS_ObjectPrototype, "Date");
    JS_DatePrototype = dp;
    JS_AddMethods(dp, JS_DatePrototypeMethods);
    CScriptRef* dc = Native(JS_Date_CallFn, 7, JS_Date_ConstructFn);
    JS_AddMethods(dc, JS_DateFunctions);
    Link(global, "Date", dp, dc, kMethodAttrs);
}

void StepRegExp(QNObjectBase* global)
{
    QNObjectBase* rp = JS_NewObject(JS_ObjectPrototype, "RegExp");
    JS_RegExpPrototype = rp;
    JS_AddMethods(rp, JS_RegExpPrototypeMethods);
    CScriptRef* rc = Native(JS_RegExp_CallFn, 2, JS_RegExp_ConstructFn);
    Link(global, "RegExp", rp, rc, kMethodAttrs);
}

void StepJSON(QNObjectBase* global)
{
    QNObjectBase* json = JS_NewObject(JS_ObjectPrototype, "JSON");
    JS_AddMethods(json, JS_JSONFunctions);
    global->AddObject("JSON", json, 0);
}

// Records every global slot that holds an object as the runtime's own. Run as JS_Init ends,
// before any game code, so that everything there is the runtime's.
void RecordRuntimeGlobals(QNObjectBase* global)
{
    // Properties can sit in the flat slot array, the property map or both, so both are walked. In
    // the map a hash of 0 marks an empty entry, and the key is the slot number.
    for (uint32_t i = 0; global->slots && i < global->slotCount; ++i)
        RuntimeGlobals_Record(global, int32_t(i));
    if (const PropertyMap* map = global->propertyMap())
        for (int i = 0; i < map->Capacity(); ++i)
            if (map->EntryAt(i).hash != 0)
                RuntimeGlobals_Record(global, map->EntryAt(i).key);
}

} // namespace

void JS_Init()
{
    QNObjectBase* global = g_VariableNames.globalObject;
    if (!global)
        return;
    // The link goes in before the objects are built, and the records of an earlier load are
    // dropped before RecordRuntimeGlobals adds new ones.
    JS_ActivateRuntimeLink();
    RuntimeGlobals_Forget();
    // A constructor's prototype object sits in slot 0 and an array's elements in slot 1: in a
    // game that names no variable, those names take the two slots before any other.
    if (Variable_InstanceNameCount() == 0) {
        // The probe is only a vehicle for registering names. The order of the two calls decides
        // the numbers: "prototype" takes slot 0 and "[[ElementStore]]" slot 1.
        QNObjectBase probe(0, VALUE_UNSET);
        Variable_FindOrAddSlot(&probe, "prototype");
        Variable_FindOrAddSlot(&probe, "[[ElementStore]]");
    }
    // The early return for a missing global object comes before this push, so the push and the pop
    // at the end stay paired.
    if (g_PushWriteTarget)
        g_PushWriteTarget(global);
    StepFunction(global);
    StepGlobal(global);
    StepObject(global);
    StepArray(global);
    StepString(global);
    StepMath(global);
    StepBoolean(global);
    StepErrors(global);
    StepNumber(global);
    StepDate(global);
    StepRegExp(global);
    StepJSON(global);
    // Must follow the last step, because it records just what it finds at that moment.
    RecordRuntimeGlobals(global);
    if (g_PopWriteTarget)
        g_PopWriteTarget();
}
