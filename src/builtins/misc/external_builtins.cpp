// The external-library built-ins of the "Misc.." group: external_define and its fixed-shape
// forms bind a function of a native library, external_call and its fixed-count forms call
// one, external_free closes a library. Loading and calling belong to the platform layer and
// the interpreter; these check the declarations and route the calls.
#include "builtins/misc/misc_families.h"
#include "platform/system/external_library.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/calls/external_call.h"

namespace {

// A type code equal to this becomes flag 1, a string; the other codes that are accepted become
// flag 0.
constexpr int32_t kStringType = 1;
// Passed by the fixed-shape forms, whose arguments hold no convention; external_define takes it
// from the script.
constexpr int32_t kCdecl = 0;
// Also the index of the first argument type in external_define.
constexpr int32_t kDefineFixedArgs = 5;   // library, function, convention, result type, count

// Defines the function into result (its index, or -1 with the error shown).
void Define(ScriptValue* result, const char* library, const char* function, int32_t convention, int32_t argCount,
            const int32_t* types, int32_t resultType)
{
    const int32_t index =
        External_Define(library, function, convention, argCount, types, resultType == kStringType ? 1 : 0);
    // The report does not leave the function, so the negative index still reaches the script as
    // the result.
    if (index < 0)
        ReportScriptError("Error defining an external function.", false);
    SetReal(*result, double(index));
}

void F_ExternalDefine(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // Set before the checks so that each early return leaves -1; Define overwrites it.
    SetReal(*result, -1.0);
    // The first test keeps args[4] from being read when it was not given. The sum is made in 64
    // bits because a huge declared count would overflow 32. A count of 2 needs exactly 7
    // arguments.
    if (argc < kDefineFixedArgs || int64_t(argc) != int64_t(GetArgInt32(args, 4)) + kDefineFixedArgs) {
        ReportScriptError("Wrong number of arguments to external_define()", false);
        return;
    }
    const int32_t n = argc - kDefineFixedArgs;
    // From here n equals the declared count. This bound keeps the loop below inside types, which
    // has kExternalMaxArgs entries.
    if (n >= kExternalMaxArgs + 1) {
        ReportScriptError("DLL functions can have at most 16 arguments", false);
        return;
    }
    int32_t types[kExternalMaxArgs] = {};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t type = GetArgInt32(args, kDefineFixedArgs + i);
        // Past the mixed limit any code but 0 is refused, not just the string code; up to the
        // limit an unknown code such as 2 passes and counts as 0.
        if (n > kExternalMaxMixedArgs && type != 0) {
            ReportScriptError("DLL functions with more than 4 arguments cannot have string arguments", false);
            return;
        }
        types[i] = type == kStringType ? 1 : 0;
    }
    Define(result, GetArgString(args, 0), GetArgString(args, 1), GetArgInt32(args, 2), n, types,
           GetArgInt32(args, 3));
}

// external_define0 .. external_define4: library, function, n argument types, result type.
template <int N>
void F_ExternalDefineMixed(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // With N = 2 the types are args[2] and args[3] and the result type is args[4], which makes the
    // 5 arguments registered for external_define2.
    int32_t types[kExternalMaxArgs] = {};
    for (int32_t i = 0; i < N; ++i)
        types[i] = GetArgInt32(args, 2 + i) == kStringType ? 1 : 0;
    Define(result, GetArgString(args, 0), GetArgString(args, 1), kCdecl, N, types, GetArgInt32(args, 2 + N));
}

// external_define5 .. external_define8: library, function, result type; N reals.
template <int N>
void F_ExternalDefineReals(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // All flags stay 0, so no argument is a string. The result type is therefore at args[2]
    // whatever N is.
    const int32_t types[kExternalMaxArgs] = {};
    Define(result, GetArgString(args, 0), GetArgString(args, 1), kCdecl, N, types, GetArgInt32(args, 2));
}

void F_ExternalCall(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    // A call without arguments gets id -1 and takes the same way out as a negative id.
    const int32_t id = argc > 0 ? GetArgInt32(args, 0) : -1;
    // The -1 of a failed definition ends here, giving -1 again without a call.
    if (id < 0) {
        SetReal(*result, -1.0);
        return;
    }
    // The id is not counted as an argument. Too many arguments give 0, unlike the -1 of a bad id.
    if (argc - 1 > kExternalMaxArgs) {
        SetReal(*result, 0.0);
        return;
    }
    External_Call(id, argc - 1, args + 1, result);
}

// external_call0 .. external_call8: the id and N arguments.
template <int N>
void F_ExternalCallFixed(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The count comes from the template and not from argc, so N must stay one less than the count
    // registered for the name.
    External_Call(GetArgInt32(args, 0), N, args + 1, result);
}

void F_ExternalFree(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // A library is closed by the name in the first argument, not by the index that external_define
    // returned.
    External_Free(GetArgString(args, 0));
}

}  // namespace

// Function_Misc_Init skips this whole family in a restricted run, so none of these names is
// registered then.
void MiscFns_RegisterExternal()
{
    // The two names registered with -1 in place of a count are those whose functions check argc
    // themselves.
    Function_Add("external_define", F_ExternalDefine, -1, 0);
    Function_Add("external_call", F_ExternalCall, -1, 0);
    Function_Add("external_free", F_ExternalFree, 1, 0);
    // The mixed forms take N + 3 arguments: library, function, N types and the result type.
    Function_Add("external_define0", F_ExternalDefineMixed<0>, 3, 0);
    Function_Add("external_define1", F_ExternalDefineMixed<1>, 4, 0);
    Function_Add("external_define2", F_ExternalDefineMixed<2>, 5, 0);
    Function_Add("external_define3", F_ExternalDefineMixed<3>, 6, 0);
    Function_Add("external_define4", F_ExternalDefineMixed<4>, 7, 0);
    // The count stays 3 from here on because these forms take no argument types.
    Function_Add("external_define5", F_ExternalDefineReals<5>, 3, 0);
    Function_Add("external_define6", F_ExternalDefineReals<6>, 3, 0);
    Function_Add("external_define7", F_ExternalDefineReals<7>, 3, 0);
    Function_Add("external_define8", F_ExternalDefineReals<8>, 3, 0);
    Function_Add("external_call0", F_ExternalCallFixed<0>, 1, 0);
    Function_Add("external_call1", F_ExternalCallFixed<1>, 2, 0);
    Function_Add("external_call2", F_ExternalCallFixed<2>, 3, 0);
    Function_Add("external_call3", F_ExternalCallFixed<3>, 4, 0);
    Function_Add("external_call4", F_ExternalCallFixed<4>, 5, 0);
    Function_Add("external_call5", F_ExternalCallFixed<5>, 6, 0);
    Function_Add("external_call6", F_ExternalCallFixed<6>, 7, 0);
    Function_Add("external_call7", F_ExternalCallFixed<7>, 8, 0);
    Function_Add("external_call8", F_ExternalCallFixed<8>, 9, 0);
}
