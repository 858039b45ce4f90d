// Direct calls of built-ins for the case tables.
#include "builtins/math_support.h"

#include <cmath>
#include <cstdio>

#include "builtins/registration.h"
#include "core/memory/memory.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/values/value_text.h"
#include "vm/debug/vm_error.h"

namespace {
// Drives built-ins through the function table without a running game and collects their errors in
// this list. SetUp fills the table and installs a reporter that appends here; Call appends the
// text a script error leaves in g_LastErrorText, so both sorts of error end up together. Check
// empties the list before a row, goes through Run and Call, and compares the description and the
// errors. The list is at file level because the reporter is a lambda without captures.
std::vector<std::string> s_errors;
}

ScriptValue R(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

ScriptValue S(const char* text)
{
    ScriptValue v;
    InitValueString(&v, text);
    return v;
}

ScriptValue I64(int64_t n)
{
    ScriptValue v;
    v.i64 = n;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return v;
}

ScriptValue U()
{
    ScriptValue v;
    SetUndefined(v);
    return v;
}

ScriptValue A(std::vector<ScriptValue> items)
{
    ScriptValue v;
    SetUndefined(v);
    // The list index becomes the array index, and the item's own reference is dropped once it is
    // stored. An empty list leaves the value undefined.
    for (size_t i = 0; i < items.size(); ++i) {
        AssignValue(&v, &items[i], int32_t(i));
        ReleaseValue(items[i]);
    }
    return v;
}

std::string Describe(const ScriptValue& v)
{
    // The longest "%.17g" text has 24 characters, so it fits with its prefix.
    char text[64];
    switch (ValueKind(v)) {
    case VALUE_REAL:
        std::snprintf(text, sizeof text, "%.17g", v.real);
        return text;
    case VALUE_STRING: return "\"" + std::string(v.str && v.str->text ? v.str->text : "") + "\"";
    case VALUE_INT64: return "int64 " + std::to_string(v.i64);
    case VALUE_BOOL:
        std::snprintf(text, sizeof text, "bool %.17g", v.real);
        return text;
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_PTR:
        std::snprintf(text, sizeof text, "ptr %llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v.ptr)));
        return text;
    default: {
        ValueTextBuffer b = {nullptr, 0, 0};
        AppendValueText(&b, &v);
        // The text is copied into the string before its buffer is freed.
        std::string s = std::string(KindName(&v)) + " " + (b.data ? b.data : "");
        MemoryManager::Free(b.data);
        return s;
    }
    }
}

void MathBuiltins::SetUp()
{
    Function_FreeTable();
    InitBSLFunctions();
    s_errors.clear();
    g_ScriptErrorReporter = [](const char* m, bool) { s_errors.emplace_back(m); };
    savedLink_ = g_ScriptErrorLink;
    g_ScriptErrorLink.dialogsOn = nullptr;
    g_ScriptErrorLink.requestRoom = nullptr;
}

void MathBuiltins::TearDown()
{
    g_ScriptErrorReporter = nullptr;
    // Clearing the pointer after the release matters: the next Call releases whatever it finds
    // there.
    ReleaseErrorText(g_LastErrorText);
    g_LastErrorText = nullptr;
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
    g_ScriptErrorLink = savedLink_;
    Function_FreeTable();
}

std::vector<std::string>& MathBuiltins::errors() { return s_errors; }

ScriptValue MathBuiltins::Call(const char* name, std::vector<ScriptValue> args)
{
    // The index stays -1 for an unknown name; the check then fails and Call returns a real 0
    // instead of indexing the table with it.
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    ScriptValue result;
    SetReal(result, 0.0);
    if (index < 0)
        return result;
    ReleaseErrorText(g_LastErrorText);
    g_LastErrorText = nullptr;
    BuiltinFunction* const saved = g_CurrentFunction;
    g_CurrentFunction = &g_BuiltinFunctions[index];
    const int32_t mark = ArgText_Mark();
    // As the interpreter does: a short call sees undefined values past its arguments.
    std::vector<ScriptValue> passed = args;
    // The padding fills the array but not the count: the built-in still receives args.size(), so
    // it can tell an omitted argument from a passed one.
    while (int32_t(passed.size()) < g_CurrentFunction->argCount)
        passed.push_back(U());
    g_CurrentFunction->fn(&result, nullptr, nullptr, int(args.size()), passed.data());
    ArgText_ReleaseTo(mark);
    g_CurrentFunction = saved;
    // A script error's report carries its message first.
    if (g_LastErrorText && g_LastErrorText->text) {
        std::string report = g_LastErrorText->text;
        s_errors.push_back(report);
    }
    // References are dropped through args alone; passed holds copies of the same values, and
    // releasing both would drop them twice.
    for (ScriptValue& v : args)
        ReleaseValue(v);
    return result;
}

std::string MathBuiltins::Run(const char* name, std::vector<ScriptValue> args)
{
    ScriptValue r = Call(name, std::move(args));
    std::string text = Describe(r);
    ReleaseValue(r);
    return text;
}

void MathBuiltins::Check(std::vector<Case> cases)
{
    for (size_t row = 0; row < cases.size(); ++row) {
        Case& c = cases[row];
        s_errors.clear();
        const std::string got = Run(c.name, std::move(c.args));
        EXPECT_EQ(got, c.expected) << c.name << " (row " << row << ")";
        if (*c.error) {
            // An ASSERT, because the next line reads s_errors[0]; a failure here ends the whole
            // table, while a wrong result lets the later rows run.
            ASSERT_EQ(s_errors.size(), 1u) << c.name << " (row " << row << ")";
            EXPECT_NE(s_errors[0].find(c.error), std::string::npos) << s_errors[0];
        } else {
            EXPECT_TRUE(s_errors.empty()) << c.name << " (row " << row << "): " << (s_errors.empty() ? "" : s_errors[0]);
        }
    }
}
