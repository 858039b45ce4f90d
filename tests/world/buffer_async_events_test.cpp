// The buffer built-ins' asynchronous side run through the world's asynchronous phase: the
// group built-ins' misuse reports with their requests drained, and posted events that free
// their buffer once the event ran.
#include "data/buffer_calls_support.h"

#include "data/buffer_async.h"
#include "platform/system/async_request.h"
#include "world/events/async_dispatch.h"

namespace {

// Drains the requests the asynchronous built-ins made.
void DrainRequests()
{
    // One pass need not empty the list, so passes repeat until the head is null; a request that
    // stayed queued would hang the test here.
    while (g_pHttpHead)
        HandleAsyncEvents();
}

// The steps share one group state and must run in this order: beginning "g" is what makes "h" a
// second group, and ending "g" with no load or save in it gives the empty-group message.
TEST_F(BufferBuiltins, AsyncGroupsReportTheirMisuse)
{
    const int32_t b = int32_t(Num("buffer_create", {Real(4), Real(eBuffer_Fixed), Real(1)}));
    struct Step {
        const char* name;
        std::vector<const char*> texts;   // text arguments, then the numbers below
        std::vector<double> numbers;
        double result;
        const char* message;   // null: none
    };
    const Step steps[] = {
        {"buffer_async_group_end", {}, {}, -1, "no matching buffer_group_begin"},
        {"buffer_async_group_begin", {"a b"}, {}, 0, "Group name should not contain whitespace or slash characters."},
        {"buffer_async_group_begin", {"a/b"}, {}, 0, "Group name should not contain whitespace or slash characters."},
        {"buffer_async_group_begin", {"g"}, {}, 0, nullptr},
        {"buffer_async_group_begin", {"h"}, {}, 0, "only one buffer group at a time"},
        {"buffer_async_group_end", {}, {}, -1, "no content in group to save"},
        {"buffer_async_group_begin", {"g"}, {}, 0, nullptr},
        {"buffer_load_async", {}, {double(b)}, -1, nullptr},   // with "missing.bin", 0, -1
        {"buffer_save_async", {}, {double(b)}, -1, "mixing async save and loads in the same group"},
        {"buffer_async_group_end", {}, {}, -2, nullptr},   // -2: a request id
        {"buffer_load_async", {}, {99}, -1, "Illegal Buffer Index 99"},
        {"buffer_save_async", {}, {99}, -1, "Illegal Buffer Index 99"},
    };
    for (const Step& s : steps) {
        g_messages.clear();
        std::vector<ScriptValue> args;
        for (const char* t : s.texts)
            args.push_back(S(t));
        for (double n : s.numbers)
            args.push_back(Real(n));
        // The group built-ins contain "_async" too, hence the second test. The table gives just
        // the buffer index for loads and saves, so a load of b is called with b, "missing.bin", 0
        // and -1.
        if (std::strstr(s.name, "_async") && !std::strstr(s.name, "group")) {
            args.push_back(S("missing.bin"));
            args.push_back(Real(0));
            args.push_back(Real(-1));
        }
        ReleaseValue(result.v);
        SetReal(result.v, 0);
        for (int32_t i = 0; i < g_BuiltinCount; ++i)
            if (std::strcmp(g_BuiltinFunctions[i].name, s.name) == 0) {
                g_CurrentFunction = &g_BuiltinFunctions[i];
                g_BuiltinFunctions[i].fn(&result.v, nullptr, nullptr, int(args.size()), args.data());
            }
        for (ScriptValue& v : args)
            ReleaseValue(v);
        if (s.result == -2)
            EXPECT_GE(result.num(), 0) << s.name;
        else
            EXPECT_EQ(result.num(), s.result) << s.name;
        // The whole list is compared, so an extra or unexpected message fails the step too.
        EXPECT_EQ(g_messages, s.message ? std::vector<std::string>{s.message} : std::vector<std::string>{}) << s.name;
    }
    // The accepted group left a request for missing.bin; draining it here keeps it out of the next
    // test, and b must still exist afterwards.
    DrainRequests();
    EXPECT_NE(Buffer_Get(b), nullptr);
}

TEST_F(BufferBuiltins, PostedEventsFreeTheirBufferAfterTheEvent)
{
    BufferAsync_Install();
    const int32_t kept = int32_t(Num("buffer_create", {Real(4), Real(eBuffer_Fixed), Real(1)}));
    const int32_t posted = int32_t(Num("buffer_create", {Real(4), Real(eBuffer_Fixed), Real(1)}));
    PostAsyncEventWithBuffer(-1, posted, 70);
    // A post with -1 goes through the same drain and must not free another buffer, which the check
    // on kept shows.
    PostAsyncEventWithBuffer(-1, -1, 70);
    // Posting alone must not free the buffer: it has to last until the drain has run the event.
    EXPECT_NE(Buffer_Get(posted), nullptr);
    DrainRequests();
    EXPECT_EQ(Buffer_Get(posted), nullptr);
    EXPECT_NE(Buffer_Get(kept), nullptr);
}

}  // namespace
