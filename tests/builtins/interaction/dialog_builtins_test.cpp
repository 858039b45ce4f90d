// The dialog built-ins without a dialog window: the display text of any value, the functions
// answered with a console line and a fixed result, which of them clear the input, show_error,
// and the asynchronous forms completing at once with status 0 when nobody can answer.
#include "builtins/builtin_call_support.h"

#include <cmath>
#include <cstdio>

#include "core/text/text.h"
#include "world/events/async_dispatch.h"
#include "platform/system/async_request.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/input_query.h"
#include "world/run/main_loop_hooks.h"

namespace {

// Runs the dialog built-ins with dialogs disabled, where they print a line, return a fixed answer
// or complete an asynchronous request at once. The fixture swaps the main loop's clearInput hook
// for a counter, so a test can tell which calls clear the input. Printed captures the console text
// of one call and passes on or releases its result. The asynchronous tests follow a request from
// its creation through the g_pHttpHead list to HandleAsyncEvents, which dispatches and removes it.
int s_clears = 0;
// The hook is a plain function pointer without a context argument, so the count has to live in a
// static.
void CountClear() { ++s_clears; }

class DialogBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // A fatal failure here keeps the test body from running; with dialogs enabled the fixed
        // answers checked below would not apply.
        ASSERT_FALSE(Dialog_Enabled());
        // The real hook is saved before it is replaced, so that TearDown can put it back.
        saved_ = g_GameLoopHooks.clearInput;
        g_GameLoopHooks.clearInput = CountClear;
        s_clears = 0;
    }
    void TearDown() override
    {
        g_GameLoopHooks.clearInput = saved_;
        // The display-text test ends with Version2Game set and the show_error test with errors
        // suppressed; both would leak into later tests.
        Version2Game = false;
        g_ErrorsSuppressed = false;
        BuiltinTest::TearDown();
    }
    // What the call printed; the result goes to *result when given.
    std::string Printed(const char* name, std::vector<ScriptValue> args, ScriptValue* result = nullptr)
    {
        testing::internal::CaptureStdout();
        ScriptValue r = Call(name, std::move(args));
        // Pushes text still in the C library's buffer into the capture before it is read.
        std::fflush(stdout);
        // A caller that passes result becomes the owner of the value and must release it;
        // otherwise it is released here.
        if (result)
            *result = r;
        else
            ReleaseValue(r);
        return testing::internal::GetCapturedStdout();
    }
    void (*saved_)() = nullptr;
};

TEST_F(DialogBuiltins, DisplayTextOfAnyValue)
{
    struct Case {
        ScriptValue value;
        bool version2;
        const char* shown;
    };
    // Whole numbers print without decimals and others with two. Outside version 2, "#" becomes a
    // carriage return and "\#" a plain "#"; in version 2 both pass through unchanged.
    const Case cases[] = {
        {R(42), false, "42"},
        {R(0.5), false, "0.50"},
        {S("a#b"), false, "a\rb"},
        {S("a\\#b"), false, "a#b"},
        {S("a#b"), true, "a#b"},
        {S("a\\#b"), true, "a\\#b"},
    };
    for (const Case& c : cases) {
        Version2Game = c.version2;
        // Reset for each case, so the count of 1 below belongs to this call alone.
        s_clears = 0;
        const std::string printed = Printed("show_message", {c.value});
        // The prefix and the newline fix both ends of the text, so "42" could not match a longer
        // number such as "420".
        EXPECT_NE(printed.find(std::string("ShowMessage: ") + c.shown + "\n"), std::string::npos)
            << c.shown << " printed " << printed;
        EXPECT_EQ(s_clears, 1);
    }
}

TEST_F(DialogBuiltins, FixedAnswers)
{
    struct Case {
        const char* name;
        int args;
        const char* line;   // null: prints nothing of its own
        double result;      // NaN: the empty string
        bool clears;
    };
    // NaN marks the rows that expect an empty string. It compares unequal even to itself, so the
    // loop has to test it with isnan.
    const double empty = std::nan("");
    const Case cases[] = {
        {"show_info", 0, "show_info(str) not supported\n", 0, true},
        {"load_info", 1, "load_info(str) not supported\n", 0, false},
        {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", 1, true},
        {"show_menu", 2, "show_menu(str,default) not implemented.\n", 0, true},
        {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", 0, true},
        {"get_color", 1, "get_color(def) is not implemented\n", 0, true},
        {"get_directory", 1, "get_directory(dname) not implemented.\n", empty, true},
        {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", empty, true},
        {"message_size", 2, "message_size(w,h)not impleneted\n", 0, false},
        {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", 0, false},
        {"get_open_filename_ext", 4, nullptr, empty, true},
        {"splash_show_video", 2, nullptr, 0, true},
        {"show_text", 4, nullptr, 0, true},
        {"splash_set_scale", 1, nullptr, 0, false},
        {"show_question", 1, nullptr, 0, true},   // no dialog: "NO"
    };
    for (const Case& c : cases) {
        s_clears = 0;
        std::vector<ScriptValue> args;
        // The same string goes in for each argument, also where a built-in takes numbers, because
        // these answers do not depend on the arguments.
        for (int i = 0; i < c.args; ++i)
            args.push_back(S("x.txt"));
        ScriptValue r;
        const std::string printed = Printed(c.name, args, &r);
        // The whole output is compared, so a null line demands that nothing was printed.
        EXPECT_EQ(printed, c.line ? c.line : "") << c.name;
        if (std::isnan(c.result)) {
            EXPECT_EQ(ValueKind(r), uint32_t(VALUE_STRING)) << c.name;
            // An empty string may come back as a null pointer or as a string of length 0; both are
            // accepted.
            EXPECT_TRUE(r.str == nullptr || r.str->length == 0) << c.name;
        } else if (ValueKind(r) == VALUE_REAL) {
            EXPECT_EQ(r.real, c.result) << c.name;
        }
        EXPECT_EQ(s_clears, c.clears ? 1 : 0) << c.name;
        ReleaseValue(r);
    }
}

TEST_F(DialogBuiltins, PromptsWithoutADialogAnswerEmpty)
{
    // The default 7 is not used: with nobody to answer, the results are "" and 0.
    EXPECT_EQ(Text("get_string", {S("Name?"), R(7)}), "");
    EXPECT_EQ(Real("get_integer", {S("Number?"), R(7)}), 0.0);
    EXPECT_EQ(s_clears, 2);
}

TEST_F(DialogBuiltins, AsyncFormsCompleteAtOnceWithoutADialog)
{
    // Ids are handed out in sequence, so if this one is n, the question, the integer prompt and
    // the login get n + 1, n + 2 and n + 3.
    const double message = Real("show_message_async", {S("hello")});
    EXPECT_EQ(s_clears, 1);
    // The message and the question each clear the input, which makes the count 2. The question is
    // given a number, so its text need not be a string.
    const double question = Real("show_question_async", {R(1)});
    const double text = Real("get_integer_async", {S("n?"), R(7)});
    const double login = Real("get_login_async", {S("user"), S("pw")});
    EXPECT_EQ(s_clears, 2);   // the prompts leave the input alone
    EXPECT_EQ(question, message + 1);
    EXPECT_EQ(text, message + 2);
    EXPECT_EQ(login, message + 3);
    // The oldest is answered now; each completion answers the next one in the same phase.
    ASSERT_NE(g_pHttpHead, nullptr);
    // One call has to empty the whole list of four requests, not just its first entry.
    HandleAsyncEvents();
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(DialogBuiltins, AsyncAnswerHasStatusZero)
{
    const double id = Real("show_question_async", {S("q")});
    // Held while r is in use, and still held by this thread during HandleAsyncEvents, since it
    // lasts to the end of the scope.
    HttpMutexHold http;
    HTTP_REQ_CONTEXT* r = AsyncRequest_Find(int32_t(id));
    ASSERT_NE(r, nullptr);
    // The request is complete before any event phase has run; HandleAsyncEvents just delivers it.
    EXPECT_EQ(r->State(), kRequestComplete);
    EXPECT_EQ(r->httpStatus, 0);
    HandleAsyncEvents();
    // Delivery takes the request off the list, so r must not be read after HandleAsyncEvents.
    EXPECT_EQ(AsyncRequest_Find(int32_t(id)), nullptr);
}

TEST_F(DialogBuiltins, ShowErrorReportsAndOnlyAbortEnds)
{
    // The call without abort comes first, because the flag checked after it would stay set once
    // the aborting call had raised it.
    const std::string printed = Printed("show_error", {S("went wrong"), R(0)});
    EXPECT_NE(printed.find("went wrong"), std::string::npos) << printed;
    EXPECT_FALSE(g_ErrorsSuppressed);
    const std::string fatal = Printed("show_error", {S("really wrong"), R(1)});
    EXPECT_NE(fatal.find("really wrong"), std::string::npos) << fatal;
    EXPECT_TRUE(g_ErrorsSuppressed);
}

}  // namespace

namespace {

TEST_F(DialogBuiltins, RequestsFreedAtShutdownLeaveTheDialogQueue)
{
    Real("show_message_async", {S("one")});
    Real("show_question_async", {S("two")});
    // Each pending dialog is both a request and an entry in the dialog queue.
    EXPECT_EQ(InputQuery_QueueLength(), 2);
    // Freeing the requests must also remove their queue entries, which would otherwise refer to
    // requests that are gone.
    AsyncRequest_FreeAll();
    EXPECT_EQ(InputQuery_QueueLength(), 0);
    EXPECT_EQ(g_pHttpHead, nullptr);
    // The queue works on: a new request is answered and dispatched.
    Real("show_message_async", {S("three")});
    HandleAsyncEvents();
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(InputQuery_QueueLength(), 0);
}

}  // namespace
