// script_execute's registered record (game code reaches the interpreter's own form instead):
// the arguments after the script are passed on, at most fifteen of them, the script's result
// is the result, and a missing script is reported with the result 0.
#include <cstring>

#include "builtins/groups.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "world/vm/script_support.h"

namespace {

// probe_argc: the argument count the running script was given.
void ProbeArgc(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*r, g_CurrentArgCount);
}

class ScriptExecute : public ScriptTest {
protected:
    // The record registered under the name: the resource group's, entered when missing.
    BuiltinFn Record()
    {
        int32_t index;
        if (!Function_Find("probe_argc", &index))
            Function_Add("probe_argc", ProbeArgc, 0, 0);
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t i = 0; i < g_BuiltinCount; ++i)
                if (std::strcmp(g_BuiltinFunctions[i].name, "script_execute") == 0)
                    return g_BuiltinFunctions[i].fn;
            Function_Resource_Init();
        }
        return nullptr;
    }
    ScriptValue Execute(std::vector<ScriptValue> args)
    {
        ScriptValue result;
        SetReal(result, 0);
        BuiltinFn fn = Record();
        EXPECT_NE(fn, nullptr);
        if (fn)
            fn(&result, nullptr, nullptr, int(args.size()), args.data());
        for (ScriptValue& v : args)
            ReleaseValue(v);
        return result;
    }
};

TEST_F(ScriptExecute, PassesAtMostFifteenArgumentsAndGivesTheResult)
{
    Record();
    ASSERT_TRUE(LoadScripts({{"count", "call.i probe_argc 0\nret.v\n"}, {"second", ".args a b\npush.v arg.b\nret.v\n"}}));
    for (int extra : {0, 2, 15, 20}) {
        std::vector<ScriptValue> args = {RealValue(0)};
        for (int i = 0; i < extra; ++i)
            args.push_back(RealValue(i + 1));
        ScriptValue result = Execute(args);
        EXPECT_EQ(result.real, extra < 15 ? extra : 15) << extra;
    }
    ScriptValue last = Execute({RealValue(1), RealValue(5), StringValue("shared")});
    EXPECT_EQ(TextOf(last), "shared");
    ReleaseValue(last);
}

TEST_F(ScriptExecute, AMissingScriptIsReportedWithZero)
{
    Record();
    ASSERT_TRUE(LoadScripts({{"count", "call.i probe_argc 0\nret.v\n"}}));
    if (g_LastErrorText != nullptr)
        ReleaseString(g_LastErrorText);
    g_LastErrorText = nullptr;
    testing::internal::CaptureStdout();
    ScriptValue result = Execute({RealValue(7), RealValue(1)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ValueKind(result), uint32_t(VALUE_REAL));
    EXPECT_EQ(result.real, 0);
    ASSERT_NE(g_LastErrorText, nullptr);
    EXPECT_NE(std::string(g_LastErrorText->text).find("Trying to execute non-existing script."), std::string::npos);
}

}  // namespace
