// Argument getters: how a built-in reads argument i of its argument array as the native type
// it needs. A wrongly typed argument is a runtime error naming the built-in being called and
// the argument's position; the getter then returns the neutral value shown.
//
// The older value getters (GetValue*) read one value, taking element [0][0] of an array.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct ScriptValue;

int32_t GetArgInt32(ScriptValue* args, int i);          // "...(QNGI32)"; 0
uint32_t GetArgUInt32(ScriptValue* args, int i);        // "...(QNGU32)"; 0
int64_t GetArgInt64(ScriptValue* args, int i);          // "...expecting a Number"; 0
double GetArgReal(ScriptValue* args, int i);            // "...(QNGR)"; 0
float GetArgFloat(ScriptValue* args, int i);            // "...(QNGF)"; 0
bool GetArgBool(ScriptValue* args, int i);              // "...(QNGB)"; false
intptr_t GetArgPtrOrNumber(ScriptValue* args, int i);   // "...Number or Pointer"; -1
void* GetArgPointer(ScriptValue* args, int i);          // "...expecting a Pointer"; null
// The text of a string argument (null without holder); other numbers, bools and objects are
// converted into a scratch text that lives until the built-in call returns (null, with the
// out-of-memory line, when its memory is refused).
const char* GetArgString(ScriptValue* args, int i);     // "...(QNGS)"; null

// Scratch texts of GetArgString: a caller of built-ins takes a mark before the call and
// releases the texts made since then after it.
int32_t ArgText_Mark();
void ArgText_ReleaseTo(int32_t mark);

double GetValueReal(ScriptValue* v);
int32_t GetValueInt32(ScriptValue* v);
int64_t GetValueInt64(ScriptValue* v);
intptr_t GetValuePointer(ScriptValue* v);
bool GetValueBool(ScriptValue* v);
uint32_t GetValueHash(ScriptValue* v);

// The int32 of a value as GetArgInt32 takes it; false (and 0) for kinds it does not accept.
bool ValueToInt32(const ScriptValue& v, int32_t* out);

// Truncation toward zero as the processor does it: NaN and values outside the target range
// give the lowest value of the range.
int64_t TruncToInt64(double d);
inline int32_t TruncToInt32(double d)
{
#if defined(__SSE2__)
    // The processor's truncation gives the lowest int32 for NaN and out-of-range values itself.
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
#endif
}
