// Array results of built-ins: a new script array of one row made from a list of reals, or of
// reals and texts, written over a result value that holds no reference (a built-in's result
// arrives as the real 0).
#pragma once

#include <cstdint>

struct ScriptValue;

// One real or one text (a string element when text is not null).
struct ResultItem {
    double real;
    const char* text;
};

void SetResultRealArray(ScriptValue* result, int32_t count, const double* reals);
void SetResultValueArray(ScriptValue* result, int32_t count, const ResultItem* items);
