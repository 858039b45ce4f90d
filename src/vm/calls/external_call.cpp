/*
 * Keeps a growable table of native function definitions and calls one of them by index with script
 * values. A definition goes through External_PrepareShape before it is called, because
 * External_Call reads the allReals flag and the call interface set there. A call turns each
 * argument into a double or a text pointer, then takes either a direct typed call or libffi. The
 * table owns its definitions and hands out indices that stay valid until it is emptied.
 */
#include "vm/calls/external_call.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"

ExternalTable g_ExternalTable = {nullptr, 0, 0};
bool g_ExternalCallsOff = false;

namespace {

constexpr int32_t kTableGrowth = 5;

// What a declared real receives of an argument: the number of the kinds that have one, else 0.
double RealOf(ScriptValue* args, int32_t i)
{
    switch (ValueKind(args[i])) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return GetArgReal(args, i);
    default:
        return 0.0;
    }
}

// What a declared string receives: a string's text, a pointer's pointer, else null.
const char* TextOf(const ScriptValue& v)
{
    // The pointer is borrowed from the argument, which must therefore stay alive until the native
    // call returns.
    switch (ValueKind(v)) {
    case VALUE_STRING: return v.str ? v.str->text : nullptr;
    case VALUE_PTR: return static_cast<const char*>(v.ptr);
    default: return nullptr;
    }
}

// Functions of up to four reals are called directly through their own function type; every
// other shape goes through the prepared call interface.
template <typename R>
bool CallReals(void* f, int32_t n, const double* a, R* out)
{
    // False leaves *out untouched, and the caller then goes on to ffi_call.
    switch (n) {
    case 0: *out = reinterpret_cast<R (*)()>(f)(); return true;
    case 1: *out = reinterpret_cast<R (*)(double)>(f)(a[0]); return true;
    case 2: *out = reinterpret_cast<R (*)(double, double)>(f)(a[0], a[1]); return true;
    case 3: *out = reinterpret_cast<R (*)(double, double, double)>(f)(a[0], a[1], a[2]); return true;
    case 4: *out = reinterpret_cast<R (*)(double, double, double, double)>(f)(a[0], a[1], a[2], a[3]); return true;
    default: return false;
    }
}

}  // namespace

void ExternalTable_Resize(int32_t newCapacity)
{
    ExternalTable& t = g_ExternalTable;
    // Emptying resets the capacity too, so a later add starts again from 0 and makes 5 slots.
    if (newCapacity <= 0) {
        for (int32_t i = 0; i < t.count; ++i)
            delete t.defs[i];
        delete[] t.defs;
        t = {nullptr, 0, 0};
        return;
    }
    // A non-zero request never shrinks the table: asking for 3 slots when there are 5 does
    // nothing.
    if (newCapacity <= t.capacity)
        return;
    // Only the pointers move to the new array. The definitions keep their addresses, which each
    // prepared cif relies on.
    auto** defs = new ExternalFunctionDef*[size_t(newCapacity)]();
    for (int32_t i = 0; i < t.count; ++i)
        defs[i] = t.defs[i];
    delete[] t.defs;
    t.defs = defs;
    t.capacity = newCapacity;
}

bool External_PrepareShape(ExternalFunctionDef* def)
{
    const int32_t n = def->argCount;
    if (n < 0 || n > kExternalMaxArgs)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        // Five reals pass, but four reals and one string are refused.
        if (def->argTypes[i] != 0 && n > kExternalMaxMixedArgs)
            return false;
        def->argTypesFfi[i] = def->argTypes[i] != 0 ? &ffi_type_pointer : &ffi_type_double;
    }
    // With no arguments this stays true, so such a function takes the direct call.
    def->allReals = true;
    for (int32_t i = 0; i < n; ++i)
        def->allReals = def->allReals && def->argTypes[i] == 0;
    ffi_type* result = def->resultIsString ? &ffi_type_pointer : &ffi_type_double;
    // The cif keeps a pointer to this definition's own argTypesFfi, so a copied definition must be
    // prepared again.
    return ffi_prep_cif(&def->cif, FFI_DEFAULT_ABI, unsigned(n), result, def->argTypesFfi) == FFI_OK;
}

int32_t ExternalTable_Add(ExternalFunctionDef* def)
{
    ExternalTable& t = g_ExternalTable;
    if (t.count >= t.capacity)
        ExternalTable_Resize(t.capacity + kTableGrowth);
    t.defs[t.count] = def;
    return t.count++;
}

ExternalFunctionDef* External_Get(int32_t index)
{
    if (index < 0 || index >= g_ExternalTable.count)
        return nullptr;
    return g_ExternalTable.defs[index];
}

void External_Call(int32_t index, int32_t argc, ScriptValue* args, ScriptValue* result)
{
    ReleaseValue(*result);
    SetReal(*result, 0.0);
    ExternalFunctionDef* def = External_Get(index);
    // The match with argCount also bounds argc by the 16 entries of the arrays below, for a shape
    // that was accepted.
    if (def == nullptr || argc != def->argCount || def->handle == nullptr || def->function == nullptr)
        return;
    double reals[kExternalMaxArgs];
    const char* texts[kExternalMaxArgs];
    void* values[kExternalMaxArgs];
    for (int32_t i = 0; i < argc; ++i) {
        if (def->argTypes[i] != 0) {
            texts[i] = TextOf(args[i]);
            // libffi takes the address of each argument, so a text is passed as the address of its
            // pointer.
            values[i] = &texts[i];
        } else {
            reals[i] = RealOf(args, i);
            values[i] = &reals[i];
        }
    }
    // Tested after the loop, so the arguments are converted even when calls are off.
    if (g_ExternalCallsOff)
        return;
    // Five to sixteen reals fall through to ffi_call.
    if (def->allReals) {
        if (def->resultIsString) {
            const char* text = nullptr;
            if (CallReals(def->function, argc, reals, &text)) {
                InitValueString(result, text);
                return;
            }
        } else {
            double real = 0;
            if (CallReals(def->function, argc, reals, &real)) {
                SetReal(*result, real);
                return;
            }
        }
    }
    // The return buffer must hold at least a full register word.
    union {
        double real;
        const char* text;
        ffi_arg word;
    } returned = {};
    ffi_call(&def->cif, FFI_FN(def->function), &returned, values);
    if (def->resultIsString)
        InitValueString(result, returned.text);
    else
        SetReal(*result, returned.real);
}
