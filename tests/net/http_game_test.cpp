// A game made by our tools starts every kind of HTTP request in one frame against the loopback
// server, and prints one line per asynchronous HTTP event; the real runner plays it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "net/http_server_support.h"
#include "world/game_run_support.h"

namespace {

// Splits at tabs. An empty field between two tabs is kept, but std::getline yields none after a
// final tab, so the count of 12 checked below needs text in the last field.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        out.push_back(field);
    return out;
}

TEST(HttpGame, EveryRequestGivesOneEventInOrder)
{
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    // Made before the run, because the expected save path lies under its folder.
    ScratchHome home;
    const std::string v6 = server.v6Port ? server.V6Url("") : "";
    const GameRun run = PlayGame("http", {server.Url(""), v6, server.SecureUrl("")}, 120);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("timed out"), std::string::npos);

    const std::map<std::string, std::string> probes = GameProbes(run.output);
    // The refused URLs give -1 and leave no gap in the ids: the events below count 0, 1, 2 and on.
    EXPECT_EQ(probes.at("ftp"), "-1");
    EXPECT_EQ(probes.at("upper"), "-1");
    EXPECT_EQ(probes.at("id text"), "0");
    EXPECT_EQ(probes.at("id size"), "1");
    EXPECT_EQ(probes.at("id empty"), "2");

    const std::string save = home.path + "/.config/http/";
    // For a download to a file the event's result is the file's path, so the /bytes row expects
    // the path's length and its first 40 characters.
    const std::string file = save + "sub/file.txt";
    // path, http_status, status, result length, result start, Content-Type, Location,
    // contentLength, sizeDownloaded, buffer position
    const std::vector<std::vector<std::string>> expected = {
        {"/text", "200", "0", "21", "hello from the server", "text/html", "undefined"},
        {"/size/10", "200", "0", "10", "abcdefghij"},
        {"/empty", "200", "-1", "0", ""},
        {"/echo", "200", "0", "20", "POST||11|posted body"},
        {"/echo", "200", "0", "23", "PUT|from map|8|put body"},
        {"/missing", "404", "0", "12", "nothing here"},
        {"/redirect", "302", "0", "5", "moved", "text/plain", "/text"},
        {"closed", "0", "-1", "0", ""},
        {"/cut", "200", "-1", "10", "0123456789"},
        {"secure", "0", "-1", "0", ""},
        {"/bytes", "200", "0", std::to_string(file.size()), file.substr(0, 40)},
        {"/size/1000", "200", "0", "4", "1000", "application/octet-stream", "undefined", "1000", "1000", "1000"},
        {"/size/300000", "200", "0", "300000", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
        {"v6", "200", "0", "21", "hello from the server"},
    };
    std::vector<std::vector<std::string>> events;
    for (const std::string& line : run.lines)
        if (line.rfind("E\t", 0) == 0)
            events.push_back(Fields(line));
    // Fourteen events, or 13 without ::1; the v6 row comes last, so leaving it out shifts no other
    // row. A wrong count ends the test here because the loop indexes expected by event.
    ASSERT_EQ(events.size(), v6.empty() ? expected.size() - 1 : expected.size()) << run.output;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::vector<std::string>& got = events[i];
        const std::vector<std::string>& want = expected[i];
        // The marker E, the id and the URL, then the nine values listed above the table.
        ASSERT_EQ(got.size(), 12u) << i;
        EXPECT_EQ(got[1], std::to_string(i)) << "events arrive in the order of their ids";
        const std::string& url = got[2];
        if (want[0] == "closed")
            EXPECT_EQ(url, "http://127.0.0.1:9/closed");
        else if (want[0] == "secure")
            EXPECT_EQ(url, server.SecureUrl("/text"));
        else if (want[0] == "v6")
            EXPECT_EQ(url, server.V6Url("/text"));
        else
            EXPECT_EQ(url, server.Url(want[0]));
        // want starts with the path where got has E, the id and the URL, so want[1], the HTTP
        // status, meets got[3]. A short row leaves its remaining fields unchecked.
        for (size_t k = 1; k < want.size(); ++k)
            EXPECT_EQ(got[k + 2], want[k]) << url << " field " << k;
    }
    // 511 bytes with a zero at offset 255, so the file must have been written by length and not as
    // text.
    std::string bytes;
    for (int i = 1; i < 256; ++i) bytes += char(i);
    for (int i = 0; i < 256; ++i) bytes += char(i);
    EXPECT_EQ(FileText(file), bytes);
    // The large body grew the buffer twice on the way, and the messages say so.
    EXPECT_NE(run.output.find("Growing http buffer to "), std::string::npos);
}

}  // namespace
