// The asynchronous request list and its dispatch: link order, ids, the data buffer, response
// headers, posted events and their buffers, what the dispatch does with each completion,
// chains of requests each made by the last one's event (every call ends; none is lost), and
// producer threads posting while the main thread dispatches.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "data/async_maps_install.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "world/events/async_dispatch.h"
#include "platform/system/async_request.h"
#include "script/value.h"

namespace {

// Checks the request list at g_pHttpHead and its dispatch, HandleAsyncEvents, through callbacks
// that write down what happened to them. Record stands in for the completion event, Clean for the
// clean-up and FreeBuffer for the release of a buffer; the tests compare the lists these fill. The
// fixture starts each test with an empty list and compares the number of live maps at its end.
// Later tests make new requests from inside callbacks and from other threads.
std::vector<int32_t> s_completed;   // ids in completion order
std::vector<int32_t> s_cleaned;
std::vector<int32_t> s_freed;       // buffers freed by posted events
int32_t s_subtype = 70;
// Starts at -2 so that a clean-up that never ran is not taken for one that saw async_load at -1.
int32_t s_seenLoad = -2;

int32_t Record(HTTP_REQ_CONTEXT* r, void*, int32_t* asyncLoad)
{
    s_completed.push_back(r->id);
    *asyncLoad = r->resultMap;   // hand the request's own map over as async_load
    // Deleting a request also destroys its map. Giving the map up here leaves it to the dispatch
    // alone, which destroys it after the event.
    r->resultMap = -1;
    return s_subtype;
}
void Clean(HTTP_REQ_CONTEXT* r)
{
    s_cleaned.push_back(r->id);
    s_seenLoad = g_AsyncLoad;
}
const char* Text(const ScriptValue& v) { return v.str ? v.str->text : nullptr; }
void FreeBuffer(int32_t index) { s_freed.push_back(index); }

// Counts the used slots of the map table. Callers compare two counts, so maps that existed
// beforehand do not matter.
int32_t LiveMaps()
{
    int32_t count = 0, live = 0;
    CDS_Map** maps = DsMap_GetTable(&count);
    for (int32_t i = 0; i < count; ++i)
        live += maps[i] != nullptr;
    return live;
}

class AsyncRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_pHttpHead, nullptr);
        AsyncMaps_Install();
        s_completed.clear();
        s_cleaned.clear();
        s_freed.clear();
        s_subtype = 70;
        g_AsyncBufferFree = FreeBuffer;
        maps = LiveMaps();
    }
    void TearDown() override
    {
        // The head moves on before the delete, since r->next cannot be read afterwards. Deleting
        // the leftovers destroys their maps too, which the count below relies on.
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
            g_pHttpHead = r->next;
            delete r;
        }
        EXPECT_EQ(LiveMaps(), maps);
    }
    static HTTP_REQ_CONTEXT* Make(bool append)
    {
        return new HTTP_REQ_CONTEXT(nullptr, 0, Record, Clean, nullptr, append);
    }
    // Only marks the requests; nothing is dispatched until HandleAsyncEvents is called.
    static void CompleteAll()
    {
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next)
            r->SetState(kRequestComplete);
    }
    int32_t maps = 0;
};

TEST_F(AsyncRequests, LinkOrderDecidesDispatchOrder)
{
    for (const bool append : {false, true}) {
        s_completed.clear();
        // The id is copied at once, because the dispatch deletes the request. If it is 5,
        // appending gives 5, 6, 7 and linking at the head gives 7, 6, 5.
        const int32_t first = Make(append)->id;
        Make(append);
        Make(append);
        CompleteAll();
        HandleAsyncEvents();
        const std::vector<int32_t> expected =
            append ? std::vector<int32_t>{first, first + 1, first + 2} : std::vector<int32_t>{first + 2, first + 1, first};
        EXPECT_EQ(s_completed, expected) << "append " << append;
        EXPECT_EQ(g_pHttpHead, nullptr);
    }
}

TEST_F(AsyncRequests, ConstructionGivesIdsBufferAndMap)
{
    // Ids continue from whatever earlier tests used up, so they are checked relative to the
    // counter.
    const int32_t next = g_HttpRequestCount;
    HTTP_REQ_CONTEXT* empty = new HTTP_REQ_CONTEXT("http://x/", 0, nullptr, nullptr, nullptr, false);
    HTTP_REQ_CONTEXT* ten = new HTTP_REQ_CONTEXT(nullptr, 10, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(empty->id, next);
    EXPECT_EQ(ten->id, next + 1);
    EXPECT_EQ(g_HttpRequestCount, next + 2);
    EXPECT_EQ(empty->data, nullptr);
    EXPECT_STREQ(empty->url, "http://x/");
    ASSERT_NE(ten->data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(ten->data, ten->data + 10), std::vector<uint8_t>(10, 0xFF));
    EXPECT_EQ(ten->httpStatus, 200);
    EXPECT_EQ(ten->contentLength, -1);
    EXPECT_EQ(ten->State(), kRequestRunning);
    EXPECT_NE(DsMap_Get(ten->resultMap), nullptr);
    EXPECT_EQ(LiveMaps(), maps + 2);   // TearDown deletes both and finds their maps gone
}

TEST_F(AsyncRequests, ResponseHeadersKeepTheFirstOfEachName)
{
    HTTP_REQ_CONTEXT* r = Make(false);
    r->SetResponseHeaders(nullptr);
    // Six lines that leave two entries: the status line, the empty line and NoColon add nothing,
    // and the second X-A must not replace the first. Both kinds of line ending occur.
    r->SetResponseHeaders("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nX-A: 1\nX-A: 2\r\nNoColon\r\n");
    CDS_Map* map = DsMap_Get(r->resultMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    ScriptValue key;
    InitValueString(&key, "X-A");
    const CDS_MapEntry* a = map->Find(key);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(Text(a->value), "1");
    FreeValue(&key);
    InitValueString(&key, "Content-Type");
    const CDS_MapEntry* type = map->Find(key);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(Text(type->value), "text/plain");
    FreeValue(&key);
}

TEST_F(AsyncRequests, PostedEventsHandOverTheirMapAndFreeTheirBuffer)
{
    const int32_t map = DsMap_CreateWithPairs(1, "k", 1.0, nullptr);
    PostAsyncEvent(map, 70);
    PostAsyncEventWithBuffer(DsMap_CreateWithPairs(1, "k", 2.0, nullptr), 5, 62);
    // A buffer of -1 means there is none to free, so only the 5 above may turn up in s_freed.
    PostAsyncEventWithBuffer(DsMap_CreateWithPairs(1, "k", 3.0, nullptr), -1, 62);
    HandleAsyncEvents();
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(s_freed, std::vector<int32_t>{5});
    EXPECT_EQ(DsMap_Get(map), nullptr);
    EXPECT_EQ(g_AsyncLoad, -1);
}

TEST_F(AsyncRequests, EverySubtypeDestroysTheMapAndDeletesTheRequest)
{
    for (const int32_t subtype : {59, 63, 66, 68, 80}) {
        s_subtype = subtype;
        s_cleaned.clear();
        HTTP_REQ_CONTEXT* r = Make(false);
        // Map and id are noted before the dispatch, after which r is a dangling pointer.
        const int32_t map = r->resultMap;
        const int32_t id = r->id;
        r->SetState(kRequestComplete);
        HandleAsyncEvents();
        EXPECT_EQ(DsMap_Get(map), nullptr) << subtype;
        EXPECT_EQ(s_cleaned, std::vector<int32_t>{id}) << subtype;
        EXPECT_EQ(s_seenLoad, -1) << "async_load is reset before the clean-up";
        EXPECT_EQ(g_pHttpHead, nullptr);
    }
}

TEST_F(AsyncRequests, InactiveAndRunningRequestsWait)
{
    HTTP_REQ_CONTEXT* inactive = Make(false);
    inactive->SetState(kRequestComplete);
    inactive->active = 0;
    // Linked at the head, so it stands before the inactive request. Neither may go: one is
    // complete but not active, the other active but not complete.
    HTTP_REQ_CONTEXT* running = Make(false);
    HandleAsyncEvents();
    EXPECT_TRUE(s_completed.empty());
    EXPECT_EQ(g_pHttpHead, running);
    EXPECT_EQ(running->next, inactive);
    inactive->active = 1;
    const int32_t id = inactive->id;
    HandleAsyncEvents();
    EXPECT_EQ(s_completed, std::vector<int32_t>{id});
    EXPECT_EQ(g_pHttpHead, running);
}

// Posts a second event from inside the first one's completion. If posting waited for a lock that
// the dispatch already holds, the test would hang here.
int32_t PostAnother(HTTP_REQ_CONTEXT* r, void* data, int32_t* asyncLoad)
{
    PostAsyncEventWithBuffer(-1, 9, 70);   // made while the dispatch holds both locks
    return Record(r, data, asyncLoad);
}

void CountFrames(HTTP_REQ_CONTEXT* r) { ++r->reserved; }

TEST_F(AsyncRequests, ARequestMadeDuringTheDispatchIsDispatchedInTheSameCall)
{
    HTTP_REQ_CONTEXT* waiting = Make(false);
    waiting->perFrame = CountFrames;
    // Its completion posts buffer 9, which must be freed within the same call, while the request
    // that is still running stays linked.
    HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT(nullptr, 0, PostAnother, nullptr, nullptr, false);
    r->SetState(kRequestComplete);
    HandleAsyncEvents();
    EXPECT_EQ(s_freed, std::vector<int32_t>{9});
    EXPECT_EQ(g_pHttpHead, waiting);
    EXPECT_EQ(waiting->next, nullptr);
    EXPECT_GE(waiting->reserved, 1);   // the hook ran (again after each restart)
}

// A chain whose every completion makes the next link, up to s_lastLink: odd links are linked at
// the head and completed by their per-frame hook (as buffer saves are), even links are posted
// complete at the tail.
int32_t s_lastLink = 0;
int32_t s_hookRuns = 0;

void CompleteInHook(HTTP_REQ_CONTEXT* r)
{
    ++s_hookRuns;
    r->SetState(kRequestComplete);
}

// The link's number travels in reserved, and the first request counts as link 0. Link 1 goes to
// the head and waits for its hook, link 2 goes to the tail already complete, and so on until
// s_lastLink makes no successor.
int32_t MakeNextLink(HTTP_REQ_CONTEXT* r, void* data, int32_t* asyncLoad)
{
    const int32_t link = r->reserved + 1;
    if (link <= s_lastLink) {
        auto* next = new HTTP_REQ_CONTEXT(nullptr, 0, MakeNextLink, nullptr, nullptr, link % 2 == 0);
        next->reserved = link;
        if (link % 2 == 0)
            next->SetState(kRequestComplete);
        else
            next->perFrame = CompleteInHook;
    }
    return Record(r, data, asyncLoad);
}

TEST_F(AsyncRequests, AChainOfRequestsMadeByTheirEventsEndsEveryCall)
{
    // With one chain or two, each call dispatches the links waiting at its start and the links
    // their events make; the links those make wait for the next call, their hooks not run yet.
    for (int chains : {1, 2}) {
        s_completed.clear();
        s_lastLink = 9;
        s_hookRuns = 0;
        HTTP_REQ_CONTEXT* running = Make(false);   // never completes, keeps its place
        for (int c = 0; c < chains; ++c)
            (new HTTP_REQ_CONTEXT(nullptr, 0, MakeNextLink, nullptr, nullptr, true))->SetState(kRequestComplete);
        std::vector<size_t> perCall;
        for (int call = 0; call < 6; ++call) {
            const size_t before = s_completed.size();
            HandleAsyncEvents();
            perCall.push_back(s_completed.size() - before);
        }
        const size_t n = size_t(chains);
        // Per chain, call 1 takes links 0 and 1, call 2 takes 2 and 3, and call 5 takes 8 and 9,
        // which leaves nothing for call 6. The hooks belong to links 1, 3, 5, 7 and 9, hence five
        // runs.
        EXPECT_EQ(perCall, (std::vector<size_t>{2 * n, 2 * n, 2 * n, 2 * n, 2 * n, 0})) << chains;
        EXPECT_EQ(s_completed.size(), 10 * n) << "every link's event came";
        EXPECT_EQ(s_hookRuns, int32_t(5 * n)) << "each hook ran once";
        EXPECT_EQ(g_pHttpHead, running);
        EXPECT_EQ(running->next, nullptr);
        // The running request is taken off by hand, so that the second pass starts from an empty
        // list and TearDown does not delete it again.
        g_pHttpHead = nullptr;
        delete running;
    }
}

TEST(AsyncStress, ProducerThreadsPostWhileTheMainThreadDispatches)
{
    AsyncMaps_Install();
    constexpr int kThreads = 8;
    constexpr int kEach = 1000;
    s_freed.clear();
    g_AsyncBufferFree = FreeBuffer;
    const int32_t firstId = g_HttpRequestCount;
    const int32_t maps = LiveMaps();
    std::atomic<int> running{kThreads};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([t, &running] {
            // The buffer index carries the sender and its count: 3007 is event 7 of thread 3. The
            // checks below take it apart with / and %.
            for (int i = 0; i < kEach; ++i)
                PostAsyncEventWithBuffer(DsMap_CreateWithPairs(1, "i", double(i), nullptr), t * kEach + i, 70);
            // Counted down only after the thread's last post, so zero means that every event is in
            // the list or already dispatched.
            --running;
        });
    while (running > 0)
        HandleAsyncEvents();
    for (std::thread& p : producers)
        p.join();
    // Events posted after the last call in the loop had finished, but before running was read as
    // zero, are still waiting; this call takes them.
    HandleAsyncEvents();
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(g_HttpRequestCount, firstId + kThreads * kEach);
    ASSERT_EQ(s_freed.size(), size_t(kThreads * kEach));
    std::vector<int> last(kThreads, -1);
    std::vector<bool> seen(kThreads * kEach, false);
    // Each index may occur once, and those of one thread must rise; how the threads interleave is
    // left open. Starting last at -1 lets event 0 pass.
    for (const int32_t b : s_freed) {
        EXPECT_FALSE(seen[size_t(b)]) << "event " << b << " twice";
        seen[size_t(b)] = true;
        EXPECT_GT(b % kEach, last[size_t(b / kEach)]) << "thread order";
        last[size_t(b / kEach)] = b % kEach;
    }
    EXPECT_EQ(LiveMaps(), maps);
}

}  // namespace
