// The families of the "Math.." group; Function_Math_Init runs them in the group's order
// (maths, random numbers, type tests and conversions, strings, arrays, geometry).
#pragma once

#include <cstddef>

struct ScriptValue;

void MathFns_RegisterMaths();        // abs .. math_get_epsilon (maths.cpp)
void MathFns_RegisterRandom();       // random .. random_use_old_version (random_numbers.cpp)
void MathFns_RegisterConversions();  // is_real .. ord (conversions.cpp)
void MathFns_RegisterStrings();      // string_length .. string_hash_to_newline (strings.cpp)
void MathFns_RegisterCase();         // string_lower, string_upper, in the strings' order (string_case.cpp)
void MathFns_RegisterArrays();       // array_length_1d .. array_copy (arrays.cpp)
void MathFns_RegisterGeometry();     // point_distance .. angle_difference (geometry.cpp)

// Makes the result a string of the bytes given (cut at a zero byte). A text of 2^31 - 1
// bytes or more cannot be held: that is the fatal error "<built-in> :: result too long" and
// the result stays as it was. A copy refused for want of memory is the fatal error
// "<built-in> :: out of memory".
void SetResultText(ScriptValue* result, const char* text, size_t length);
