// Small helpers of the buffer tests: values to write, and what a read gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "script/value.h"

inline ScriptValue Real(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

// A string value that releases itself.
struct Text {
    ScriptValue v;
    explicit Text(const char* text) { InitValueString(&v, text); }
    ~Text() { ReleaseValue(v); }
    operator const ScriptValue&() const { return v; }
};

// A value slot that releases itself.
struct Out {
    ScriptValue v;
    Out() { SetUndefined(v); }
    ~Out() { ReleaseValue(v); }
    double num() const
    {
        switch (ValueKind(v)) {
        case VALUE_INT32: return v.i32;
        case VALUE_INT64: return double(v.i64);
        default: return v.real;
        }
    }
    std::string str() const { return ValueKind(v) == VALUE_STRING && v.str && v.str->text ? v.str->text : ""; }
};

inline std::vector<uint8_t> Bytes(const IBuffer& b)
{
    return std::vector<uint8_t>(b.data, b.data + b.size);
}
