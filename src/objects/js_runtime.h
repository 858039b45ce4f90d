// The JavaScript-style object runtime of object-globals games: the built-in prototypes and
// constructors JS_Init makes, plain and function objects, property access with attributes and
// accessors, calls of function objects, the error objects the runtime throws, and the
// exception state the interpreter unwinds by. Conversions are in js_convert.h.
//
// Attribute words of property cells: 1 enumerable, 2 configurable, 4 writable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/values/js_convert.h"
#include "script/script_ref.h"
#include "script/string_units.h"
#include "vm/links/runtime_link.h"
#include "vm/variables/gone_instance.h"

class CInstance;

// ---- objects JS_Init makes (null before the first JS_Init) ----

extern QNObjectBase* JS_FunctionPrototype;
extern QNObjectBase* JS_ObjectPrototype;
extern QNObjectBase* JS_ArrayPrototype;
extern QNObjectBase* JS_StringPrototype;
extern QNObjectBase* JS_BooleanPrototype;
extern QNObjectBase* JS_NumberPrototype;
extern QNObjectBase* JS_DatePrototype;
extern QNObjectBase* JS_RegExpPrototype;
extern QNObjectBase* JS_ErrorPrototype;
extern QNObjectBase* JS_EvalErrorPrototype;
extern QNObjectBase* JS_RangeErrorPrototype;
extern QNObjectBase* JS_ReferenceErrorPrototype;
extern QNObjectBase* JS_SyntaxErrorPrototype;
extern QNObjectBase* JS_TypeErrorPrototype;
extern QNObjectBase* JS_URIErrorPrototype;
extern QNObjectBase* JS_BuiltinsObject;     // "bw": built-in functions, constants, globals
extern ScriptValue JS_ObjectConstructor;

extern ScriptValue JS_UndefinedValue;
extern ScriptValue JS_NaNValue;
extern ScriptValue JS_InfinityValue;

// Builds every built-in object on the global object (object-globals games, once per load).
void JS_Init();
// Forgets the references above and the record of the runtime's globals (the collector freed
// every object).
void JS_ForgetRuntimeObjects();

// One method of a built-in object: name, implementation, "length", attributes.
struct JSMethod {
    const char* name;
    ScriptRefNativeFn fn;
    int32_t length;
    uint32_t attributes;
};
// Adds a native function object per entry, in table order (entries without a function are
// skipped).
void JS_AddMethods(QNObjectBase* object, const JSMethod* methods, size_t count);
template <size_t N>
inline void JS_AddMethods(QNObjectBase* object, const JSMethod (&methods)[N])
{
    JS_AddMethods(object, methods, N);
}

// Brackets stores into an object's cells (the collector's write-target stack).
struct JSWriteTarget {
    explicit JSWriteTarget(QNObjectBase* object)
    {
        if (g_PushWriteTarget)
            g_PushWriteTarget(object);
    }
    ~JSWriteTarget()
    {
        if (g_PopWriteTarget)
            g_PopWriteTarget();
    }
    JSWriteTarget(const JSWriteTarget&) = delete;
    JSWriteTarget& operator=(const JSWriteTarget&) = delete;
};

// Releases v and makes it the bool b.
inline void JS_SetBool(ScriptValue* v, bool b)
{
    ReleaseValue(*v);
    v->real = b ? 1.0 : 0.0;
    v->kind = VALUE_BOOL;
}

// The object a built-in receives as self.
inline QNObjectBase* JS_Self(CInstance* self) { return reinterpret_cast<QNObjectBase*>(self); }
inline CInstance* JS_AsInstance(QNObjectBase* object) { return reinterpret_cast<CInstance*>(object); }
// Argument i, or undefined when fewer were given.
const ScriptValue* JS_Arg(int32_t argc, const ScriptValue* args, int32_t i);

// ---- objects ----

// A new object with the prototype and class name, extensible, the standard property
// operations; it is entered in the object table.
QNObjectBase* JS_NewObject(QNObjectBase* prototype, const char* className);
// JS_NewObject with the Object prototype and class name "Object".
QNObjectBase* JS_NewPlainObject();
// A new function object (Function prototype, class "Function", standard operations,
// has-instance); no script, no native.
CScriptRef* JS_NewFunction();
CScriptRef* JS_NewBuiltinFunction(ScriptRefNativeFn native, int32_t length, bool isConstructor);
// Sets an object value.
void JS_SetObject(ScriptValue* v, QNObjectBase* object);
// The object an object value names, to every function that reads or changes it; null for any
// other value. A value naming an instance its room has let go (a persistent instance carried
// into the next room, an instance of a loaded or restarted game) names the live instance
// holding its id; when none does, the missing instance is reported as a read through the value
// reports it, and the answer is null (Value_ReachObject).
inline QNObjectBase* JS_ObjectOf(const ScriptValue* v)
{
    return Value_ReachObject(*v);
}
// The object an object value holds as it stands, or null: for a test of its kind alone (an
// Array, a RegExp, a function), which a gone instance answers as the instance it stands for
// does (an instance is none of them), without reaching or reporting anything.
inline QNObjectBase* JS_HeldObject(const ScriptValue* v)
{
    return ValueKind(*v) == VALUE_OBJECT ? v->obj : nullptr;
}
bool JS_HasClass(const QNObjectBase* object, const char* className);
// A cell holding an accessor object.
bool JS_IsAccessorCell(const ScriptValue* cell);

// ---- property access ----

void JS_DefaultGetOwnProperty(QNObjectBase* object, ScriptValue* out, const char* name);
void JS_DefaultDelete(QNObjectBase* object, ScriptValue* out, const char* name, bool strict);
int JS_DefaultDefineOwnProperty(QNObjectBase* object, const char* name, const ScriptValue* descriptor,
                                bool throwFlag);
// The object's own cell (borrowed view; unset when absent) through its get operation.
void JS_GetOwnProperty(QNObjectBase* object, ScriptValue* out, const char* name);
// [[Get]]: accessors run; out (released first) receives a copy, unset when absent.
void JS_Get(QNObjectBase* object, ScriptValue* out, const char* name);
bool JS_CanPut(QNObjectBase* object, const char* name);
int JS_Put(QNObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag);
// Through the chain's operations (the default ones when none is found).
int JS_DefineOwnProperty(QNObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag);
void JS_Delete(QNObjectBase* object, ScriptValue* out, const char* name, bool strict);
void JS_Array_PutElement(QNObjectBase* object, const ScriptValue* descriptor, const char* name);
void JS_Arguments_PutElement(QNObjectBase* object, const ScriptValue* descriptor, const char* name);
int JS_ToPropertyDescriptor(ScriptValue* descriptor, const ScriptValue* object);
void JS_FromPropertyDescriptor(ScriptValue* result, const ScriptValue* descriptor);
void JS_CallGetter(QNObjectBase* thisObject, ScriptValue* result, const ScriptValue* accessor);
void JS_CallSetter(QNObjectBase* thisObject, const ScriptValue* value, ScriptValue* accessor);
// A new accessor object (object kind 2) with the two functions (either may be null).
QNObjectBase* JS_NewAccessor(QNObjectBase* getter, QNObjectBase* setter);
QNObjectBase* JS_NewBuiltinAccessor(ScriptRefNativeFn getter, ScriptRefNativeFn setter);
// Whether a name consists of the digits 0-9 only (the empty name included).
bool JS_IsDigitName(const char* name);

// ---- functions ----

int JS_CallFunction(QNObjectBase* thisObject, ScriptValue* result, CScriptRef* function, int argc,
                    ScriptValue* args);
int JS_CallValue(QNObjectBase* thisObject, ScriptValue* result, const ScriptValue* function, int argc,
                 ScriptValue* args);
void JS_CreateArgumentsObject(ScriptValue* result, CScriptRef* function, int argc, const ScriptValue* args,
                              bool strict);
// The this of call, apply and bind: an object, ToObject of a primitive, else the head of the
// global scope chain.
QNObjectBase* JS_ThisArgument(int32_t argc, const ScriptValue* args);
int JS_Function_HasInstance(CScriptRef* function, const ScriptValue* value);
void JS_Function_Construct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                           ScriptValue* args);
void JS_ConstructPlainObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                             ScriptValue* args);

// ---- errors and exceptions ----

void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
// The error object of a kind: class "Error", the kind's prototype, "message" and "callstack".
void JS_CreateError(const char* typeName, QNObjectBase* prototype, ScriptValue* result, int argc,
                    ScriptValue* message);
// Throws a value (a reference is taken) and unwinds.
void JS_ThrowValue(const ScriptValue* value);
bool JS_UnwindException();

// ---- wrappers and the global functions ----

int F_JS_ToObject(ScriptValue* result, const ScriptValue* value);
double JS_ToInteger(const ScriptValue* value);
bool IsNaNOrInfinity(double d);
void JS_NewNumberObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void JS_NewBooleanObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void JS_NewStringObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void JS_String_GetOwnProperty(QNObjectBase* object, ScriptValue* out, const char* name);
// Whether a property name names an index of a String object: ToInteger of the name, whose
// magnitude's decimal text is the name itself ('01', '-1' and '1.5' are no index names).
bool JS_StringIndexName(const char* name, double* index);
// Reads and method lookups on primitive strings (the runtime link's textProperty, textElement
// and textMethod), answered as their String object would answer them.
bool JS_TextProperty(const ScriptValue* text, int32_t id, ScriptValue* result);
bool JS_TextElement(const ScriptValue* text, const ScriptValue* key, ScriptValue* result);
ScriptTextMethodFn JS_TextMethod(const CScriptRef* function, const ScriptValue* text);
void JS_Global_Unimplemented(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                             ScriptValue* args);

// ---- arrays ----

// Makes result an object value holding a new empty Array whose store has capacity cells (its
// counted capacity too).
QNObjectBase* JS_NewArrayObject(ScriptValue* result, uint32_t capacity);
bool JS_IsArray(const QNObjectBase* object);
// The element store of an Array or Arguments object, or null.
QNObjectBase* JS_ElementStore(const QNObjectBase* object);
// Writes one element (the cells allocated and the counted capacity each grow by half, or to
// the index, when it lies past them); false when the index is beyond the largest store (a
// RangeError "NoMessage" is then thrown and nothing changes). Cells that memory refuses end
// the run with the out-of-memory report, here and in the other growths of a store below.
bool JS_StoreElement(QNObjectBase* store, uint32_t index, const ScriptValue* value);
// Sets the length of a store, and its cells and counted capacity, to exactly n: a longer
// length leaves the cells below the old counted capacity as holes and makes the others
// undefined. False (RangeError thrown) beyond the limit.
bool JS_ResizeStore(QNObjectBase* store, uint32_t n);
bool JS_GetElement(const ScriptValue* object, const ScriptValue* key, ScriptValue* result);
void JS_Array_GetHook(QNObjectBase* object, ScriptValue* out, const char* name);
int JS_Array_PutHook(QNObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag);
void JS_Arguments_GetHook(QNObjectBase* object, ScriptValue* out, const char* name);

// The store cell of element index of an Array whose own properties its element store answers,
// when that cell holds data (no hole, no accessor): [[Get]] of the index reads this cell,
// [[Delete]] empties it and [[Put]] writes it as JS_StoreElement does when [[CanPut]] allows.
// Null otherwise. store (may be null) receives the element store.
ScriptValue* JS_ArrayDataCell(QNObjectBase* object, uint32_t index, QNObjectBase** store);
// The element store of an Array whose elements the Array methods may move as whole values with
// nothing observable lost: extensible, with the standard element operations and its own
// built-in "length" accessor. Null for anything else.
QNObjectBase* JS_PlainArrayStore(QNObjectBase* object);
// Cells from .. to - 1 of a store are all data that a move may carry as it is: no hole, no
// accessor, no script array (whose owning value a move would change), each one that is not
// undefined writable.
bool JS_PlainCells(const QNObjectBase* store, uint32_t from, uint32_t to);
// Takes count cells out at `at`: their values are released, the later cells move down as
// whole values with the attributes of a written element, and the cells left over past the
// new length are unset (the block shrinks when less than half of it is in use).
void JS_RemoveElements(QNObjectBase* store, uint32_t at, uint32_t count);
// Opens count undefined cells at `at`, moving the later cells up as JS_RemoveElements moves
// them down; false (RangeError "NoMessage" thrown, nothing changed) beyond the largest store.
// Neither changes the counted capacity: the method that moves the
// cells sets it as its own steps would leave it.
bool JS_OpenElements(QNObjectBase* store, uint32_t at, uint32_t count);
// Stores hold fewer cells than this (16-byte cells whose byte size stays a 32-bit number).
constexpr uint32_t JS_MAX_ELEMENTS = 1u << 28;

// ---- the for-in iterator ----

struct CPropertyIterator;
CPropertyIterator* JS_NewPropertyIterator(QNObjectBase* object, int32_t mask, bool followPrototypes,
                                          bool includeInternal, QNObjectBase* start);
// The next name into result (a string value); false at the end.
bool JS_PropertyIteratorNext(CPropertyIterator* iterator, ScriptValue* result);
void JS_FreePropertyIterator(CPropertyIterator* iterator);

// ---- registration and installation ----

// The support built-ins ("@@...@@", "$PRINT" ...) into the built-in table.
void JS_RegisterFunctions();
// Installs the runtime's hooks into the interpreter and the collector (once, at start-up).
void JS_InstallRuntime();
// Switches the interpreter's runtime link to this runtime (JS_Init does it); the collector's
// forgetting of the runtime objects switches it back to the plain fallbacks.
void JS_ActivateRuntimeLink();

// ---- built-in variables as accessors ----

#include "vm/variables/builtin_variables.h"
// An accessor object over a built-in variable's getter and setter (either may be null).
QNObjectBase* JS_NewNativeAccessor(BuiltinGetter getter, BuiltinSetter setter);
// Runs a built-in variable's getter or setter as that accessor's functions run it: with this as
// the instance, on element 0, and this as the collector's write target. The result is released
// first and stays undefined without a getter; without a setter the write is ignored.
void JS_CallNativeGetter(QNObjectBase* thisObject, ScriptValue* result, BuiltinGetter getter);
void JS_CallNativeSetter(QNObjectBase* thisObject, const ScriptValue* value, BuiltinSetter setter);
// Whether a built-in variable is reached through the global scope ("bw") rather than through
// each instance.
bool Variable_IsGlobalBuiltIn(const char* name);

// ---- UTF-16 copies of texts ----

// The UTF-16 code units of a UTF-8 text (a code point above U+FFFF takes a surrogate pair).
class C_UTF16String : public OwnedPointee {
public:
    explicit C_UTF16String(const char* text);
    ~C_UTF16String() override;
    C_UTF16String(const C_UTF16String&) = delete;
    C_UTF16String& operator=(const C_UTF16String&) = delete;
    // Makes result (released first) a string of the count units from start.
    void ToUTF8(ScriptValue* result, int32_t start, int32_t count) const;

    uint16_t* units = nullptr;
    int32_t length = 0;
};
// The UTF-16 form of a String object, or null.
C_UTF16String* JS_StringObjectUnits(QNObjectBase* object);
// Makes result (released first) the UTF-8 text of count code units from start, as
// C_UTF16String::ToUTF8 makes it (start and count are kept inside the units).
void JS_UnitsToUTF8(ScriptValue* result, const UnitView& units, int32_t start, int32_t count);
// Makes result (released first) the text of one code unit: its UTF-8 form (a lone surrogate
// takes three bytes), the empty text for unit 0.
void JS_SetUnitText(ScriptValue* result, uint32_t unit);
// Writes the UTF-8 bytes of a code point (surrogates like any other three-byte value, at most
// four bytes); returns their count.
int JS_EncodeUTF8(char* out, uint32_t c);
