// Calls of the "Math.." group's built-ins straight through the function table, for tables of
// cases: arguments built from plain values, the result described in one line with its kind,
// and the errors the call reported (fatal ones and script errors alike).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/value.h"
#include "vm/debug/error_report.h"

ScriptValue R(double d);
ScriptValue S(const char* text);
ScriptValue I64(int64_t n);
ScriptValue U();
// A one-row array of the values (taken over).
ScriptValue A(std::vector<ScriptValue> items);

// The result as "<kind> <value>": reals as "%.17g" ("-0" kept), strings quoted, arrays in
// their text form, for example "2", "\"abc\"", "int64 2", "bool 1", "undefined".
std::string Describe(const ScriptValue& v);

// One row of a table: the call, its arguments, the described result and a text that the one
// error reported contains ("" when the call reports none).
struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    std::string expected;
    const char* error = "";
};

class MathBuiltins : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the built-in with the given argument count (its arguments are released after);
    // errors() lists what it reported.
    ScriptValue Call(const char* name, std::vector<ScriptValue> args);
    // Describe(Call(...)), the result released.
    std::string Run(const char* name, std::vector<ScriptValue> args);

    std::vector<std::string>& errors();
    // Runs every row and checks its result and its error.
    void Check(std::vector<Case> cases);

private:
    ScriptErrorLink savedLink_{};
};
