// Calling the ds_* built-ins from tests: a fixture that registers the data-structure built-ins,
// resets the tables, silences the error form and counts the "does not exist" reports, and
// helpers that make and read script values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/value.h"

// A script value owned by the test (released by its destructor).
struct Val {
    ScriptValue v;
    Val() { SetReal(v, 0); }
    Val(double d) { SetReal(v, d); }
    Val(int d) { SetReal(v, d); }
    Val(const char* text) { InitValueString(&v, text); }
    Val(const std::string& text) { InitValueString(&v, text.c_str()); }
    static Val Kind(uint32_t kind, int64_t payload = 0);
    Val(const Val& other) { SetUndefined(v); AssignCopy(v, other.v); }
    Val& operator=(const Val& other) { AssignCopy(v, other.v); return *this; }
    ~Val() { ReleaseValue(v); }

    uint32_t kind() const { return v.kind; }
    double real() const { return v.real; }
    std::string text() const { return v.str && v.str->text ? v.str->text : ""; }
    bool undefined() const { return v.kind == VALUE_UNDEFINED; }
};

class DsTest : public testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Calls the built-in; the result value. Errors reported during the call are counted.
    Val Call(const char* name, std::vector<Val> args);
    double Num(const char* name, std::vector<Val> args) { return Call(name, std::move(args)).real(); }
    std::string Text(const char* name, std::vector<Val> args) { return Call(name, std::move(args)).text(); }
    // What the call printed on the debug output.
    std::string Printed(const char* name, std::vector<Val> args);

    // Reports of "Data structure with index does not exist." since the last call of Missing.
    int Missing();
    // The last error text reported (empty when none since the last call).
    std::string LastError();

private:
    int m_errorsSeen = 0;
};

// The ds_list as a vector of values (test helper).
std::vector<Val> ListItems(DsTest& t, int list);
