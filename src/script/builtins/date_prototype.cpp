// Date.prototype and the Date constructor with its functions. Of the prototype's methods only
// toISOString is provided; every other one throws the "unimplemented function" ReferenceError.
#include "script/builtins/builtins.h"

namespace {

// Describes Date to the rest of the engine as constant data; no function is defined here. One
// table names the prototype's methods and another the constructor's own functions, and each is
// exported as a pointer with its length. The entries bound to JS_Global_Unimplemented share that
// one native, so a listed name is found and its call then ends in the error.
const JSMethod kPrototypeMethods[] = {
    {"toString", JS_Global_Unimplemented, 0, 6},
    {"toDateString", JS_Global_Unimplemented, 0, 6},
    {"toTimeString", JS_Global_Unimplemented, 0, 6},
    {"toLocaleString", JS_Global_Unimplemented, 0, 6},
    {"toLocaleDateString", JS_Global_Unimplemented, 0, 6},
    {"toLocaleTimeString", JS_Global_Unimplemented, 0, 6},
    {"valueOf", JS_Global_Unimplemented, 0, 6},
    {"getTime", JS_Global_Unimplemented, 0, 6},
    {"getFullYear", JS_Global_Unimplemented, 0, 6},
    {"getUTCFullYear", JS_Global_Unimplemented, 0, 6},
    {"getMonth", JS_Global_Unimplemented, 0, 6},
    {"getUTCMonth", JS_Global_Unimplemented, 0, 6},
    {"getDate", JS_Global_Unimplemented, 0, 6},
    {"getUTCDate", JS_Global_Unimplemented, 0, 6},
    {"getDay", JS_Global_Unimplemented, 0, 6},
    {"getUTCDay", JS_Global_Unimplemented, 0, 6},
    {"getHours", JS_Global_Unimplemented, 0, 6},
    {"getUTCHours", JS_Global_Unimplemented, 0, 6},
    {"getMinutes", JS_Global_Unimplemented, 0, 6},
    {"getUTCMinutes", JS_Global_Unimplemented, 0, 6},
    {"getSeconds", JS_Global_Unimplemented, 0, 6},
    {"getUTCSeconds", JS_Global_Unimplemented, 0, 6},
    {"getMilliseconds", JS_Global_Unimplemented, 0, 6},
    {"getUTCMilliseconds", JS_Global_Unimplemented, 0, 6},
    {"getTimezoneOffset", JS_Global_Unimplemented, 0, 6},
    {"setTime", JS_Global_Unimplemented, 0, 6},
    {"setMilliseconds", JS_Global_Unimplemented, 0, 6},
    {"setUTCMilliseconds", JS_Global_Unimplemented, 0, 6},
    {"setSeconds", JS_Global_Unimplemented, 0, 6},
    {"setUTCSeconds", JS_Global_Unimplemented, 0, 6},
    {"setMinutes", JS_Global_Unimplemented, 0, 6},
    {"setUTCMinutes", JS_Global_Unimplemented, 0, 6},
    {"setHours", JS_Global_Unimplemented, 0, 6},
    {"setUTCHours", JS_Global_Unimplemented, 0, 6},
    {"setDate", JS_Global_Unimplemented, 0, 6},
    {"setUTCDate", JS_Global_Unimplemented, 0, 6},
    {"setMonth", JS_Global_Unimplemented, 0, 6},
    {"setUTCMonth", JS_Global_Unimplemented, 0, 6},
    {"setFullYear", JS_Global_Unimplemented, 0, 6},
    {"setUTCFullYear", JS_Global_Unimplemented, 0, 6},
    {"toUTCString", JS_Global_Unimplemented, 0, 6},
    {"toISOString", nullptr, 0, 6},
    {"toJSON", JS_Global_Unimplemented, 0, 6},
};

// Kept apart from the prototype's table because these names belong to the constructor itself: a
// script writes Date.now(), not a call on a date value.
const JSMethod kFunctions[] = {
    {"now", nullptr, 0, 0},
    {"UTC", nullptr, 7, 0},
    {"parse", nullptr, 0, 0},
};

} // namespace

// std::size counts the array at compile time, 43 entries here, so a row added above needs no
// second edit. It accepts a true array only; a pointer would not compile.
const JSMethodTable JS_DatePrototypeMethods = {kPrototypeMethods, std::size(kPrototypeMethods)};
// Three entries by the same count. The struct keeps a pointer into kFunctions, which has static
// storage and so outlives every user.
const JSMethodTable JS_DateFunctions = {kFunctions, std::size(kFunctions)};
const ScriptRefNativeFn JS_Date_CallFn = nullptr;
const ScriptRefNativeFn JS_Date_ConstructFn = nullptr;
