// The HTTP built-ins against the loopback server: the URL check, bodies from texts and
// buffers, header maps, downloads into a buffer and into a file of the save area, and the
// cases where the game's map, buffer or file name is not there.
#include <filesystem>
#include <string>

#include "builtins/builtin_call_support.h"
#include "builtins/files/http_builtins.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "net/http_drive_support.h"
#include "net/http_request.h"
#include "net/http_server_support.h"
#include "platform/file_area_support.h"

namespace {

// The suite's tests share one server process. SetUp asserts that it runs; a fatal failure there
// makes GoogleTest skip the test body, so no test goes on to ask port 0.
class HttpBuiltins : public BuiltinTest {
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
        BuiltinTest::SetUp();
        ASSERT_TRUE(server_->Running()) << "the test server did not start";
    }

    static std::string Url(const std::string& path) { return server_->Url(path); }

    // A ds_map of text pairs -> its index.
    static int32_t Map(std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        // The lock is held until the return, so the map is filled and gets its index under one
        // hold.
        DsMutexHold ds;
        auto* map = new CDS_Map;
        for (auto [key, value] : pairs)
            map->AddPair(key, 0, value);
        return g_DsMaps.Add(map);
    }
    // A grow buffer holding the bytes, its position after them.
    static int32_t BufferOf(const std::string& bytes)
    {
        const int32_t index = Buffer_Create(int32_t(bytes.size()), eBuffer_Grow, 1);
        Buffer_Get(index)->WriteBytes(bytes.data(), 1, int32_t(bytes.size()));
        return index;
    }
    // Starts a request through the built-in and drives it to its event. The id check is not fatal,
    // so a refused request goes on to an empty event, on which values.at throws and fails the
    // test.
    HttpEvent Request(const std::string& path, const char* method, int32_t map, ScriptValue body)
    {
        const double id = Real("http_request", {S(Url(path)), S(method), R(map), body});
        EXPECT_GE(id, 0);
        return RunRequest(int32_t(id));
    }

    static TestHttpServer* server_;
};
TestHttpServer* HttpBuiltins::server_ = nullptr;

TEST_F(HttpBuiltins, OnlyWebUrlsStartARequest)
{
    // Compared again after 21 refused calls, four built-ins for five texts and one real, so a
    // refusal must not use up a count.
    const int32_t before = g_HttpRequestCount;
    for (const char* url : {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "Https://127.0.0.1/x", "", "127.0.0.1"}) {
        EXPECT_EQ(Real("http_get", {S(url)}), -1) << url;
        EXPECT_EQ(Real("http_post_string", {S(url), S("a")}), -1) << url;
        EXPECT_EQ(Real("http_get_file", {S(url), S("f.txt")}), -1) << url;
        EXPECT_EQ(Real("http_request", {S(url), S("GET"), R(-1), S("")}), -1) << url;
    }
    EXPECT_EQ(Real("http_get", {R(5)}), -1);
    EXPECT_EQ(g_HttpRequestCount, before);
}

TEST_F(HttpBuiltins, GetAndPostGiveConsecutiveIdsAndTextEvents)
{
    const double get = Real("http_get", {S(Url("/text"))});
    const double post = Real("http_post_string", {S(Url("/echo")), S("name=value")});
    EXPECT_EQ(post, get + 1);
    HttpEvent e = RunRequest(int32_t(get));
    EXPECT_EQ(e.values.at("id"), std::to_string(int(get)));
    EXPECT_EQ(e.values.at("result"), "hello from the server");
    // A text event has six keys; the buffer download further down has eight, contentLength and
    // sizeDownloaded among them.
    EXPECT_EQ(e.values.size(), 6u);
    e = RunRequest(int32_t(post));
    // The echo route answers method|X-Test header|body length|body. Here no such header was sent,
    // and name=value is 10 bytes long.
    EXPECT_EQ(e.values.at("result"), "POST||10|name=value");
    EXPECT_EQ(e.values.at("http_status"), "200");
    EXPECT_EQ(e.values.at("status"), "0");
}

TEST_F(HttpBuiltins, RequestBodiesFromTextsAndBuffers)
{
    const int32_t headers = Map({{"X-Test", "yes"}});
    const int32_t stated = Map({{"Content-Length", "3"}});
    const int32_t tooLong = Map({{"Content-Length", "400"}});
    const std::string bytes("abc\0def", 7);
    struct Case {
        const char* method;
        int32_t map;
        bool buffer;   // the body is a buffer of the bytes, else the text
        std::string expected;
    };
    // For a buffer, the Content-Length in the map decides how much is sent. Without one the seven
    // bytes are measured to the first zero, giving 3; a stated 3 gives 3 as well; a stated 400 is
    // cut to 7.
    const Case cases[] = {
        {"PUT", headers, false, "PUT|yes|6|abcdef"},
        {"PATCH", -1, false, "PATCH||6|abcdef"},
        {"POST", 12345, false, "POST||6|abcdef"},              // a map index naming no map
        {"POST", -1, true, "POST||3|abc"},                     // up to the first zero
        {"POST", stated, true, "POST||3|abc"},
        {"POST", tooLong, true, std::string("POST||7|") + bytes},   // cut to the buffer's size
    };
    for (const Case& c : cases) {
        const ScriptValue body = c.buffer ? R(BufferOf(bytes)) : S("abcdef");
        const HttpEvent e = Request("/echo", c.method, c.map, body);
        // The event's result is read as zero-terminated text, so the expected text is cut at its
        // first zero too. The last row compares POST||7|abc, where the 7 shows that the bytes
        // after the zero were sent.
        EXPECT_EQ(e.values.at("result"), c.expected.substr(0, c.expected.find('\0')) ) << c.method;
        EXPECT_EQ(e.values.at("status"), "0") << c.method;
    }
    // A buffer index naming no buffer sends no body and completes as text.
    const HttpEvent none = Request("/echo", "DELETE", -1, R(999));
    EXPECT_EQ(none.values.at("result"), "DELETE||none|");
    EXPECT_EQ(none.values.count("contentLength"), 0u);
}

TEST_F(HttpBuiltins, DownloadsIntoAnEmptyBuffer)
{
    const int32_t buffer = Buffer_Create(1, eBuffer_Grow, 1);
    // With GET the buffer takes the answer instead of supplying a body. It has to grow from one
    // byte, and result gives the byte count rather than the text.
    const HttpEvent e = Request("/size/300000", "GET", -1, R(buffer));
    EXPECT_EQ(e.values.size(), 8u);
    EXPECT_EQ(e.values.at("result"), "300000");
    EXPECT_EQ(e.values.at("contentLength"), "300000");
    EXPECT_EQ(e.values.at("sizeDownloaded"), "300000");
    EXPECT_EQ(e.values.at("status"), "0");
    const IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->position, 300000);
    ASSERT_GE(b->size, 300000);
    EXPECT_EQ(b->data[0], 'a');
    // 299,999 % 26 is 11, so the last byte must be l.
    EXPECT_EQ(b->data[299999], 'a' + 299999 % 26);
    Buffer_Free(buffer);

    // The buffer deleted while the transfer runs: nothing is written anywhere.
    const int32_t gone = Buffer_Create(1, eBuffer_Grow, 1);
    const double id = Real("http_request", {S(Url("/text")), S("GET"), R(-1), R(gone)});
    // Freed before the first tick. The request must not go by the index alone, since that soon
    // names the other buffer; it reports -1 and leaves that one's position at 0.
    Buffer_Free(gone);
    const int32_t other = Buffer_Create(1, eBuffer_Grow, 1);   // takes the same index
    const HttpEvent late = RunRequest(int32_t(id));
    EXPECT_EQ(late.values.at("status"), "-1");
    EXPECT_EQ(Buffer_Get(other)->position, 0);
    Buffer_Free(other);
}

TEST_F(HttpBuiltins, DownloadsIntoSaveAreaFiles)
{
    InFileArea in;
    const std::string area = in.area.savePrefix;
    std::filesystem::remove_all(area + "sub");
    // The name is lower-cased on its way to disk, and the event's result is the full path, not the
    // content.
    double id = Real("http_get_file", {S(Url("/bytes")), S("Sub/File.TXT")});
    HttpEvent e = RunRequest(int32_t(id));
    EXPECT_EQ(e.values.at("status"), "0");
    EXPECT_EQ(e.values.at("result"), area + "sub/file.txt");
    std::string expected;
    // 1 to 255, then 0 to 255: 511 bytes with a zero at offset 255, where a write that treated the
    // body as text would stop.
    for (int i = 1; i < 256; ++i) expected += char(i);
    for (int i = 0; i < 256; ++i) expected += char(i);
    EXPECT_EQ(ReadTestFile(area + "sub/file.txt"), expected);

    // A refused name, a cut-off body and an error answer's empty body write nothing.
    struct Case {
        const char* path;
        const char* name;
        const char* written;
    };
    for (const Case c : {Case{"/text", "../outside.txt", ""}, Case{"/cut", "cut.txt", "cut.txt"},
                         Case{"/empty", "empty.txt", "empty.txt"}}) {
        id = Real("http_get_file", {S(Url(c.path)), S(c.name)});
        e = RunRequest(int32_t(id));
        EXPECT_EQ(e.values.at("status"), "-1") << c.name;
        if (*c.written) {
            EXPECT_EQ(ReadTestFile(area + c.written), "<missing>") << c.name;
        }
    }
    // With a prefix ending in a slash, the first parent_path drops the slash and the second goes
    // up one folder, which is where ../outside.txt would land.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(area).parent_path().parent_path() / "outside.txt"));
}

TEST(HttpHeaderText, ContentLengthIsReadWithChecks)
{
    // A trailing space is accepted, trailing letters are not. 2147483647 is the largest int32_t;
    // one more gives -1 instead of wrapping.
    const std::pair<const char*, int32_t> cases[] = {
        {"12", 12}, {"0", 0}, {"7 ", 7}, {"-1", -1}, {"abc", -1}, {"", -1}, {"12abc", -1},
        {"2147483647", 2147483647}, {"2147483648", -1}, {"99999999999999999999999", -1},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(HttpHeaders_ContentLength(text), expected) << text;
    const uint8_t bytes[] = {'a', 'b', 0, 'c'};
    // A length of -1 means none was stated: count to the first zero, here 2, or take the whole
    // size when no zero lies within it. A stated length may include zeros but is cut to the
    // buffer's size: 9 becomes 4, 3 stays 3.
    EXPECT_EQ(HttpBody_BufferLength(bytes, 4, -1), 2);
    EXPECT_EQ(HttpBody_BufferLength(bytes, 2, -1), 2);
    EXPECT_EQ(HttpBody_BufferLength(bytes, 4, 9), 4);
    EXPECT_EQ(HttpBody_BufferLength(bytes, 4, 3), 3);
}

}  // namespace
