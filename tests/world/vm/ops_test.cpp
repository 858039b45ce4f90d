// The operator instructions through the real dispatch loop. One table of cases: an instruction
// with its mode and its operands (raw stack entries or variables of any kind), and the result
// entry it must leave (width, type and value) or the reports it must make. Below the operands
// lies a known 16-byte value, so the top 16 bytes after the run show exactly how wide the
// result entry is and that nothing else on the stack moved.
#include "world/vm/vm_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vm/values/js_convert.h"
#include "script/script_ref.h"
#include "vm/ops/op_handlers.h"
#include "vm/links/runtime_link.h"
#include "vm/run/string_entries.h"

namespace {

// Operand specs: "d 2.5", "f 1.5", "i 7", "l 5", "b 1" raw entries; "s TEXT" a string entry;
// "s0" a string entry without a holder; "u" and "ds" entries of the codes 9 and 7, which
// occupy nothing; "v KIND [ARG]" a variable of kind real, int32, int64, bool (with a number),
// string (with a text), nullstr, arrayA, arrayB (two distinct arrays), ptr, undefined, null,
// unset, object (with a property p and an inherited q) or bad (a kind word with bit 30 set).
//
// Result specs: "none" (nothing pushed); "d X", "l X" (8 bytes), "i X", "b X", "f X" (4
// bytes), "s TEXT" (a string entry); "v KIND X" a variable (real, int32, int64, bool, string,
// undefined), "v ?" any variable. X is a number, "nan", "nanbits" (the NaN 0x7FF...F), "-0",
// "bits:HEX", or "?" for a value the instruction leaves unspecified.
struct OpCase {
    const char* op;      // mnemonic; the whole instruction when it holds a '.'
    const char* mode;    // the immediate: mode bits or comparison kind; "" for none
    const char* left;    // null for a unary instruction
    const char* right;
    const char* want;
    const char* errors;  // the reports in order, one per line; a last line "*" allows more
};

const OpCase kCases[] = {
    // ---- add, typed ----
    {"add", "", "i 2147483647", "i 1", "i -2147483648", ""},
    {"add", "", "i 7", "d 2.5", "d 9.5", ""},
    {"add", "", "d 1.5", "l 2", "d 3.5", ""},
    {"add", "", "l 5", "i -7", "l -2", ""},
    {"add", "", "i 3", "l 4", "l 7", ""},
    {"add", "", "l 9223372036854775807", "l 1", "l -9223372036854775808", ""},
    {"add", "", "v bool 1", "v bool 1", "v real 2", ""},
    {"add", "", "v int32 5", "v int32 6", "v int32 11", ""},
    {"add", "", "v int64 5", "i 1", "v int64 6", ""},
    {"add", "", "d 1", "v int32 2", "v real 3", ""},
    {"add", "", "s ab", "s cd", "s abcd", ""},
    {"add", "", "s0", "s x", "s x", ""},
    {"add", "", "v string ab", "s cd", "v string abcd", ""},
    {"add", "", "s ab", "v string cd", "v string abcd", ""},
    {"add", "", "v string ab", "v nullstr", "v string ab", ""},
    {"add", "", "d 1", "s x", "none", "DoAdd :: Execution Error"},
    {"add", "", "v arrayA", "d 1", "v ?", "DoAdd :2: illegal array use\nDoAdd :: Execution Error"},
    {"add", "", "d 1", "v ptr", "v ?", "DoAdd :1: illegal pointer use\nDoAdd :: Execution Error"},
    {"add", "", "v undefined", "d 1", "v ?", "DoAdd :2: undefined value\nDoAdd :: Execution Error"},
    {"add", "", "d 1", "v null", "v ?", "DoAdd :1: Malformed variable\nDoAdd :: Execution Error"},
    {"add", "", "d 1", "v bad", "v ?", "DoAdd :1: Malformed variable\nDoAdd :: Execution Error"},
    {"add", "", "b 1", "b 1", "none", "DoAdd :: Execution Error"},
    {"add", "", "f 1", "d 1", "none", "DoAdd :: Execution Error"},
    {"add", "", "d 1", "u", "none", "DoAdd :: Execution Error"},
    // ---- add, JavaScript-style (1) and numeric (2) ----
    {"add", "256", "s 1", "d 2", "v string 12", ""},
    {"add", "256", "v undefined", "d 1", "v real nan", ""},
    {"add", "256", "v null", "d 1", "v real 1", ""},
    {"add", "256", "v bool 1", "s x", "v string truex", ""},
    {"add", "256", "d 0.5", "i 2", "v real 2.5", ""},
    {"add", "256", "d 1", "u", "v real nan", ""},
    {"add", "256", "v unset", "d 1", "none", "ReferenceError: could not find variable before '+' operator"},
    {"add", "256", "d 1", "v unset", "none", "ReferenceError: could not find variable after '+' operator"},
    {"add", "256", "ds", "d 1", "none", "ReferenceError: could not find variable before '+' operator"},
    {"add", "256", "v object", "d 1", "none",
     "TypeError: Could not convert left-hand-side of add operator to a primitive"},
    {"add", "256", "d 1", "v object", "none",
     "TypeError: Could not convert right-hand-side of add operator to a primitive"},
    {"add", "256", "v arrayA", "d 1", "none",
     "unhandled type for F_JS_ToPrimitive (2)\n"
     "TypeError: Could not convert left-hand-side of add operator to a primitive"},
    {"add", "512", "s 3", "d 2", "v real 5", ""},
    {"add", "512", "v unset", "d 1", "none", "ReferenceError: could not find variable before '+'"},
    {"add", "512", "d 1", "v unset", "none", "ReferenceError: could not find variable after '+'"},
    {"add", "512", "v object", "d 1", "none",
     "TypeError: Could not convert left-hand-side of add operator to a number # 2"},
    {"add", "512", "d 1", "v object", "none",
     "TypeError: Could not convert right-hand-side of add operator to a number # 2"},

    // ---- sub ----
    {"sub", "", "i 5", "i 7", "i -2", ""},
    {"sub", "", "i -2147483648", "i 1", "i 2147483647", ""},
    {"sub", "", "d 1", "l 3", "d -2", ""},
    {"sub", "", "l 1", "i 3", "l -2", ""},
    {"sub", "", "v real 1", "v int64 3", "v real -2", ""},
    // plain numbers: reals in variables with int32 and double entries, in either place
    {"add", "", "v real 1.5", "i 2", "v real 3.5", ""},
    {"sub", "", "i 2", "v real 0.5", "v real 1.5", ""},
    {"mul", "", "v real 1.5", "v real -2", "v real -3", ""},
    {"mul", "", "i 65537", "i 65537", "i 131073", ""},
    {"mul", "", "i -3", "i 7", "i -21", ""},
    {"sub", "", "d 0.5", "d 2", "d -1.5", ""},
    {"add", "", "v real 1", "v bool 1", "v real 2", ""},
    {"add", "", "v real nan", "i 1", "v real nan", ""},
    {"sub", "", "s a", "d 1", "none",
     "DoSub :: Execution Engine - Cannot operate on string type\nDoSub:: Execution Error"},
    {"sub", "", "d 1", "v string a", "v ?",
     "DoSub :: Execution Engine - Cannot operate on string type\nDoSub:: Execution Error"},
    {"sub", "", "v arrayA", "d 1", "v ?", "DoSub :2: illegal array use\nDoSub:: Execution Error"},
    {"sub", "", "d 1", "v undefined", "v ?", "DoSub :1: undefined value\nDoSub:: Execution Error"},
    {"sub", "256", "s 10", "v bool 1", "v real 9", ""},
    {"sub", "256", "v unset", "d 1", "none", "ReferenceError: could not find variable before '-'"},
    {"sub", "256", "d 1", "v unset", "none", "ReferenceError: could not find variable after '-'"},
    {"sub", "256", "v object", "d 1", "none",
     "TypeError: Could not convert left-hand-side of subtraction operator to a number"},
    {"sub", "256", "d 1", "v object", "none",
     "TypeError: Could not convert right-hand-side of subtraction operator to a number"},

    // ---- mul ----
    {"mul", "", "i 65536", "i 65536", "i 0", ""},
    {"mul", "", "l 4294967296", "l 4294967296", "l 0", ""},
    {"mul", "", "d 1.5", "i 3", "d 4.5", ""},
    {"mul", "", "i 3", "s ab", "s ababab", ""},
    {"mul", "", "d 3", "s ab", "s ababab", ""},
    {"mul", "", "d 2.9", "s ab", "s abab", ""},
    {"mul", "", "i -1", "s ab", "s ", ""},
    {"mul", "", "i 0", "s ab", "s ", ""},
    {"mul", "", "i 2", "s0", "s ", ""},
    {"mul", "", "v int32 2", "v string xy", "v string xyxy", ""},
    {"mul", "", "v bool 1", "s ab", "v string ab", ""},
    {"mul", "", "s ab", "i 3", "none", "DoMul :: Execution Error"},
    {"mul", "", "l 2", "s ab", "none", "DoMul :: Execution Error"},
    {"mul", "", "i 2000000000", "s abc", "s ",
     "DoMul :: Execution Error - repeated string too long (6000000000 bytes)"},
    {"mul", "", "v arrayA", "d 2", "v ?", "illegal array use\nDoMul :: Execution Error"},
    {"mul", "", "d 2", "v arrayA", "v ?", "illegal array use\nDoMul :: Execution Error"},
    {"mul", "", "d 2", "v ptr", "v ?", "illegal pointer use\nDoMul :: Execution Error"},
    {"mul", "", "v undefined", "d 2", "v ?", "undefined value\nDoMul :: Execution Error"},
    {"mul", "", "v null", "d 2", "v ?", "Variable is malformed\nDoMul :: Execution Error"},
    {"mul", "256", "s 3", "s 4", "v real 12", ""},
    {"mul", "256", "v unset", "d 1", "none", "ReferenceError: could not find lhs variable on multiply"},
    {"mul", "256", "d 1", "v unset", "none", "ReferenceError: could not find lhs variable on multiply"},
    {"mul", "256", "v object", "d 1", "none",
     "TypeError: Could not convert left-hand-side of '*' operator to a number"},

    // ---- div ----
    {"div", "", "d 1", "d 0", "d inf", ""},
    {"div", "", "d 0", "d 0", "d nan", ""},
    {"div", "", "i 7", "i 2", "i 3", ""},
    {"div", "", "i -7", "i 2", "i -3", ""},
    {"div", "", "i 7", "d 2", "d 3.5", ""},
    {"div", "", "l 9", "i 2", "l 4", ""},
    {"div", "", "i 1", "i 0", "i ?", "DoDiv :: Divide by zero"},
    {"div", "", "l 1", "i 0", "l ?", "DoDiv :: Divide by zero"},
    {"div", "", "v int32 7", "v int32 0", "v int32 ?", "DoDiv :: Divide by zero"},
    {"div", "", "i -2147483648", "i -1", "i -2147483648", ""},
    {"div", "", "l -9223372036854775808", "l -1", "l -9223372036854775808", ""},
    {"div", "", "s a", "d 1", "none",
     "DoDiv :: Execution Engine - Cannot operate on string type\nDoDiv :: Execution Error"},
    {"div", "", "d 1", "s a", "none",
     "DoDiv :: Execution Engine - Cannot operate on string type\nDoDiv :: Execution Error"},
    {"div", "", "d 1", "v string a", "v ?",
     "DoDiv :1: Execution Engine - Cannot operate on string type\nDoDiv :: Execution Error"},
    {"div", "", "v string a", "d 1", "v ?",
     "DoDiv :: Execution Engine - Cannot operate on string type\nDoDiv :: Execution Error"},
    {"div", "", "v ptr", "d 1", "v ?", "DoDiv :2: illegal pointer use\nDoDiv :: Execution Error"},
    {"div", "256", "d 1", "d 0", "v real inf", ""},
    {"div", "256", "v unset", "d 1", "none", "ReferenceError: could not find lhs variable on div"},
    {"div", "256", "d 1", "v object", "none",
     "TypeError: Could not convert right-hand-side of '*' operator to a number"},

    // ---- rem: the integer quotient; every mode is typed ----
    {"rem", "", "i 7", "i 2", "i 3", ""},
    {"rem", "", "i -7", "i 2", "i -3", ""},
    {"rem", "", "d 7.9", "d 2.5", "d 3", ""},
    {"rem", "", "d 5", "d 0.5", "d ?", "DoRem :: Divide by zero"},
    {"rem", "", "d 7", "d nan", "d 0", ""},
    {"rem", "", "d 7.9", "i 2", "d 3", ""},
    {"rem", "", "d 7.9", "i 0", "d ?", "DoRem :: Divide by zero"},
    {"rem", "", "d 7.9", "l 2", "l 3", ""},
    {"rem", "", "i 7", "d 2.9", "d 3", ""},
    {"rem", "", "i 7", "d 0.9", "d ?", "DoRem :: Divide by zero"},
    {"rem", "", "i 7", "l 2", "l 3", ""},
    {"rem", "", "l 7", "d 2.5", "d 3", ""},
    {"rem", "", "l -7", "i 2", "l -3", ""},
    {"rem", "", "l 7", "l 0", "l ?", "DoRem :: Divide by zero"},
    {"rem", "", "i -2147483648", "i -1", "i -2147483648", ""},
    {"rem", "", "i -2147483648", "d -1", "d -2147483648", ""},
    {"rem", "", "l -9223372036854775808", "i -1", "l -9223372036854775808", ""},
    {"rem", "", "v real 7", "v int32 2", "v real 3", ""},
    {"rem", "256", "i 7", "i 2", "i 3", ""},
    {"rem", "", "s a", "i 1", "none",
     "DoRem :: Execution Engine - Cannot operate on string type\nDoRem :: Execution Error"},
    {"rem", "", "d 1", "v string a", "v ?",
     "DoRem :1: Execution Engine - Cannot operate on string type\nDoRem :: Execution Error"},
    {"rem", "", "v int32 1", "v undefined", "v ?", "DoRem :1: undefined value\nDoRem :: Execution Error"},

    // ---- mod: the remainder, with the sign of the dividend ----
    {"mod", "", "i 7", "i -3", "i 1", ""},
    {"mod", "", "i -7", "i 3", "i -1", ""},
    {"mod", "", "d 5.5", "d 2", "d 1.5", ""},
    {"mod", "", "d 1", "d 1e-11", "d ?", "DoMod :: Divide by zero"},
    {"mod", "", "i 5", "i 0", "i ?", "DoMod :: Divide by zero"},
    {"mod", "", "d 5.5", "i 0", "d ?", "DoMod :: Divide by zero"},
    {"mod", "", "d 5.5", "i 2", "d 1.5", ""},
    {"mod", "", "i 7", "d 2.5", "d 2", ""},
    {"mod", "", "l -7", "i 3", "l -1", ""},
    {"mod", "", "i -2147483648", "i -1", "i 0", ""},
    {"mod", "", "l -9223372036854775808", "l -1", "l 0", ""},
    {"mod", "", "d 7", "d nan", "d nan", ""},
    {"mod", "", "v string a", "d 1", "v ?",
     "DoMod :: Execution Engine - Cannot operate on string type\nDoMod :: Execution Error"},
    {"mod", "256", "d 5", "d 0", "v real nanbits", ""},
    {"mod", "256", "v real -0", "d 5", "v real -0", ""},
    {"mod", "256", "d 5", "d inf", "v real 5", ""},
    {"mod", "256", "d -7", "d 3", "v real -1", ""},
    {"mod", "256", "d inf", "d 3", "v real nanbits", ""},
    {"mod", "256", "v unset", "d 1", "none", "ReferenceError: could not find lhs variable on mod"},
    {"mod", "256", "v object", "d 1", "none",
     "TypeError: Could not convert left-hand-side of '%' operator to a number"},

    // ---- and, or, xor ----
    {"and", "", "b 1", "b 2", "b 1", ""},
    {"or", "", "b 0", "b 0", "b 0", ""},
    {"xor", "", "b 3", "b 1", "b 0", ""},
    {"xor", "", "b 3", "b 0", "b 1", ""},
    {"and", "", "d 6.9", "d 3.2", "d 2", ""},
    {"or", "", "d -1.5", "d 0", "d -1", ""},
    {"or", "", "d 2", "b 1", "d 3", ""},
    {"and", "", "d 2", "b 1", "d 0", ""},
    {"or", "", "d 2", "b 2", "d 2", ""},
    {"or", "", "b 1", "d 2", "d 3", ""},
    {"and", "", "b 3", "d 2", "d 2", ""},
    {"xor", "", "d 2", "b 1", "none", "DoXor :: Execution Error"},
    {"and", "", "i 12", "i 10", "i 8", ""},
    {"or", "", "i 12", "i 10", "i 14", ""},
    {"xor", "", "i 12", "i 10", "i 6", ""},
    {"and", "", "l -1", "i 255", "l 255", ""},
    {"xor", "", "i -1", "l 1", "l -2", ""},
    {"and", "", "d 7", "i 3", "d 3", ""},
    {"and", "", "i 7", "d 3.9", "d 3", ""},
    {"and", "", "l 12", "d 10", "d 8", ""},
    {"and", "", "v bool 1", "b 1", "v real 1", ""},
    {"and", "", "v int32 6", "v int64 3", "v int64 2", ""},
    {"or", "", "b 0", "v int32 5", "v ?", "DoOr :: Execution Error"},
    {"xor", "", "v bool 1", "b 1", "none", "DoXor :: Execution Error"},
    {"and", "", "s a", "i 1", "none",
     "DoAnd :: Execution Engine - Cannot operate on string type\nDoAnd :: Execution Error"},
    {"and", "", "v string a", "i 1", "v ?",
     "DoAnd :2: Execution Engine - Cannot operate on string type\nDoAnd :: Execution Error"},
    {"or", "", "s a", "i 1", "none",
     "DoOr :2: Execution Engine - Cannot operate on string type\nDoOr :: Execution Error"},
    {"or", "", "i 1", "s a", "none",
     "DoOr :: Execution Engine - Cannot operate on string type\nDoOr :: Execution Error"},
    {"or", "", "i 1", "v arrayA", "v ?", "DoOr :1: illegal array use\nDoOr :: Execution Error"},
    {"xor", "", "i 1", "s a", "none",
     "DoXor :1: Execution Engine - Cannot operate on string type\nDoXor :: Execution Error"},
    {"xor", "", "v ptr", "i 1", "v ?", "DoXor :2: illegal pointer use\nDoXor :: Execution Error"},
    {"and", "", "v undefined", "i 1", "v ?", "DoAnd :2: undefined value\nDoAnd :: Execution Error"},
    {"and", "256", "d 6", "s 3", "v real 2", ""},
    {"or", "256", "d 4294967295", "d 0", "v real -1", ""},
    {"xor", "512", "d 5", "d 1", "v real 4", ""},
    {"and", "256", "v unset", "d 1", "none", "ReferenceError: could not find variable before '&'"},
    {"and", "256", "d 1", "v unset", "none", "ReferenceError: could not find variable after '&'"},
    {"or", "256", "v unset", "d 1", "none", "ReferenceError: could not find variable before '|'"},
    {"or", "256", "d 1", "v unset", "none", "ReferenceError: could not find variable after '|'"},
    {"xor", "256", "v unset", "d 1", "none", "ReferenceError: could not find variable before '^'"},
    {"and", "256", "v object", "d 1", "none", "TypeError: DoAdd - could not convert lhs expr to a number"},
    {"and", "256", "d 1", "v object", "none", "TypeError: DoAdd - could not convert rhs expr to a number"},
    {"or", "256", "v object", "d 1", "none", "TypeError: DoOr - could not convert lhs expr to a number"},
    {"xor", "256", "d 1", "v object", "none", "TypeError: DoXor - could not convert rhs expr to a number"},

    // ---- shl, shr (bit 15: unsigned) ----
    {"shl", "", "i 1", "i 33", "i 2", ""},
    {"shl", "", "d 1", "i 33", "d 8589934592", ""},
    {"shl", "", "i 1", "d 33", "d 2", ""},
    {"shl", "", "i -1", "d 31", "d -2147483648", ""},
    {"shl", "", "l 1", "i 65", "l 2", ""},
    {"shl", "", "i 1", "i 256", "i 1", ""},
    {"shl", "", "i 3", "l 2", "l 12", ""},
    {"shr", "", "i -8", "i 1", "i -4", ""},
    {"shr", "32768", "i -8", "i 1", "i 2147483644", ""},
    {"shr", "", "d -8", "i 1", "d 18446744073709551616", ""},
    {"shr", "32768", "d -8", "i 1", "d 9223372036854775808", ""},
    {"shr", "", "l -8", "i 1", "l -4", ""},
    {"shr", "32768", "l -8", "i 1", "l 9223372036854775804", ""},
    {"shr", "", "i -8", "d 1", "d 4294967292", ""},
    {"shr", "", "v int32 -8", "v int32 1", "v int32 -4", ""},
    {"shl", "", "b 1", "b 1", "i ?", "DoShl :: Execution Error"},
    {"shl", "", "v arrayA", "i 1", "v ?", "DoShl :2: illegal array use\nDoShl :: Execution Error"},
    {"shl", "", "i 1", "v arrayA", "v ?", "DoShl :: illegal array use\nDoShl :: Execution Error"},
    {"shl", "", "s a", "i 1", "none",
     "DoShl :2: Execution Engine - Cannot operate on string type\nDoShl :: Execution Error"},
    {"shl", "", "i 1", "s a", "none",
     "DoShl :: Execution Engine - Cannot operate on string type\nDoShl :: Execution Error"},
    {"shr", "", "i 1", "v undefined", "v ?", "DoShr :1: undefined value\nDoShr :: Execution Error"},
    {"shr", "", "v string a", "i 1", "v ?",
     "DoShr :2: Execution Engine - Cannot operate on string type\nDoShr :: Execution Error"},
    {"shr", "33024", "d -1", "d 0", "v real 4294967295", ""},
    {"shr", "256", "d -1", "d 0", "v real -1", ""},
    {"shr", "256", "d -16", "d 34", "v real -4", ""},
    {"shl", "256", "d 1", "d 33", "v real 2", ""},
    {"shl", "256", "d 1", "d 31", "v real -2147483648", ""},
    {"shl", "256", "v unset", "d 1", "none", "ReferenceError: could not find variable before '<<'"},
    {"shl", "256", "d 1", "v unset", "none", "ReferenceError: could not find variable after '<<'"},
    {"shr", "256", "v unset", "d 1", "none", "ReferenceError: could not find variable before '>>'"},
    {"shl", "256", "v object", "d 1", "none", "TypeError: DoOr - could not convert lhs expr to a number"},
    {"shr", "33024", "v object", "d 1", "none", "TypeError: DoOr - could not convert lhs expr to a number #1"},
    {"shr", "33024", "d 1", "v object", "none", "TypeError: DoOr - could not convert rhs expr to a number #1"},
    {"shr", "256", "d 1", "v object", "none", "TypeError: DoOr - could not convert rhs expr to a number #2"},

    // ---- neg: in place, the entry keeps its type ----
    {"neg", "", nullptr, "b 1", "b -1", ""},
    {"neg", "", nullptr, "i -2147483648", "i -2147483648", ""},
    {"neg", "", nullptr, "d 0", "d -0", ""},
    {"neg", "", nullptr, "d 2.5", "d -2.5", ""},
    {"neg", "", nullptr, "d nan", "d bits:FFF8000000000000", ""},
    {"neg", "", nullptr, "f 1.5", "f -1.5", ""},
    {"neg", "", nullptr, "l 5", "l -5", ""},
    {"neg", "", nullptr, "v bool 1", "v bool -1", ""},
    {"neg", "", nullptr, "v int32 5", "v int32 -5", ""},
    {"neg", "", nullptr, "v int64 5", "v int64 -5", ""},
    {"neg", "", nullptr, "v real 2", "v real -2", ""},
    {"neg", "", nullptr, "v arrayA", "v ?", "DoNeg :1: illegal array use"},
    {"neg", "", nullptr, "v ptr", "v ?", "DoNeg :1: illegal pointer use"},
    {"neg", "", nullptr, "v undefined", "v undefined", "DoNeg :1: undefined value"},
    {"neg", "", nullptr, "v null", "v ?", "DoNeg :1: Malformed variable"},
    {"neg", "", nullptr, "s ab", "s ab", "DoNeg :: Execution Engine - Cannot operate on string type"},
    {"neg", "", nullptr, "v string ab", "v string ab", "DoNeg :1: Execution Engine - Cannot operate on string type"},
    {"neg", "", nullptr, "u", "none", ""},
    {"neg", "256", nullptr, "s 12", "v real -12", ""},
    {"neg", "256", nullptr, "v undefined", "v real nanbits", ""},
    {"neg", "256", nullptr, "i 5", "v real -5", ""},
    {"neg", "512", nullptr, "s 12", "v real 12", ""},
    {"neg", "256", nullptr, "v unset", "none", "ReferenceError: could not find lhs variable in unary-"},
    {"neg", "512", nullptr, "v unset", "none", "ReferenceError: could not find lhs variable in unary - #2"},
    {"neg", "256", nullptr, "v object", "none", "TypeError: Unary - could not convert expr to a number"},

    // ---- not ----
    {"not", "", nullptr, "b 5", "b 0", ""},
    {"not", "", nullptr, "b 0", "b 1", ""},
    {"not", "", nullptr, "d 5.7", "d -6", ""},
    {"not", "", nullptr, "f 5.7", "f -6", ""},
    {"not", "", nullptr, "i 0", "i -1", ""},
    {"not", "", nullptr, "l 0", "l -1", ""},
    {"not", "", nullptr, "v bool 1", "v bool -2", ""},
    {"not", "", nullptr, "v real 5.7", "v real -6", ""},
    {"not", "", nullptr, "v int32 1", "v int32 -2", ""},
    {"not", "", nullptr, "v arrayA", "v ?", "DoNot :: illegal array use"},
    {"not", "", nullptr, "v ptr", "v ?", "DoNot :: Malformed variable"},
    {"not", "", nullptr, "v undefined", "v undefined", "DoNot :: Malformed variable"},
    {"not", "", nullptr, "s a", "s a", "DoNot :: Execution Engine - Cannot operate on string type"},
    {"not", "", nullptr, "v string a", "v string a", "DoNot :: Execution Engine - Cannot operate on string type"},
    {"not", "256", nullptr, "s ", "b 1", ""},
    {"not", "256", nullptr, "s 0", "b 0", ""},
    {"not", "256", nullptr, "v object", "b 0", ""},
    {"not", "256", nullptr, "d nan", "b 1", ""},
    {"not", "256", nullptr, "v unset", "none", "ReferenceError: could not find lhs variable in logical not"},
    {"not", "512", nullptr, "d 5", "v real -6", ""},
    {"not", "512", nullptr, "s x", "v real -1", ""},
    {"not", "512", nullptr, "v unset", "none", "ReferenceError: could not find lhs variable in binary not"},
    {"not", "512", nullptr, "v object", "none", "TypeError: Unary ~ could not convert expr to a number"},

    // ---- set, typed: numbers within the epsilon are equal ----
    {"set", "eq", "d 0.30000000000000004", "d 0.3", "b 1", ""},
    {"set", "eq", "d 1", "d 1.000009", "b 1", ""},
    {"set", "lt", "d 1", "d 1.000009", "b 0", ""},
    {"set", "lt", "d 1", "d 1.00002", "b 1", ""},
    {"set", "lt", "v real 9999999", "i 10000000", "b 1", ""},
    {"set", "ge", "i 3", "v real 2.999995", "b 1", ""},
    {"set", "ne", "v real 1", "v real 1.000009", "b 0", ""},
    {"set", "eq", "v real nan", "i 0", "b 0", ""},
    {"set", "ne", "v real nan", "v real nan", "b 0", ""},
    {"set", "le", "d 1.000009", "d 1", "b 1", ""},
    {"set", "ge", "d 1", "d 1.000009", "b 1", ""},
    {"set", "gt", "d 1.00002", "d 1", "b 1", ""},
    {"set", "ne", "d 1", "d 1.00002", "b 1", ""},
    {"set", "eq", "b 1", "d 0.5", "b 1", ""},
    {"set", "eq", "d 0.5", "b 0", "b 1", ""},
    {"set", "gt", "i 2147483647", "i -1", "b 0", ""},
    {"set", "lt", "i 1", "i 2", "b 1", ""},
    {"set", "eq", "l 5", "i 5", "b 1", ""},
    {"set", "eq", "l 4294967296", "i 0", "b 0", ""},
    {"set", "eq", "v int32 3", "d 3", "b 1", ""},
    {"set", "lt", "s abc", "s abd", "b 1", ""},
    {"set", "lt", "s B", "s a", "b 1", ""},
    {"set", "eq", "s ", "s0", "b 1", ""},
    {"set", "gt", "s0", "s a", "b 1", ""},
    {"set", "lt", "s0", "s a", "b 0", ""},
    {"set", "gt", "s a", "s0", "b 1", ""},
    {"set", "lt", "s a", "s0", "b 0", ""},
    {"set", "eq", "v string a", "s a", "b 1", ""},
    {"set", "eq", "d 1", "s a", "b 0", ""},
    {"set", "ne", "d 1", "s a", "b 1", ""},
    {"set", "eq", "b 1", "s a", "b 1", ""},
    {"set", "eq", "b 1", "s0", "b 0", ""},
    {"set", "eq", "v undefined", "v undefined", "b 1", ""},
    {"set", "eq", "v undefined", "d 0", "b 0", ""},
    {"set", "ne", "v undefined", "d 0", "b 1", ""},
    {"set", "eq", "d 1", "v null", "b 0", "DoSet :1: Malformed variable"},
    {"set", "eq", "v null", "d 1", "b 0", "DoSet :2: Malformed variable"},
    {"set", "eq", "v arrayA", "v arrayA", "b 1", ""},
    {"set", "eq", "v arrayA", "v arrayB", "b 0", ""},
    {"set", "ne", "v arrayA", "v arrayB", "b 1", ""},
    {"set", "eq", "d nan", "d 1", "b 0", ""},
    {"set", "ne", "d nan", "d 1", "b 0", ""},
    {"set", "lt", "d nan", "d 1", "b 0", ""},
    {"set", "ne", "d nan", "b 1", "b 0", ""},
    {"set", "lt", "b 0", "d nan", "b 0", ""},
    {"set", "eq", "l 1", "b 1", "b 0", ""},
    {"set", "ne", "l 1", "b 1", "b 1", ""},
    {"set", "eq", "f 1", "f 1", "b 0", ""},
    {"set", "none", "d 1", "d 1", "b 0", ""},
    // ---- the forms preparation chooses per entry-type pair (double, int32, variable): a
    // variable holding a real is read directly, anything else takes the general path ----
    {"set", "lt", "v real nan", "i 2", "b 0", ""},
    {"set", "ne", "i 2", "v real nan", "b 0", ""},
    {"set", "ge", "v real nan", "v real nan", "b 0", ""},
    {"set", "eq", "v real -0", "d 0", "b 1", ""},
    {"set", "le", "v real -0", "v real 0", "b 1", ""},
    {"set", "gt", "i 3", "v real 2.5", "b 1", ""},
    {"set", "lt", "v real 1.999995", "i 2", "b 0", ""},
    {"set", "eq", "d 2", "i 2", "b 1", ""},
    {"set", "lt", "i 2147483647", "i -2147483648", "b 1", ""},
    {"set", "ne", "v int32 3", "v real 3", "b 0", ""},
    {"set", "eq", "v bool 1", "i 1", "b 1", ""},
    {"set", "lt", "v string a", "i 1", "b 0", ""},
    {"set", "ne", "d 1", "v string a", "b 1", ""},
    {"set", "eq", "v undefined", "i 0", "b 0", ""},
    {"set", "lt", "v null", "i 1", "b 0", "DoSet :2: Malformed variable"},
    {"set", "gt", "d 1", "v bad", "b 0", "DoSet :1: Malformed variable"},
    {"sub", "", "v real -0", "i 0", "v real -0", ""},
    {"add", "", "v real -0", "v real -0", "v real -0", ""},
    {"mul", "", "v real -2", "d 0", "v real -0", ""},
    {"mul", "", "i 3", "v real nan", "v real nan", ""},
    {"sub", "", "d 5", "i 7", "d -2", ""},
    {"add", "", "i -1", "d 0.5", "d -0.5", ""},
    {"sub", "", "v real 1", "v int32 1", "v real 0", ""},
    {"mul", "", "v real 2", "v string ab", "v string abab", ""},
    {"add", "", "v string ab", "v real 1", "v ?", "DoAdd :: Execution Error"},
    {"sub", "", "v string a", "i 1", "v ?",
     "DoSub :: Execution Engine - Cannot operate on string type\nDoSub:: Execution Error"},
    {"mul", "", "d 1", "v undefined", "v ?", "undefined value\nDoMul :: Execution Error"},
    // ---- set, JavaScript-style ----
    {"set", "js_lt", "d nan", "d 1", "b 0", ""},
    {"set", "js_ge", "d 1", "d nan", "b 0", ""},
    {"set", "js_lt", "s abc", "s abd", "b 1", ""},
    {"set", "js_lt", "s ab", "s abc", "b 1", ""},
    {"set", "js_lt", "s abc", "s ab", "b 0", ""},
    {"set", "js_gt", "d 2", "v int32 1", "b 1", ""},
    {"set", "js_le", "d 1", "d 1", "b 1", ""},
    {"set", "js_ge", "d 1", "d 2", "b 0", ""},
    {"set", "js_seq", "d 1", "v bool 1", "b 1", ""},
    {"set", "js_sne", "d 1", "v bool 1", "b 0", ""},
    {"set", "js_seq", "v int32 5", "d 5", "b 1", ""},
    {"set", "js_seq", "s 5", "d 5", "b 0", ""},
    {"set", "js_seq", "d nan", "d nan", "b 0", ""},
    {"set", "js_eq", "v undefined", "v null", "b 1", ""},
    {"set", "js_eq", "v null", "d 0", "b 0", ""},
    {"set", "js_eq", "s 1", "d 1", "b 1", ""},
    {"set", "js_eq", "v bool 1", "d 1", "b 1", ""},
    {"set", "js_ne", "s 1", "d 1", "b 0", ""},
    {"set", "js_in", "s p", "v object", "b 1", ""},
    {"set", "js_in", "s q", "v object", "b 1", ""},
    {"set", "js_in", "s zz", "v object", "b 0", ""},
    {"set", "js_in", "s p", "d 1", "none", "TypeError: right-hand side of in operator must be an object"},
    {"set", "js_in", "s p", "v unset", "none", "ReferenceError: could not find variable after 'in'"},
    {"set", "js_in", "v unset", "v object", "none", "ReferenceError: could not find variable before 'in'"},
    {"set", "js_lt", "v unset", "d 1", "none", "ReferenceError: could not find lhs variable on assignment"},
    {"set", "js_gt", "d 1", "v unset", "none", "ReferenceError: could not find lhs variable on assignment"},
    {"set", "js_eq", "v unset", "d 1", "none", "ReferenceError: could not find variable before comparison"},
    {"set", "js_ne", "d 1", "v unset", "none", "ReferenceError: could not find variable after comparison"},
    {"set", "js_seq", "v unset", "d 1", "none", "ReferenceError: could not find variable before '==='/'!=='"},
    {"set", "js_sne", "d 1", "v unset", "none", "ReferenceError: could not find variable after '==='/'!=='"},
    {"set", "js_lt", "v object", "d 1", "none",
     "TypeError: Comparison failed to convert left argument to primitive value."},
    {"set", "js_eq", "d 1", "v object", "none", "TypeError: Failed to convert right-hand-side of == to a primitive."},
    {"set", "js_eq", "v object", "d 1", "none", "TypeError: Failed to convert left-hand-side of == to a primitive."},

    // ---- conv, typed (suffixes: source, then target) ----
    {"conv.d.i", "", nullptr, "d -2.7", "i -2", ""},
    {"conv.d.i", "", nullptr, "d 3000000000", "i -2147483648", ""},
    {"conv.d.l", "", nullptr, "d -2.7", "l -2", ""},
    {"conv.d.l", "", nullptr, "d nan", "l -9223372036854775808", ""},
    {"conv.d.b", "", nullptr, "d 0.5", "b 0", ""},
    {"conv.d.b", "", nullptr, "d 0.51", "b 1", ""},
    {"conv.d.b", "", nullptr, "d nan", "b 0", ""},
    {"conv.d.f", "", nullptr, "d 1.5", "f 1.5", ""},
    {"conv.d.s", "", nullptr, "d 1000000", "s 1e+06", ""},
    {"conv.d.s", "", nullptr, "d 0.1", "s 0.1", ""},
    {"conv.d.v", "", nullptr, "d 2.5", "v real 2.5", ""},
    {"conv.f.d", "", nullptr, "f 1.5", "d 1.5", ""},
    {"conv.f.s", "", nullptr, "f 0.5", "s 0.5", ""},
    {"conv.i.b", "", nullptr, "i -1", "b 0", ""},
    {"conv.i.l", "", nullptr, "i -1", "l -1", ""},
    {"conv.i.s", "", nullptr, "i -42", "s -42", ""},
    {"conv.i.v", "", nullptr, "i 7", "v real 7", ""},
    {"conv.i.v", "1024", nullptr, "i 7", "v real 7", ""},
    {"conv.l.b", "", nullptr, "l 4294967296", "b 1", ""},
    {"conv.l.i", "", nullptr, "l 4294967297", "i 1", ""},
    {"conv.l.s", "", nullptr, "l 12345678901", "s 12345678901", ""},
    {"conv.l.v", "", nullptr, "l 5", "v int64 5", ""},
    {"conv.b.s", "", nullptr, "b 1", "s true", ""},
    {"conv.b.s", "", nullptr, "b 0", "s false", ""},
    {"conv.b.v", "", nullptr, "b 1", "v bool 1", ""},
    {"conv.b.d", "", nullptr, "b 5", "d 1", ""},
    {"conv.s.d", "", nullptr, "s 12abc", "d 12", ""},
    {"conv.s.d", "", nullptr, "s abc", "d 0", ""},
    {"conv.s.d", "", nullptr, "s0", "d 0", ""},
    {"conv.s.i", "", nullptr, "s 2.9", "i 2", ""},
    {"conv.s.i", "", nullptr, "s 99999999999", "i 2147483647", ""},
    {"conv.s.l", "", nullptr, "s -3", "l -3", ""},
    {"conv.s.b", "", nullptr, "s true", "b 1", ""},
    {"conv.s.b", "", nullptr, "s True", "b 0", ""},
    {"conv.s.s", "", nullptr, "s ab", "s ab", ""},
    {"conv.s.v", "", nullptr, "s ab", "v string ab", ""},
    {"conv.v.s", "", nullptr, "v undefined", "s false", ""},
    {"conv.v.d", "", nullptr, "v null", "d 0", ""},
    {"conv.v.v", "", nullptr, "v int32 5", "v real 5", ""},
    {"conv.v.v", "", nullptr, "v bool 1", "v real 1", ""},
    {"conv.v.v", "", nullptr, "v int64 5", "v int64 5", ""},
    {"conv.v.v", "", nullptr, "v string ab", "v string ab", ""},
    {"conv.v.i", "", nullptr, "v string 42", "i 42", ""},
    {"conv.v.i", "", nullptr, "v real -2.7", "i -2", ""},
    {"conv.v.i", "", nullptr, "v real 3000000000", "i -2147483648", ""},
    {"conv.v.i", "", nullptr, "v real nan", "i -2147483648", ""},
    {"conv.v.d", "", nullptr, "v unset", "d 0", "DoConv :1: Could not find variable"},
    {"conv.v.v", "", nullptr, "v arrayA", "v undefined", "DoConv :1: illegal array use\nDoConv :: Execution Error"},
    {"conv.v.d", "", nullptr, "v arrayA", "d ?", "DoConv :1: illegal array use\n*"},
    {"conv.v.i", "", nullptr, "v ptr", "i ?", "DoConv :1: illegal pointer use\n*"},
    {"conv.v.i", "", nullptr, "v bad", "i ?", "DoConv :1: Malformed variable\n*"},
    {"conv.d.ds", "", nullptr, "d 1", "d 1", "DoConv :: Execution Error"},
    // ---- conv, JavaScript-style: bit 8 ToBoolean, bit 9 ToNumber ----
    {"conv.s.b", "256", nullptr, "s ", "b 0", ""},
    {"conv.s.b", "256", nullptr, "s x", "b 1", ""},
    {"conv.v.b", "256", nullptr, "v unset", "none", "ReferenceError: could not find lhs variable on conv"},
    {"conv.s.v", "512", nullptr, "s  12 ", "v real 12", ""},
    {"conv.s.v", "512", nullptr, "s 12px", "v real nan", ""},
    {"conv.v.v", "512", nullptr, "v object", "none", "TypeError: DoConv - could not convert expr to a number"},
};

// ---- the harness ----

std::vector<std::string>* s_reports = nullptr;

void RecordTypeError(const char* message)
{
    s_reports->push_back(std::string("TypeError: ") + message);
}

void RecordReferenceError(const char* message)
{
    s_reports->push_back(std::string("ReferenceError: ") + message);
}

std::string Head(const char* form)
{
    const char* space = std::strchr(form, ' ');
    return space ? std::string(form, size_t(space - form)) : std::string(form);
}

std::string Rest(const char* form)
{
    const char* space = std::strchr(form, ' ');
    return space ? std::string(space + 1) : std::string();
}

// The type suffix an operand form stands for.
std::string Suffix(const char* form)
{
    const std::string h = Head(form);
    return h == "s0" ? "s" : h;
}

std::vector<std::string> Lines(const char* text)
{
    std::vector<std::string> out;
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// A number form: a value, "nan", "nanbits", "-0" or "bits:HEX"; checks a double against it.
void ExpectReal(double actual, const std::string& want)
{
    uint64_t bits;
    std::memcpy(&bits, &actual, 8);
    if (want == "?")
        return;
    if (want == "nanbits") {
        EXPECT_EQ(bits, JS_NAN_BITS);
    } else if (want.rfind("bits:", 0) == 0) {
        EXPECT_EQ(bits, std::strtoull(want.c_str() + 5, nullptr, 16));
    } else if (want == "nan") {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        const double expected = std::strtod(want.c_str(), nullptr);
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << actual;
    }
}

void ExpectInteger(int64_t actual, const std::string& want)
{
    if (want != "?") {
        EXPECT_EQ(actual, std::strtoll(want.c_str(), nullptr, 10));
    }
}

std::string HolderText(const RefCountedString* s)
{
    return s && s->text ? s->text : "";
}

void ExpectHolder(const RefCountedString* s, const std::string& want)
{
    if (want == "?")
        return;
    EXPECT_EQ(HolderText(s), want);
    if (s && s->text) {
        EXPECT_EQ(s->length, int32_t(std::strlen(s->text)));
    }
}

class OpsTest : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        savedRuntime_ = g_ScriptRuntime;
        s_reports = &Errors();
        g_ScriptRuntime.throwTypeError = RecordTypeError;
        g_ScriptRuntime.throwReferenceError = RecordReferenceError;
    }
    void TearDown() override
    {
        g_ScriptRuntime = savedRuntime_;
        VmTest::TearDown();
    }

    // The instruction text of a case.
    static std::string Instruction(const OpCase& c)
    {
        std::string text = c.op;
        if (text.find('.') == std::string::npos) {
            text += "." + Suffix(c.right);
            if (c.left)
                text += "." + Suffix(c.left);
        }
        if (*c.mode)
            text += std::string(" ") + c.mode;
        return text;
    }

    // The push of an operand into the variable 'name' when it is a variable.
    static std::string PushOf(const char* form, const char* name)
    {
        const std::string h = Head(form);
        if (h == "v")
            return std::string("push.v global.") + name + "\n";
        if (h == "s")
            return "push.s \"" + Rest(form) + "\"\n";
        if (h == "s0")
            return "push.ds -1\n";   // a block string the code has none of: a null holder
        if (h == "u" || h == "ds")
            return "";
        return "push." + h + " " + Rest(form) + "\n";
    }

    // Gives the variable 'name' the value of a "v KIND ARG" form.
    void SetVariable(const char* form, const char* name)
    {
        if (Head(form) != "v")
            return;
        const std::string rest = Rest(form);
        const std::string kind = Head(rest.c_str());
        const std::string arg = Rest(rest.c_str());
        ScriptValue* cell = GlobalVar(name);
        ASSERT_NE(cell, nullptr);
        ScriptValue v;
        v.i64 = 0;
        v.flags = 0;
        if (kind == "real") {
            SetReal(v, arg == "-0" ? -0.0 : std::strtod(arg.c_str(), nullptr));
        } else if (kind == "int32") {
            v.i32 = int32_t(std::strtol(arg.c_str(), nullptr, 10));
            v.kind = VALUE_INT32;
        } else if (kind == "int64") {
            v.i64 = std::strtoll(arg.c_str(), nullptr, 10);
            v.kind = VALUE_INT64;
        } else if (kind == "bool") {
            v.real = std::strtod(arg.c_str(), nullptr);
            v.kind = VALUE_BOOL;
        } else if (kind == "string") {
            InitValueString(&v, arg.c_str());
        } else if (kind == "nullstr") {
            v.str = nullptr;
            v.kind = VALUE_STRING;
        } else if (kind == "arrayA" || kind == "arrayB") {
            ScriptValue& array = kind == "arrayA" ? arrayA_ : arrayB_;
            if (ValueKind(array) != VALUE_ARRAY) {
                ScriptValue one = RealValue(1);
                AssignValue(&array, &one, 0);
            }
            CopyValue(v, array);
        } else if (kind == "ptr") {
            v.ptr = &pointee_;
            v.kind = VALUE_PTR;
        } else if (kind == "undefined") {
            SetUndefined(v);
        } else if (kind == "null") {
            v.kind = VALUE_NULL;
        } else if (kind == "object") {
            v.obj = object_;
            v.kind = VALUE_OBJECT;
        } else if (kind == "bad") {
            v.kind = 0x40000000u;
        } else {
            ASSERT_EQ(kind, "unset") << "unknown variable form " << form;
            return;
        }
        AssignCopy(*cell, v);
        ReleaseValue(v);
    }

    // A plain object with the property p, whose prototype has q.
    void MakeObjects()
    {
        proto_ = QNObjectBase::Alloc(0, VALUE_UNSET, false);
        proto_->AddReal("q", 2, 7);
        object_ = QNObjectBase::Alloc(0, VALUE_UNSET, false);
        object_->AddReal("p", 1, 7);
        object_->prototype = proto_;
    }

    void FreeObjects()
    {
        QNObjectBase::Free(object_);
        QNObjectBase::Free(proto_);
        ReleaseValue(arrayA_);
        ReleaseValue(arrayB_);
    }

    // The instruction after which the result entry of a shape becomes a value of the variable r
    // (the stack check lets a run end only with a value on top): numbers and strings through
    // their conversion (a bool entry's bits as an int32's), a variable as it is.
    static std::string TakeResult(const std::string& shape)
    {
        if (shape == "none")
            return "";
        const std::string conv = shape == "b" ? "conv.i.v\n" : shape == "v" ? "" : "conv." + shape + ".v\n";
        return conv + "pop.v.v global.r\n";
    }

    // A JavaScript-style compare, logical not or conversion to a bool, which pushes a 4-byte bool
    // entry when it succeeds.
    static bool PushesBool(const OpCase& c)
    {
        const std::string op = c.op, mode = c.mode;
        return (op == "set" && mode.rfind("js_", 0) == 0) ||
               ((op == "not" || op.rfind("conv.", 0) == 0) && mode == "256");
    }

    void RunCase(const OpCase& c)
    {
        const std::string shape = Head(c.want);
        const std::string value = Rest(c.want);
        // Where one of those fails and pushes nothing, the conversion meant for its bool takes the
        // pad's low word (0) instead and leaves the pad cut: the run hands back no result.
        const bool failedBool = shape == "none" && PushesBool(c);
        std::string program = "push.v global.pad\n";
        if (c.left)
            program += PushOf(c.left, "a");
        program += PushOf(c.right, "b");
        program += Instruction(c) + "\n" + TakeResult(failedBool ? "b" : shape);
        Load({program});
        MakeObjects();
        SetUndefined(arrayA_);
        SetUndefined(arrayB_);
        const ScriptValue pad = RealValue(2.5);
        AssignCopy(*GlobalVar("pad"), pad);
        if (c.left)
            SetVariable(c.left, "a");
        SetVariable(c.right, "b");
        const uint32_t liveEntries = g_StringEntries.live;

        // The operands and the result entry are gone from above the pad: the entry was of the
        // shape's width (the code's check refuses a conversion of an entry of another width).
        ScriptValue top = Run(0);
        if (failedBool)
            EXPECT_EQ(top.kind, uint32_t(VALUE_UNDEFINED)) << "a bool entry was left on the stack";
        else
            EXPECT_EQ(std::memcmp(&top, &pad, 16), 0) << "more or less than the result entry was left on the stack";
        ReleaseValue(top);
        ScriptValue* r = shape == "none" ? nullptr : GlobalVar("r");
        if (shape == "d") {
            EXPECT_EQ(r->kind, uint32_t(VALUE_REAL));
            ExpectReal(r->real, value);
        } else if (shape == "l") {
            EXPECT_EQ(r->kind, uint32_t(VALUE_INT64));
            ExpectInteger(r->i64, value);
        } else if (shape == "i" || shape == "b") {
            EXPECT_EQ(r->kind, uint32_t(VALUE_REAL));
            ExpectInteger(int32_t(r->real), value);
        } else if (shape == "f") {
            if (value != "?") {
                EXPECT_EQ(float(r->real), std::strtof(value.c_str(), nullptr));
            }
        } else if (shape == "s") {
            EXPECT_EQ(r->kind, uint32_t(VALUE_STRING));
            ExpectHolder(r->str, value);
        } else if (shape == "v") {
            const std::string kind = Head(value.c_str());
            const std::string x = Rest(value.c_str());
            if (kind == "real") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_REAL));
                ExpectReal(r->real, x);
            } else if (kind == "bool") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_BOOL));
                ExpectReal(r->real, x);
            } else if (kind == "int32") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_INT32));
                ExpectInteger(r->i32, x);
            } else if (kind == "int64") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_INT64));
                ExpectInteger(r->i64, x);
            } else if (kind == "string") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_STRING));
                if (r->kind == VALUE_STRING)
                    ExpectHolder(r->str, x);
            } else if (kind == "undefined") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_UNDEFINED));
            } else {
                EXPECT_EQ(kind, "?");
            }
        }
        if (r) {
            ReleaseValue(*r);
            SetUndefined(*r);
        }

        // Reports, leaving out the read of a never-set variable that pushing one makes.
        std::vector<std::string> reports;
        for (const std::string& e : Errors())
            if (e.find("not set before reading it.") == std::string::npos)
                reports.push_back(e);
        std::vector<std::string> expected = Lines(c.errors);
        if (!expected.empty() && expected.back() == "*") {
            expected.pop_back();
            if (reports.size() > expected.size())
                reports.resize(expected.size());
        }
        EXPECT_EQ(reports, expected);

        // Every operand the instruction consumed was released.
        EXPECT_EQ(g_StringEntries.live, liveEntries);
        for (const char* name : {"a", "b"}) {
            const ScriptValue* v = GlobalVar(name);
            if (v && ValueKind(*v) == VALUE_STRING && v->str) {
                EXPECT_EQ(v->str->refCount, 1) << "variable " << name;
            }
        }
        FreeObjects();
    }

    ScriptRuntimeLink savedRuntime_;
    QNObjectBase* object_ = nullptr;
    QNObjectBase* proto_ = nullptr;
    ScriptValue arrayA_;
    ScriptValue arrayB_;
    int pointee_ = 0;
};

TEST_F(OpsTest, CaseTable)
{
    for (const OpCase& c : kCases) {
        SCOPED_TRACE(Instruction(c) + "  left: " + (c.left ? c.left : "-") + "  right: " + c.right);
        RunCase(c);
        TearDown();
        SetUp();
    }
}

// The epsilon is one shared setting: raising it widens equality, lowering it narrows it.
TEST_F(OpsTest, EpsilonIsShared)
{
    const double saved = g_MathEpsilon;
    g_MathEpsilon = 0.5;
    RunCase({"set", "eq", "d 1", "d 1.4", "b 1", ""});
    TearDown();
    SetUp();
    g_MathEpsilon = 0.00000000001;
    RunCase({"set", "eq", "d 1", "d 1.000009", "b 0", ""});
    g_MathEpsilon = saved;
}

// Stands in for the object runtime's function calls: a function object with a native
// implementation is called with this and no arguments.
int CallNative(QNObjectBase* self, ScriptValue* result, const ScriptValue* function, int, ScriptValue*)
{
    auto* ref = static_cast<CScriptRef*>(function->obj);
    if (!ref->native)
        return 1;
    ref->native(result, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
    return 0;
}

void ReturnFour(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { SetReal(*r, 4); }
void ReturnObject(ScriptValue* r, CInstance* self, CInstance*, int, ScriptValue*)
{
    r->obj = reinterpret_cast<QNObjectBase*>(self);
    r->kind = VALUE_OBJECT;
}
void ReturnSevenText(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { SetValueString(r, "7"); }

// Objects become primitives through valueOf, then toString: valueOf first for a number.
TEST_F(OpsTest, ObjectsConvertThroughTheirMethods)
{
    struct Method {
        const char* name;
        ScriptRefNativeFn fn;
    };
    struct ObjectCase {
        std::vector<Method> methods;
        const char* op;
        const char* mode;
        const char* want;
        const char* errors;
    };
    const ObjectCase cases[] = {
        {{{"valueOf", ReturnFour}}, "add", "256", "v real 5", ""},
        {{{"valueOf", ReturnFour}}, "set", "js_eq", "b 0", ""},
        {{{"valueOf", ReturnObject}, {"toString", ReturnSevenText}}, "sub", "256", "v real 6", ""},
        {{{"valueOf", ReturnObject}, {"toString", ReturnSevenText}}, "add", "256", "v string 71", ""},
        {{{"valueOf", ReturnObject}, {"toString", ReturnObject}}, "sub", "256", "none",
         "TypeError: Could not convert left-hand-side of subtraction operator to a number"},
    };
    g_ScriptRuntime.callValue = CallNative;
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.mode + " -> " + c.want);
        const std::string want = c.want;
        // A run ends with a value on top: the compare's bool entry becomes one.
        Load({std::string("push.v global.pad\npush.v global.a\npush.d 1\n") + c.op + ".d.v " + c.mode + "\n" +
              (want == "b 0" ? "conv.i.v\n" : "")});
        ScriptValue pad = RealValue(2.5);
        AssignCopy(*GlobalVar("pad"), pad);
        QNObjectBase* o = QNObjectBase::Alloc(0, VALUE_UNSET, false);
        std::vector<CScriptRef*> functions;
        for (const Method& m : c.methods) {
            auto* f = new CScriptRef(0, VALUE_UNSET);
            f->native = m.fn;
            o->AddObject(m.name, f, 7);
            functions.push_back(f);
        }
        ScriptValue* a = GlobalVar("a");
        a->obj = o;
        a->kind = VALUE_OBJECT;

        ScriptValue top = Run(0);
        if (want == "none") {
            EXPECT_EQ(std::memcmp(&top, &pad, 16), 0);
        } else if (want == "b 0") {
            EXPECT_EQ(top.kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(top.real, 0.0);   // 4 == 1 is false
        } else if (want == "v real 5") {
            EXPECT_EQ(top.kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(top.real, 5.0);
        } else if (want == "v real 6") {
            EXPECT_EQ(top.kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(top.real, 6.0);
        } else {
            EXPECT_EQ(TextOf(top), "71");
            ReleaseValue(top);
        }
        std::vector<std::string> expected = Lines(c.errors);
        EXPECT_EQ(Errors(), expected);

        for (CScriptRef* f : functions)
            QNObjectBase::Free(f);
        QNObjectBase::Free(o);
        TearDown();
        SetUp();
        g_ScriptRuntime.callValue = CallNative;
    }
}

} // namespace
