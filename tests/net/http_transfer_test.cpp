// The HTTP layer: its write callbacks and completion step fed by hand (header lines, body
// pieces growing the buffer, the failed-transfer flag), and real transfers against the
// loopback server: answers of every kind, one transfer at a time with the oldest waiting
// request next, and a large body delivered whole.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <string>
#include <vector>

#include "builtins/files/http_builtins.h"
#include "data/async_maps_install.h"
#include "net/http_drive_support.h"
#include "net/http_request.h"
#include "net/http_server_support.h"

namespace {

// Makes a request without going through HTTP_Get, so the tests can call the callbacks themselves;
// they never tick, and nothing needs to listen at its address. FinishRequest must end it, since it
// deletes the object.
HTTP_REQ_CONTEXT_LINUX* NewGet(const std::string& url)
{
    return new HTTP_REQ_CONTEXT_LINUX(url.c_str(), "GET", nullptr, kHttpBufferSize, Http_CompleteText, nullptr,
                                      nullptr, nullptr, 0);
}

// The line is taken by value because the callback wants writable bytes. The return value is the
// count accepted; libcurl aborts a transfer when it differs from the count it handed over.
size_t Header(HTTP_REQ_CONTEXT_LINUX* r, std::string line) { return HTTP_WriteHeader(line.data(), 1, line.size(), r); }
size_t Body(HTTP_REQ_CONTEXT_LINUX* r, std::string bytes) { return HTTP_WriteBody(bytes.data(), 1, bytes.size(), r); }

TEST(HttpCallbacks, HeaderLinesFillTheHeaderMap)
{
    AsyncMaps_Install();
    HTTP_REQ_CONTEXT_LINUX* r = NewGet("http://127.0.0.1:1/");
    // Three of the eight lines make entries. A name ends at a colon followed by a space, so
    // Tight:value is passed over like NoColon, and the first X-Twice wins. A line that adds
    // nothing still returns its full size, or libcurl would end the transfer.
    for (const char* line : {"HTTP/1.1 200 OK\r\n", "Content-Type: text/html\r\n", "X-Twice: first\r\n",
                             "X-Twice: second\r\n", "NoColon\r\n", "Tight:value\r\n", "Empty: \r\n", "\r\n"})
        EXPECT_EQ(Header(r, line), std::string(line).size());
    HTTP_FinishTransfer(r, 200, CURLE_OK);
    const HttpEvent e = FinishRequest(r);
    const std::map<std::string, std::string> expected = {
        {"Content-Type", "text/html"}, {"X-Twice", "first"}, {"Empty", ""}};
    EXPECT_EQ(e.headers, expected);
}

TEST(HttpCallbacks, BodyPiecesGrowTheBufferAndStayTerminated)
{
    HTTP_TraceEnabled(true);
    HTTP_REQ_CONTEXT_LINUX* r = NewGet("http://127.0.0.1:1/");
    std::string all;
    testing::internal::CaptureStdout();
    // The last byte of the buffer stays free: filling it to one below its size grows nothing,
    // the next byte grows it to received + incoming + 131,072.
    const std::string first(kHttpBufferSize - 1, 'a');
    EXPECT_EQ(Body(r, first), first.size());
    EXPECT_EQ(r->dataSize, kHttpBufferSize);
    EXPECT_EQ(Body(r, "b"), 1u);
    // 131,071 received + 1 incoming + 131,072 = 262,144.
    EXPECT_EQ(r->dataSize, 262144);
    // A piece larger than double the buffer grows it to what it needs plus 131,072.
    const std::string big(600000, 'c');
    // Now 131,072 + 600,000 = 731,072 bytes are held, and another 131,072 on top gives a size of
    // 862,144.
    EXPECT_EQ(Body(r, big), big.size());
    const std::string log = testing::internal::GetCapturedStdout();
    all = first + "b" + big;
    EXPECT_EQ(r->received, int32_t(all.size()));
    EXPECT_EQ(r->dataSize, int32_t(all.size()) + 131072);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r->data), size_t(r->received)), all);
    EXPECT_EQ(r->data[r->received], 0);
    EXPECT_EQ(log, "Growing http buffer to 262144 bytes\nGrowing http buffer to 862144 bytes\n");
    HTTP_FinishTransfer(r, 200, CURLE_OK);
    EXPECT_FALSE(r->transferFailed);
    FinishRequest(r);
}

TEST(HttpCallbacks, AResultCodeOrAnOverfullBodyFailsTheTransfer)
{
    struct Case {
        int result;
        bool overfull;
        bool failed;
    };
    // The HTTP status is 200 throughout, so the outcome comes from libcurl's result code or from
    // the refused piece: in the last case CURLE_OK still ends as failed.
    for (const Case c : {Case{CURLE_OK, false, false}, Case{CURLE_PARTIAL_FILE, false, true},
                         Case{CURLE_COULDNT_CONNECT, false, true}, Case{CURLE_OK, true, true}}) {
        HTTP_REQ_CONTEXT_LINUX* r = NewGet("http://127.0.0.1:1/");
        Body(r, "abc");
        if (c.overfull) {
            const int32_t real = r->received;
            r->received = kHttpMaxReceived - 2;   // as if that much had arrived
            // Two bytes below the limit, three more do not fit, and the callback accepts 0.
            EXPECT_EQ(Body(r, "xyz"), 0u);
            // Put back before completion, which must read the three bytes really stored and not a
            // count near the limit.
            r->received = real;
        }
        HTTP_FinishTransfer(r, 200, c.result);
        EXPECT_EQ(r->transferFailed, c.failed) << c.result;
        const HttpEvent e = FinishRequest(r);
        EXPECT_EQ(e.values.at("status"), c.failed ? "-1" : "0") << c.result;
        EXPECT_EQ(e.values.at("result"), "abc");
    }
}

TEST(HttpCallbacks, ALongBodyIsKeptWhole)
{
    const std::string body(300000, 'p');
    // The body is given with length -1, so it is measured to its zero. At 300,000 bytes it exceeds
    // kHttpBufferSize, and the constructor has to make a larger buffer, with at least one byte to
    // spare.
    auto* r = new HTTP_REQ_CONTEXT_LINUX("http://127.0.0.1:1/", "POST", nullptr, kHttpBufferSize, Http_CompleteText,
                                         nullptr, nullptr, body.c_str(), -1);
    EXPECT_EQ(r->bodyLength, 300000);
    EXPECT_GT(r->dataSize, 300000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r->data), 300000), body);
    FinishRequest(r);
}

// Transfers run one at a time through state common to the process, so a test has to finish or free
// the requests it starts; otherwise the next test's first request could find itself waiting.
class HttpTransfers : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestHttpServer; }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        HTTP_Shutdown();
    }
    void SetUp() override
    {
        ASSERT_TRUE(server_->Running()) << "the test server did not start";
        AsyncMaps_Install();
    }

    // Uses EXPECT_TRUE because GoogleTest's ASSERT macros work only in functions returning void.
    static HttpEvent Get(const std::string& url)
    {
        HTTP_REQ_CONTEXT* r = HTTP_Get(url.c_str(), 0, Http_CompleteText, nullptr, nullptr);
        EXPECT_TRUE(TickUntilComplete(r)) << url;
        return FinishRequest(r);
    }
    static TestHttpServer* server_;
};
TestHttpServer* HttpTransfers::server_ = nullptr;

TEST_F(HttpTransfers, AnswersOfEveryKind)
{
    struct Case {
        std::string url;
        const char* httpStatus;
        const char* status;
        const char* result;
    };
    // status does not follow the HTTP code: 404 and 302 give 0, while a 200 with an empty body
    // gives -1. A cut-off body fails but keeps its ten bytes. The redirect is reported, not
    // followed, and the self-signed certificate ends the transfer before an answer, hence code 0.
    const Case cases[] = {
        {server_->Url("/text"), "200", "0", "hello from the server"},
        {server_->Url("/missing"), "404", "0", "nothing here"},
        {server_->Url("/redirect"), "302", "0", "moved"},
        {server_->Url("/empty"), "200", "-1", ""},
        {server_->Url("/cut"), "200", "-1", "0123456789"},
        {"http://127.0.0.1:9/closed", "0", "-1", ""},
        {server_->SecureUrl("/text"), "0", "-1", ""},
    };
    for (const Case& c : cases) {
        const HttpEvent e = Get(c.url);
        EXPECT_EQ(e.subtype, 62) << c.url;
        EXPECT_EQ(e.values.at("http_status"), c.httpStatus) << c.url;
        EXPECT_EQ(e.values.at("status"), c.status) << c.url;
        EXPECT_EQ(e.values.at("result"), c.result) << c.url;
        EXPECT_EQ(e.values.at("url"), c.url);
    }
    const HttpEvent text = Get(server_->Url("/text"));
    EXPECT_EQ(text.headers.at("Content-Type"), "text/html");
    EXPECT_EQ(text.headers.at("X-Twice"), "first");
    EXPECT_EQ(Get(server_->Url("/redirect")).headers.at("Location"), "/text");
}

TEST_F(HttpTransfers, OneTransferAtATimeOldestWaitingFirst)
{
    std::string headers = "X-Test: put\r\n";
    // Starts at once because nothing is active; the two after it queue, in states that differ by
    // whether they carry a body.
    HTTP_REQ_CONTEXT* running = HTTP_Get(server_->Url("/size/5000").c_str(), 0, Http_CompleteText, nullptr, nullptr);
    HTTP_REQ_CONTEXT* post = HTTP_Post(server_->Url("/echo").c_str(), "form=1", Http_CompleteText, nullptr, nullptr);
    HTTP_REQ_CONTEXT* put = HTTP_Request(server_->Url("/echo").c_str(), "PUT", headers.data(), "",
                                         Http_CompleteText, nullptr, nullptr, -1);
    EXPECT_EQ(running->State(), kRequestRunning);
    EXPECT_EQ(post->State(), kRequestWaitingWithBody);
    EXPECT_EQ(put->State(), kRequestWaiting);
    EXPECT_EQ(post->id, running->id + 1);
    EXPECT_EQ(put->id, running->id + 2);

    // When the loop sees this one complete, the next is already running, with no further tick and
    // before the complete one is unlinked.
    ASSERT_TRUE(TickUntilComplete(running));
    EXPECT_EQ(post->State(), kRequestRunning);
    EXPECT_EQ(put->State(), kRequestWaiting);
    ASSERT_TRUE(TickUntilComplete(post));
    EXPECT_EQ(put->State(), kRequestRunning);
    ASSERT_TRUE(TickUntilComplete(put));
    EXPECT_EQ(HTTP_ActiveRequest(), nullptr);

    // Finished after all three have run, so a complete request must keep its own answer while
    // others run. The empty PUT body reaches the server as none.
    EXPECT_EQ(FinishRequest(running).values.at("result").size(), 5000u);
    EXPECT_EQ(FinishRequest(post).values.at("result"), "POST||6|form=1");
    EXPECT_EQ(FinishRequest(put).values.at("result"), "PUT|put|none|");
}

TEST_F(HttpTransfers, ALargeBodyArrivesWholeAndAHeadAnswerEnds)
{
    HTTP_TraceEnabled(true);
    testing::internal::CaptureStdout();
    HTTP_REQ_CONTEXT* r = HTTP_Get(server_->Url("/size/300000").c_str(), 0, Http_CompleteText, nullptr, nullptr);
    ASSERT_TRUE(TickUntilComplete(r));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r->received, 300000);
    for (int32_t i = 0; i < r->received; ++i)
        ASSERT_EQ(r->data[i], 'a' + i % 26) << i;
    EXPECT_NE(log.find("Growing http buffer to "), std::string::npos);
    EXPECT_EQ(FinishRequest(r).values.at("status"), "0");

    // A HEAD answer states Content-Length 21, the size of the GET body, but sends no body. A
    // client waiting for those bytes would not finish, hence the shorter limit of 20 seconds.
    HTTP_REQ_CONTEXT* head = HTTP_Request(server_->Url("/text").c_str(), "HEAD", nullptr, nullptr, Http_CompleteText,
                                          nullptr, nullptr, -1);
    ASSERT_TRUE(TickUntilComplete(head, 20));
    const HttpEvent e = FinishRequest(head);
    EXPECT_EQ(e.values.at("http_status"), "200");
    EXPECT_EQ(e.headers.at("Content-Length"), "21");
}

TEST_F(HttpTransfers, AStalledTransferFailsAndTheNextOneRuns)
{
    // The setting is global, so it goes back to 0 once the stalled request is complete; otherwise
    // it would reach into later tests.
    HTTP_SetStallSeconds(1);
    HTTP_REQ_CONTEXT* stalled = HTTP_Get(server_->Url("/stall").c_str(), 0, Http_CompleteText, nullptr, nullptr);
    HTTP_REQ_CONTEXT* next = HTTP_Get(server_->Url("/text").c_str(), 0, Http_CompleteText, nullptr, nullptr);
    EXPECT_EQ(next->State(), kRequestWaiting);
    ASSERT_TRUE(TickUntilComplete(stalled, 20));
    HTTP_SetStallSeconds(0);
    // The failure frees the slot: the waiting request runs without help from the test.
    EXPECT_EQ(next->State(), kRequestRunning);
    const HttpEvent e = FinishRequest(stalled);
    EXPECT_EQ(e.values.at("status"), "-1");
    EXPECT_EQ(e.values.at("http_status"), "0");
    ASSERT_TRUE(TickUntilComplete(next));
    EXPECT_EQ(FinishRequest(next).values.at("status"), "0");
}

TEST_F(HttpTransfers, LoopbackOverIPv6)
{
    if (server_->v6Port == 0)
        GTEST_SKIP() << "no ::1 on this machine";
    const HttpEvent e = Get(server_->V6Url("/text"));
    EXPECT_EQ(e.values.at("http_status"), "200");
    EXPECT_EQ(e.values.at("result"), "hello from the server");
}

TEST_F(HttpTransfers, ShutdownAndFreeingInEitherOrderThenTransfersAgain)
{
    // One running and one waiting request, their pointers dropped because AsyncRequest_FreeAll
    // frees them. Here shutdown comes before the freeing; further down the order is reversed.
    HTTP_Get(server_->Url("/text").c_str(), 0, Http_CompleteText, nullptr, nullptr);
    HTTP_Get(server_->Url("/text").c_str(), 0, Http_CompleteText, nullptr, nullptr);
    HTTP_Shutdown();
    EXPECT_EQ(HTTP_ActiveRequest(), nullptr);
    AsyncRequest_FreeAll();

    HTTP_Get(server_->Url("/text").c_str(), 0, Http_CompleteText, nullptr, nullptr);
    AsyncRequest_FreeAll();   // the running transfer goes with its request
    EXPECT_EQ(HTTP_ActiveRequest(), nullptr);
    HTTP_Shutdown();
    // A shutdown is not final: a request made after it still runs to a good end.
    EXPECT_EQ(Get(server_->Url("/text")).values.at("status"), "0");
}

}  // namespace
