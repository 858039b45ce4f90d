// The script-callback queue: calls posted from another thread with a real and a string run in
// the next asynchronous step with their arguments, an item that is not a script index is
// dropped, and a failing script is reported while the next one still runs. A callback that
// posts the next call of a chain: each step runs the call queued before it and the one that
// call posted; the call posted by that one waits for the next step, so every step ends and
// every call runs once, in order.
#include <cstdio>
#include <thread>

#include "services/script_callbacks.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/vm/script_support.h"

namespace {

std::vector<std::string> s_calls;

std::string Describe(const ScriptValue& v)
{
    if (ValueKind(v) == VALUE_STRING)
        return TextOf(v);
    if (ValueKind(v) == VALUE_REAL) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v.real);
        return text;
    }
    return ValueKind(v) == VALUE_UNSET ? "unset" : "kind" + std::to_string(ValueKind(v));
}

// probe_record(a, b): notes its two arguments as text.
void ProbeRecord(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    std::string line;
    for (int i = 0; i < argc; ++i)
        line += (i ? "," : "") + Describe(args[i]);
    s_calls.push_back(line);
    SetReal(*r, 0);
}

// probe_again(n): notes n and posts the call again(n + 1) of script 2, up to n = 9.
void ProbeAgain(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* args)
{
    const double n = GetValueReal(&args[0]);
    s_calls.push_back(std::to_string(int(n)));
    if (n < 9) {
        ScriptValue next;
        SetReal(next, n + 1);
        ScriptCallbackQueue_Post(2, 1, &next);
    }
    SetReal(*r, 0);
}

class ScriptCallbacks : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        s_calls.clear();
        int32_t index;
        if (!Function_Find("probe_record", &index))
            Function_Add("probe_record", ProbeRecord, -1, 0);
        if (!Function_Find("probe_again", &index))
            Function_Add("probe_again", ProbeAgain, 1, 0);
        ASSERT_TRUE(LoadScripts({
            {"record", ".args a b\npush.v arg.b\npush.v arg.a\ncall.i probe_record 2\npopz.v\npush.i 0\nconv.i.v\nret.v\n"},
            {"broken", "push.v global.never_set\nret.v\n"},
            {"again", ".args n\npush.v arg.n\ncall.i probe_again 1\npopz.v\npush.i 0\nconv.i.v\nret.v\n"},
        }));
    }
    void TearDown() override
    {
        ScriptCallbackQueue_Free();
        ScriptTest::TearDown();
    }
};

TEST_F(ScriptCallbacks, PostedCallsRunInTheNextStepInOrder)
{
    std::thread([] {
        ScriptValue args[2];
        SetReal(args[0], 2.5);
        InitValueString(&args[1], "from a thread");
        ScriptCallbackQueue_Post(0, 2, args);
        ReleaseValue(args[1]);
    }).join();
    EXPECT_TRUE(s_calls.empty());   // nothing runs until the step
    ScriptCallbackQueue_Run();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"2.5,from a thread"}));
    ScriptCallbackQueue_Run();   // drained: nothing runs twice
    EXPECT_EQ(s_calls.size(), 1u);
}

TEST_F(ScriptCallbacks, ABadIndexIsDroppedAndAFailureDoesNotStopTheRest)
{
    ScriptCallbackQueue_PostItem(-1, nullptr);   // dropped
    ScriptCallbackQueue_PostItem(0, "not an index");   // dropped
    ScriptValue none[1];
    ScriptCallbackQueue_Post(1, 0, none);   // fails
    ScriptValue args[2];
    SetReal(args[0], 1);
    SetReal(args[1], 2);
    ScriptCallbackQueue_Post(0, 2, args);
    // A count larger than the items left takes the items present.
    ScriptCallbackQueue_PostItem(0, nullptr);
    ScriptCallbackQueue_PostItem(5, nullptr);
    ScriptCallbackQueue_PostItem(7, nullptr);
    ScriptCallbackQueue_Run();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"1,2", "7,unset"}));
    ASSERT_FALSE(Errors().empty());
    EXPECT_NE(Errors()[0].find("never_set"), std::string::npos) << Errors()[0];
}

TEST_F(ScriptCallbacks, ACallbackThatPostsTheNextCallEndsEveryStep)
{
    ScriptValue first;
    SetReal(first, 0);
    ScriptCallbackQueue_Post(2, 1, &first);
    std::vector<std::vector<std::string>> steps;
    for (int step = 0; step < 6; ++step) {
        s_calls.clear();
        ScriptCallbackQueue_Run();
        steps.push_back(s_calls);
    }
    const std::vector<std::vector<std::string>> expected = {
        {"0", "1"}, {"2", "3"}, {"4", "5"}, {"6", "7"}, {"8", "9"}, {}};
    EXPECT_EQ(steps, expected);
}

}  // namespace
