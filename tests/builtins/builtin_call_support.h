// Calling registered built-ins from tests: the table is filled by the real registration, and a
// call goes through the record found by name, as the interpreter's call does. Error dialogs
// are off while a fixture runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/value.h"
#include "vm/debug/error_report.h"

class CInstance;

class BuiltinTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the built-in; the result belongs to the caller (Release it when it holds a reference).
    ScriptValue Call(const char* name, std::vector<ScriptValue> args, CInstance* self = nullptr,
                     CInstance* other = nullptr);
    // The result as a real (checked to be one).
    double Real(const char* name, std::vector<ScriptValue> args, CInstance* self = nullptr);
    // The result as a text (checked to be a string).
    std::string Text(const char* name, std::vector<ScriptValue> args);

    static ScriptValue R(double d);
    static ScriptValue S(const std::string& s);

    ScriptErrorLink savedLink_ = {};
};
