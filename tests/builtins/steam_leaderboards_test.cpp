// Steam leaderboards: requests waiting for their leaderboard's find, uploads with detail data
// from a buffer, downloads turned into events whose entries text the game's JSON reader takes.
#include "builtins/steam_test_support.h"

namespace {

constexpr uint64_t kBoard = 7;

// The handle is filled in even when found is false, so the code under test has to go by the flag
// and cannot rely on a zero handle.
SteamLeaderboardFound Found(bool found)
{
    return SteamLeaderboardFound{kBoard, uint8_t(found ? 1 : 0)};
}

}  // namespace

class SteamLeaderboardTest : public SteamTest {
protected:
    void SetUp() override
    {
        // The base SetUp resets the fake, so the leaderboard is entered only after it.
        SteamTest::SetUp();
        Fake().leaderboardHandles["lb"] = kBoard;
        StartWith(-480);
    }
    // Answers the n-th call of a kind and runs the frame's callbacks.
    template <class T>
    void AnswerAndRun(const char* call, size_t n, const T& record, bool io = false)
    {
        // n counts from zero over the calls of that kind in the whole test, so a retried find is
        // number 1. A failed assertion leaves this helper only; the test itself goes on.
        ASSERT_GT(Fake().callsOf[call].size(), n) << call;
        Fake().Answer(Fake().callsOf[call][n], record, io);
        Frame();
    }
    std::vector<std::string> CallsStarting(const std::string& prefix)
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the text, so
        // "FindLeaderboard" does not pick up "FindOrCreateLeaderboard".
        for (const std::string& c : Fake().calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
};

TEST_F(SteamLeaderboardTest, TheFirstUploadWaitsForTheFindAndKeepsItsForceChoice)
{
    // The last argument forces the score. It must be remembered while the find is pending, and it
    // shows later as the 2 in "Upload 7 2 100 []", where a plain upload sends 1.
    const double post = Real("steam_upload_score_ext", {S("lb"), R(100), R(1)});
    // An upload needs the leaderboard's handle, so nothing can be sent before the find is
    // answered.
    EXPECT_EQ(CallsStarting("Upload").size(), 0u);
    EXPECT_EQ(CallsStarting("FindLeaderboard"), std::vector<std::string>{"FindLeaderboard lb"});
    // A find's IO failure is retried.
    AnswerAndRun("FindLeaderboard", 0, Found(true), true);
    // The retry is a call of its own, so the next answer goes to call 1. The failed answer carried
    // a found leaderboard, which shows that the IO flag outweighs the record.
    EXPECT_EQ(CallsStarting("FindLeaderboard").size(), 2u);
    AnswerAndRun("FindLeaderboard", 1, Found(true));
    EXPECT_EQ(CallsStarting("Upload"), std::vector<std::string>{"Upload 7 2 100 []"});
    AnswerAndRun("Upload", 0, SteamScoreUploaded{1, kBoard, 100, 1, 3, 9});
    const std::string log = Output();
    EXPECT_NE(log.find("IO Error finding leaderboard \"lb\" - retrying\nfound leaderboard: lb\n"
                       "Sending queued LB post: lb, 100 \nuploaded score 100 to lb lb - score was updated\n"),
              std::string::npos)
        << log;
    std::vector<int32_t> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(MapText(events[0], "event_type"), "leaderboard_upload");
    // The event carries the id handed out when the game asked, although the upload itself left two
    // frames later.
    EXPECT_EQ(MapReal(events[0], "post_id"), post);
    EXPECT_EQ(MapText(events[0], "lb_name"), "lb");
    EXPECT_EQ(MapReal(events[0], "success"), 1);
    EXPECT_EQ(MapReal(events[0], "updated"), 1);
    EXPECT_EQ(MapReal(events[0], "score"), 100);
    DestroyMaps(events);

    // Once found, an upload goes at once and takes the next post id.
    EXPECT_EQ(Real("steam_upload_score", {S("lb"), R(5)}), post + 1);
    // No further find is needed: the handle is kept, and the score goes out within the built-in's
    // own call.
    EXPECT_EQ(CallsStarting("Upload").back(), "Upload 7 1 5 []");
}

TEST_F(SteamLeaderboardTest, BufferDetailsArePaddedAndCutAt256Bytes)
{
    Real("steam_upload_score", {S("lb"), R(1)});
    AnswerAndRun("FindLeaderboard", 0, Found(true));
    // The buffer is larger than the 256 bytes an upload may carry, so its position can be moved
    // past the limit without leaving the buffer.
    const double buffer = Real("buffer_create", {R(400), R(0), R(1)});
    for (int i = 0; i < 10; ++i)
        Real("buffer_poke", {R(buffer), R(i), R(1), R(i + 1)});
    struct Case {
        int position;
        const char* upload;
        bool truncated;
    };
    // Ten bytes are set and the rest read as zero, so 256 bytes make 64 integers: three with
    // content and 61 zeros. Case keeps only a pointer to this text, which therefore has to outlive
    // the loop.
    const std::string all64 = [] {
        std::string s = "Upload 7 1 9 [67305985 134678021 2569";
        for (int i = 3; i < 64; ++i)
            s += " 0";
        return s + "]";
    }();
    // Bytes 1 to 4 read as a little-endian integer give 1 + 2*256 + 3*65536 + 4*16777216 =
    // 67305985. Position 10 leaves two bytes over, 9 and 10, which are padded with zeros to 9 +
    // 10*256 = 2569.
    for (const Case& c : {Case{10, "Upload 7 1 9 [67305985 134678021 2569]", false}, Case{300, all64.c_str(), true}}) {
        // The position decides how many bytes are uploaded, counted from the start of the buffer;
        // its size of 400 plays no part.
        Real("buffer_seek", {R(buffer), R(0), R(c.position)});
        // Drops what was printed so far, so the truncation message found below can only come from
        // this case.
        Output();
        Real("steam_upload_score_buffer", {S("lb"), R(9), R(buffer)});
        EXPECT_EQ(CallsStarting("Upload").back(), c.upload) << c.position;
        EXPECT_EQ(Output().find("steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of "
                                "256 bytes\n") != std::string::npos,
                  c.truncated);
    }
    // A missing buffer only drops the details.
    Real("steam_upload_score_buffer_ext", {S("lb"), R(2), R(99), R(1)});
    EXPECT_EQ(CallsStarting("Upload").back(), "Upload 7 2 2 []");
    EXPECT_NE(Output().find("buffer index 99 does not exist - no data will be uploaded\n"), std::string::npos);
    Real("buffer_delete", {R(buffer)});
}

TEST_F(SteamLeaderboardTest, DownloadsWaitingForTheFindGoNewestFirst)
{
    const double a = Real("steam_download_scores", {S("lb"), R(1), R(10)});
    const double b = Real("steam_download_scores_around_user", {S("lb"), R(-2), R(2)});
    const double c = Real("steam_download_friends_scores", {S("lb")});
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // Three requests for one name share a single find.
    EXPECT_EQ(CallsStarting("FindLeaderboard").size(), 1u);
    AnswerAndRun("FindLeaderboard", 0, Found(true));
    // The ids rise in the order of asking, but the waiting requests are sent in reverse: friends,
    // then around the user, then the plain range of 1 to 10.
    EXPECT_EQ(CallsStarting("Download"),
              (std::vector<std::string>{"Download 7 2 0 0", "Download 7 1 -2 2", "Download 7 0 1 10"}));
}

TEST_F(SteamLeaderboardTest, AMissingLeaderboardFailsWaitingDownloadsAndDropsUploads)
{
    // The upload and the download wait on the same find and fare differently when it fails: only
    // the download posts an event, so one event is expected.
    Real("steam_upload_score", {S("gone"), R(1)});
    const double id = Real("steam_download_scores", {S("gone"), R(1), R(5)});
    AnswerAndRun("FindLeaderboard", 0, Found(false));
    EXPECT_NE(Output().find("Failed to find leaderboard \"gone\"\n"), std::string::npos);
    EXPECT_TRUE(CallsStarting("Upload").empty());
    std::vector<int32_t> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(MapText(events[0], "event_type"), "leaderboard_download");
    EXPECT_EQ(MapReal(events[0], "id"), id);
    EXPECT_EQ(MapReal(events[0], "status"), -1);
    // MapReal checks the kind as well, so the name and the entries must be the number 0 here and
    // not an empty text.
    EXPECT_EQ(MapReal(events[0], "lb_name"), 0);
    EXPECT_EQ(MapReal(events[0], "entries"), 0);
    DestroyMaps(events);
    // The entry went with the failure: the next call searches again.
    Real("steam_upload_score", {S("gone"), R(1)});
    EXPECT_EQ(CallsStarting("FindLeaderboard").size(), 2u);
}

TEST_F(SteamLeaderboardTest, EntriesAreCappedAndTheirNamesSurviveTheJsonReader)
{
    const std::vector<std::string> names = {"quote\"d", "back\\slash", std::string("bell\x07") + "tab\tend"};
    for (int i = 0; i < 150; ++i) {
        const uint64_t user = 1000 + uint64_t(i);
        // The three names take turns, so the first three entries cover a quote, a backslash and
        // control characters.
        Fake().personas[user] = names[size_t(i) % names.size()];
        Fake().entries.push_back({user, i + 1, 500 - i, i == 1 ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{}});
    }
    const double id = Real("steam_download_scores", {S("lb"), R(1), R(150)});
    AnswerAndRun("FindLeaderboard", 0, Found(true));
    // The record announces 150 entries, but the event may hold no more than 100, in num_entries
    // and in the text alike.
    AnswerAndRun("Download", 0, SteamScoresDownloaded{kBoard, 99, 150});
    std::vector<int32_t> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    const int32_t e = events[0];
    EXPECT_EQ(MapReal(e, "id"), id);
    EXPECT_EQ(MapReal(e, "status"), 0);
    EXPECT_EQ(MapText(e, "lb_name"), "lb");
    EXPECT_EQ(MapReal(e, "num_entries"), 100);
    const std::string text = MapText(e, "entries");
    // The layout is compared character by character, with the quote in the name escaped and no
    // "data" after an entry without details.
    EXPECT_EQ(text.rfind("{\n\"entries\": [\n{ \"name\":\"quote\\\"d\" , \"score\":500 , \"rank\":1 },\n", 0), 0u)
        << text.substr(0, 200);

    // Reading the text back proves the escaping: the names must come out equal to what the fake
    // was given.
    const double doc = Real("json_decode", {S(text)});
    ASSERT_GE(doc, 0);
    const double list = MapReal(int32_t(doc), "entries");
    EXPECT_EQ(Real("ds_list_size", {R(list)}), 100);
    for (int i = 0; i < 3; ++i) {
        const double entry = Real("ds_list_find_value", {R(list), R(i)});
        EXPECT_EQ(MapText(int32_t(entry), "name"), names[size_t(i)]) << i;
        EXPECT_EQ(MapReal(int32_t(entry), "rank"), i + 1);
        // Only the entry with details has "data": two int32 values, little-endian, in base64.
        EXPECT_EQ(MapHas(int32_t(entry), "data"), i == 1) << i;
        if (i == 1) {
            EXPECT_EQ(MapText(int32_t(entry), "data"), "AQAAAAIAAAA=");
        }
    }
    Real("ds_map_destroy", {R(doc)});
    DestroyMaps(events);
}

TEST_F(SteamLeaderboardTest, NotLoggedOnRefusesEveryRequest)
{
    Fake().loggedOn = false;
    // Refused uploads and downloads give -1 where an id would be, while creating a leaderboard
    // answers 0.
    EXPECT_EQ(Real("steam_upload_score", {S("lb"), R(1)}), -1);
    EXPECT_EQ(Real("steam_download_scores", {S("lb"), R(1), R(2)}), -1);
    EXPECT_EQ(Real("steam_create_leaderboard", {S("lb"), R(1), R(1)}), 0);
    EXPECT_NE(Output().find("Upload score failed: must be logged on\nDownload scores failed: must be logged on\n"
                            "Create leaderboard failed: must be logged on\n"),
              std::string::npos);
    // The login is asked for at each request, so a change takes effect without a new start.
    Fake().loggedOn = true;
    EXPECT_EQ(Real("steam_create_leaderboard", {S("new"), R(2), R(1)}), 1);
    EXPECT_EQ(Real("steam_create_leaderboard", {S("new"), R(2), R(1)}), 1);
    // The second request for the same name also answers 1, but it joins the search under way and
    // makes no call of its own.
    EXPECT_EQ(CallsStarting("FindOrCreateLeaderboard"), std::vector<std::string>{"FindOrCreateLeaderboard new 2 1"});
}
