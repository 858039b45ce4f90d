// Steam workshop items and queries: the events answering each call, Steam's own notices,
// installed folders admitted to the whitelist, the list and map built-ins, and query results.
#include <unistd.h>

#include "builtins/steam_test_support.h"
#include "platform/file_area_support.h"
#include "platform/files/save_area.h"

namespace {

// The fields not set here stay zero. The score of 0.5 has an exact binary form, so it survives the
// step from float to double and can be compared for equality.
SteamUgcDetails Item(uint64_t id, const char* title)
{
    SteamUgcDetails d{};
    d.published = id;
    d.result = 1;
    d.consumerApp = 480;
    std::snprintf(d.title, sizeof d.title, "%s", title);
    std::memset(d.url, 'u', sizeof d.url);   // unterminated: read within its size
    // The low 32 bits are the account number, so the query test expects account_id_owner to be 5.
    d.owner = 0x0110000100000005ull;
    d.score = 0.5f;
    return d;
}

// The process id keeps test runs going on side by side from using the same paths. The tests
// compare these paths as text and do not create the folders.
std::string Unique(const std::string& name)
{
    return "/tmp/steamws" + std::to_string(getpid()) + "/" + name;
}

}  // namespace

class SteamWorkshopTest : public SteamTest {
protected:
    void SetUp() override
    {
        SteamTest::SetUp();
        StartWith(-480);
    }
    template <class T>
    void AnswerAndRun(const char* call, const T& record, bool io = false)
    {
        // Always answers the latest call of the kind, unlike the leaderboard helper, which is
        // given an index. Without this check an empty list would be read; a failure leaves the
        // helper and not the test.
        ASSERT_FALSE(Fake().callsOf[call].empty()) << call;
        Fake().Answer(Fake().callsOf[call].back(), record, io);
        Frame();
    }
    int32_t OneEvent()
    {
        std::vector<int32_t> events = TakeEvents();
        // More than one event is a failure as well, so each use also proves that nothing else was
        // posted. The caller owns the map; -1 stands for no event.
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? -1 : events[0];
    }
};

TEST_F(SteamWorkshopTest, EachResultPostsItsEventWithItsRequestId)
{
    const double create = Real("steam_ugc_create_item", {R(480), R(0)});
    AnswerAndRun("CreateItem", SteamItemCreated{1, 12345, true});
    int32_t e = OneEvent();
    // The id returned by the built-in is the only thing that lets a game match an event to its
    // request.
    EXPECT_EQ(MapReal(e, "id"), create);
    EXPECT_EQ(MapText(e, "event_type"), "ugc_create_item");
    EXPECT_EQ(MapReal(e, "result"), 1);
    EXPECT_EQ(MapReal(e, "legal_agreement_required"), 1);
    // Item ids travel as 64-bit integers and not as reals, which hold whole numbers exactly only
    // up to 2^53.
    EXPECT_EQ(MapInt64(e, "published_file_id"), 12345);
    DestroyMaps({e});

    ScriptValue handle = Call("steam_ugc_start_item_update", {R(480), I64(12345)});
    ASSERT_EQ(ValueKind(handle), uint32_t(VALUE_INT64));
    // The update handle is a value of its own, here one above the item's id, so mixing up the two
    // would show.
    EXPECT_EQ(handle.i64, 12346);
    const double submit = Real("steam_ugc_submit_item_update", {I64(handle.i64), S("notes")});
    AnswerAndRun("Submit", SteamItemUpdateSubmitted{1, false, 12345}, true);   // an IO failure
    e = OneEvent();
    EXPECT_EQ(MapReal(e, "id"), submit);
    EXPECT_EQ(MapText(e, "event_type"), "ugc_update_item");
    // The record itself says 1, yet the event reports 0: after an IO failure the record's result
    // is not used.
    EXPECT_EQ(MapReal(e, "result"), 0);
    DestroyMaps({e});

    struct Case {
        const char* builtin;
        const char* call;
        const char* type;
    };
    // Subscribing and unsubscribing are answered with the same record type, so the event type has
    // to come from the request and not from the answer.
    for (const Case& c : {Case{"steam_ugc_subscribe_item", "Subscribe", "ugc_subscribe_item"},
                          Case{"steam_ugc_unsubscribe_item", "Unsubscribe", "ugc_unsubscribe_item"}}) {
        const double id = Real(c.builtin, {I64(777)});
        AnswerAndRun(c.call, SteamItemSubscribeResult{1, 777});
        e = OneEvent();
        EXPECT_EQ(MapReal(e, "id"), id) << c.type;
        EXPECT_EQ(MapText(e, "event_type"), c.type);
        EXPECT_EQ(MapInt64(e, "published_file_id"), 777);
        DestroyMaps({e});
    }
}

TEST_F(SteamWorkshopTest, ADownloadStaysInTheSaveArea)
{
    InFileArea in;
    const double id = Real("steam_ugc_download", {I64(55), S("level1.dat")});
    // The library is given the path inside the save area, while the event below returns the name
    // as the game wrote it.
    EXPECT_EQ(Fake().calls.back(), "UGCDownload 55 " + GetSavePrePend() + "level1.dat");
    SteamUgcDownloaded r{1, 55, 480, 10, {}, 1};
    std::snprintf(r.name, sizeof r.name, "original.dat");
    AnswerAndRun("UGCDownload", r);
    const int32_t e = OneEvent();
    EXPECT_EQ(MapReal(e, "id"), id);
    EXPECT_EQ(MapText(e, "event_type"), "ugc_download");
    // The two names differ on purpose: one comes from the answer, the other from the request.
    EXPECT_EQ(MapText(e, "original_filename"), "original.dat");
    EXPECT_EQ(MapText(e, "dest_filename"), "level1.dat");
    EXPECT_EQ(MapInt64(e, "ugc_handle"), 55);
    DestroyMaps({e});

    // A destination that would leave the save area is refused without a call or an id.
    const size_t calls = Fake().calls.size();
    // "a/../../b" goes down one folder and up two, which ends one above the save area. The last
    // case does the same with backslashes, so they have to count as separators too.
    for (const char* bad : {"../outside.dat", "/etc/passwd", "a/../../b", "a\\..\\..\\b"})
        EXPECT_EQ(Real("steam_ugc_download", {I64(55), S(bad)}), -1) << bad;
    // An unchanged count shows that the refusal comes before the library is asked.
    EXPECT_EQ(Fake().calls.size(), calls);
}

TEST_F(SteamWorkshopTest, NoticesOfThisGameOnlyAndInstalledFoldersWhitelistedOnce)
{
    // Item 5 belongs to app 999 and must be dropped, so the single event expected below is the one
    // for item 6.
    Fake().Notify(1321, SteamItemNotice{5, 999});   // another game's
    Fake().Notify(1322, SteamItemNotice{6, 480});
    Frame();
    int32_t e = OneEvent();
    EXPECT_EQ(MapText(e, "event_type"), "ugc_item_unsubscribed");
    EXPECT_EQ(MapInt64(e, "published_file_id"), 6);
    // A notice answers no request, so it has no id key that a game could mistake for one of its
    // own.
    EXPECT_FALSE(MapHas(e, "id"));
    DestroyMaps({e});

    const std::string folder = Unique("item1");
    Fake().installed[8] = folder;
    Fake().itemStates[8] = 4;
    // Clears the earlier output, because the log is searched below for a single "Adding" line.
    Output();
    Fake().Notify(3405, SteamItemInstalled{480, 8});
    Frame();
    e = OneEvent();
    EXPECT_EQ(MapText(e, "event_type"), "ugc_item_installed");
    DestroyMaps({e});
    EXPECT_TRUE(Whitelist_Contains((folder + "/a.txt").c_str()));
    // The folder is admitted with a slash at its end: "item1/" is no prefix of "item10/a.txt",
    // whereas "item1" would be.
    EXPECT_FALSE(Whitelist_Contains((folder + "0/a.txt").c_str()));   // a sibling it prefixes
    // A second look finds the folder admitted already.
    EXPECT_EQ(Real("steam_ugc_get_item_install_info", {I64(8), R(-1)}), 1);
    const std::string log = Output();
    EXPECT_NE(log.find("SteamUGC - an item was installed (8)\nAdding Workshop Item to whitelist: " + folder + "/\n"),
              std::string::npos)
        << log;
    // Searches again from just after the first "Adding"; finding none means the folder was
    // admitted once, though it was seen twice.
    EXPECT_EQ(log.find("Adding", log.find("Adding") + 1), std::string::npos);

    // A legacy item's path is a file: its directory is admitted. Root and ".." folders are not.
    Fake().installed[9] = Unique("legacy/file.bin");
    // Bit 2 marks the legacy item, whose path is cut back to its directory before it is admitted.
    Fake().itemStates[9] = 4 | 2;
    Fake().installed[10] = "/";
    // This path would lead out of its own folder, so it is refused for containing ".." and not
    // resolved first.
    Fake().installed[11] = Unique("x/../../etc");
    const double map = Real("ds_map_create", {});
    for (int64_t id : {9, 10, 11})
        EXPECT_EQ(Real("steam_ugc_get_item_install_info", {I64(id), R(map)}), 1);
    EXPECT_TRUE(Whitelist_Contains((Unique("legacy") + "/other.bin").c_str()));
    // With "/" admitted, any absolute path would pass, this one included.
    EXPECT_FALSE(Whitelist_Contains("/etc/passwd"));
    Real("ds_map_destroy", {R(map)});
}

TEST_F(SteamWorkshopTest, ListAndMapBuiltins)
{
    // The first id lies above 2^60, where neighbouring doubles are 256 apart, so a detour through
    // a real would lose its final 1.
    Fake().subscribed = {0x1000000000000001ull, 2};
    const double list = Real("ds_list_create", {});
    Real("ds_list_add", {R(list), R(99)});
    // A list that does not exist gives 0, and the existing list keeps its entry of 99.
    EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {R(-1)}), 0);
    EXPECT_EQ(Real("ds_list_size", {R(list)}), 1);
    EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {R(list)}), 2);
    // The list is emptied before it is filled; otherwise the 99 would make this 3.
    EXPECT_EQ(Real("ds_list_size", {R(list)}), 2);
    ScriptValue first = Call("ds_list_find_value", {R(list), R(0)});
    EXPECT_EQ(ValueKind(first), uint32_t(VALUE_INT64));
    EXPECT_EQ(first.i64, 0x1000000000000001ll);
    EXPECT_EQ(Real("steam_ugc_num_subscribed_items", {}), 2);

    const double map = Real("ds_map_create", {});
    Real("ds_map_add", {R(map), S("stale"), R(1)});
    EXPECT_EQ(Real("steam_ugc_get_item_install_info", {I64(404), R(map)}), 0);
    // The map is cleared even when the item is unknown, so a game cannot read the values of an
    // earlier call.
    EXPECT_EQ(MapSize(int32_t(map)), 0);

    Fake().updateStatus = 9;
    EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {I64(1), R(map)}), 1);
    // A status without a name of its own gives "unknown" and the call still succeeds.
    EXPECT_EQ(MapText(int32_t(map), "status_string"), "unknown");
    EXPECT_EQ(MapReal(int32_t(map), "bytes_total"), 9);
    Fake().updateStatus = 4;
    Real("steam_ugc_get_item_update_progress", {I64(1), R(map)});
    EXPECT_EQ(MapText(int32_t(map), "status_string"), "UploadingPreviewFile");

    // The state is a set of bits: 8 + 16 + 4 = 28. Bit 2 is absent, so is_legacy must be 0 while
    // needs_update is 1.
    Fake().itemStates[3] = 8 | 16 | 4;
    EXPECT_EQ(Real("steam_ugc_get_item_update_info", {I64(3), R(map)}), 1);
    EXPECT_EQ(MapSize(int32_t(map)), 7);
    EXPECT_EQ(MapReal(int32_t(map), "needs_update"), 1);
    EXPECT_EQ(MapReal(int32_t(map), "is_legacy"), 0);
    EXPECT_EQ(Real("steam_ugc_get_item_update_info", {I64(4), R(map)}), 0);
    // The seven keys of item 3 are gone after the failed call for item 4.
    EXPECT_EQ(MapSize(int32_t(map)), 0);

    // Tags: only the strings of the first row; none at all is 0 without a call.
    const size_t calls = Fake().calls.size();
    // An array holding only numbers and an argument that is no array at all end the same way: 0,
    // with no call made.
    ScriptValue numbers = Call("array_create", {R(2), R(5)});
    EXPECT_EQ(Real("steam_ugc_set_item_tags", {I64(1), numbers}), 0);
    EXPECT_EQ(Real("steam_ugc_set_item_tags", {I64(1), R(3)}), 0);
    EXPECT_EQ(Fake().calls.size(), calls);
    ScriptValue mixed = Call("array_create", {R(3), S("fun")});
    ASSERT_EQ(ValueKind(mixed), uint32_t(VALUE_ARRAY));
    // The string in this slot has to be released before a real is written over it, or its
    // reference would be lost. The array is then "fun", 5, "fun", so two tags are sent.
    ReleaseValue(mixed.arr->rows[0].items[1]);
    SetReal(mixed.arr->rows[0].items[1], 5);
    EXPECT_EQ(Real("steam_ugc_set_item_tags", {I64(1), mixed}), 1);
    EXPECT_EQ(Fake().calls.back(), "Tags fun fun");
    Real("ds_map_destroy", {R(map)});
    Real("ds_list_destroy", {R(list)});
}

TEST_F(SteamWorkshopTest, QueriesReportTheirItemsAndAreReleased)
{
    Fake().queryItems = {Item(1, "one"), Item(2, "two"), Item(3, "three")};
    ScriptValue q = Call("steam_ugc_create_query_user", {R(1), R(2), R(3), R(4)});
    ASSERT_EQ(ValueKind(q), uint32_t(VALUE_INT64));
    EXPECT_EQ(q.i64, 555);
    // The account is the low half of the signed-in user's id. The four arguments show up as 1, 2,
    // 3 and, at the end, 4.
    EXPECT_EQ(Fake().calls.back(), "QueryUser " + std::to_string(uint32_t(Fake().steamId)) + " 1 2 3 0 480 4");
    EXPECT_EQ(Real("steam_ugc_query_add_required_tag", {I64(555), S("a")}), 1);
    EXPECT_EQ(Real("steam_ugc_query_add_excluded_tag", {I64(555), S("b")}), 0);

    const double id = Real("steam_ugc_send_query", {I64(555)});
    AnswerAndRun("SendQuery", SteamUgcQueryCompleted{555, 1, 3, 3, true});
    int32_t e = OneEvent();
    EXPECT_EQ(MapReal(e, "id"), id);
    EXPECT_EQ(MapText(e, "event_type"), "ugc_query");
    EXPECT_EQ(MapInt64(e, "ugc_query_handle"), 555);
    EXPECT_EQ(MapReal(e, "cached_data"), 1);
    // The event holds the id of a list, and each entry of that list is the id of a map for one
    // item.
    const double list = MapReal(e, "results_list");
    ASSERT_EQ(Real("ds_list_size", {R(list)}), 3);
    for (int i = 0; i < 3; ++i) {
        const int32_t item = int32_t(Real("ds_list_find_value", {R(list), R(i)}));
        EXPECT_EQ(MapSize(item), 27);
        EXPECT_EQ(MapInt64(item, "published_file_id"), i + 1);
        // The url field has no terminator, so a read that did not stop at its 256 bytes would run
        // on into the next field.
        EXPECT_EQ(MapText(item, "url"), std::string(256, 'u'));
        EXPECT_EQ(MapReal(item, "account_id_owner"), 5);
        EXPECT_EQ(MapReal(item, "score"), 0.5);
    }
    // The third title shows that each map was filled from its own row and not from the first one.
    EXPECT_EQ(MapText(int32_t(Real("ds_list_find_value", {R(list), R(2)})), "title"), "three");
    DestroyMaps({e});

    // A failed query, an empty one and a total-only one have no list; every query is released.
    struct Case {
        SteamUgcQueryCompleted record;
        bool io;
        double result, total;
    };
    // In the last case the record reports three items but the answer is an IO failure: the result
    // becomes 0, the total of 3 is kept and no list is made. The third case reports a total of 40
    // with no items returned.
    for (const Case& c : {Case{{556, 2, 3, 3, false}, false, 2, 3}, Case{{556, 1, 0, 0, false}, false, 1, 0},
                          Case{{556, 1, 0, 40, false}, false, 1, 40}, Case{{556, 1, 3, 3, false}, true, 0, 3}}) {
        // A fresh query is not created for each case; handle 556 is simply used again, so its
        // releases add up.
        Real("steam_ugc_query_set_return_total_only", {I64(556), R(1)});
        Real("steam_ugc_send_query", {I64(556)});
        AnswerAndRun("SendQuery", c.record, c.io);
        e = OneEvent();
        EXPECT_EQ(MapReal(e, "result"), c.result);
        EXPECT_EQ(MapReal(e, "total_matching"), c.total);
        EXPECT_FALSE(MapHas(e, "results_list"));
        DestroyMaps({e});
    }
    EXPECT_EQ(Fake().Count("Release 555"), 1);
    // Four sends and four releases: the failed and the empty queries have to be released like the
    // successful one.
    EXPECT_EQ(Fake().Count("Release 556"), 4);
}

TEST_F(SteamWorkshopTest, DetailsOfAMissingItemHaveFourKeys)
{
    const double id = Real("steam_ugc_request_item_details", {I64(9), R(60)});
    SteamUgcDetailsResult missing{};
    missing.details.result = 9;
    // The call itself succeeds and the record says 9, so the event passes that result on and
    // leaves out the item's own keys.
    AnswerAndRun("Details", missing);
    int32_t e = OneEvent();
    EXPECT_EQ(MapReal(e, "id"), id);
    EXPECT_EQ(MapText(e, "event_type"), "ugc_item_details");
    EXPECT_EQ(MapReal(e, "result"), 9);
    EXPECT_EQ(MapSize(e), 4);
    DestroyMaps({e});

    Real("steam_ugc_request_item_details", {I64(1), R(60)});
    SteamUgcDetailsResult found{Item(1, "one"), false};
    AnswerAndRun("Details", found);
    e = OneEvent();
    // Four keys of the event and 27 of the item, less the one they have in common, make 30.
    EXPECT_EQ(MapSize(e), 4 + 27 - 1);   // "result" is shared
    EXPECT_EQ(MapText(e, "title"), "one");
    DestroyMaps({e});
}
