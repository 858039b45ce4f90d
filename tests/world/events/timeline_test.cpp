// Timelines: moment editing and lookups, the table's slots (loaded, empty, added, deleted) and
// the TMLN chunks the reader refuses.
#include <gtest/gtest.h>

#include "world/loader_support.h"
#include "world/instances/object_event.h"
#include "world/events/timeline.h"

namespace {

// Slots follow the order of this text: tl_a is 0, tl_b is 1 and tl_c, without moments, is 2. The
// tests below patch words by slot and by moment, so reordering these breaks their offsets.
const char* const kTwoLines = R"(name lines
timeline tl_a
  moment 0
    exit.i
  end
  moment 10
    exit.i
  end
  moment 20
    exit.i
  end
end
timeline tl_b
  moment 5
    exit.i
  end
end
timeline tl_c
end
)";

class TimeLineTest : public LoaderTest {
public:
    void TearDown() override
    {
        // The table is reached through free functions, not held by the fixture, so it is emptied
        // here before the base class takes down the rest.
        TimeLine_Free();
        LoaderTest::TearDown();
    }
    std::vector<int32_t> Times(const CTimeLine& t)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < t.GetCount(); ++i)
            out.push_back(t.GetTime(i));
        return out;
    }
};

TEST_F(TimeLineTest, LookupsAroundTheMoments)
{
    CTimeLine t;
    // With no moments the two lookups give their "none" answers: the count, here 0, and -1.
    EXPECT_EQ(t.FirstAtOrAfter(5), 0);
    EXPECT_EQ(t.LastAtOrBefore(5), -1);
    for (int32_t step : {0, 10, 20})
        t.AddScriptMoment(step, 1);
    // For 5, between moments 0 and 10, the first at or after is index 1 and the last at or before
    // is index 0. On a moment both agree; past the end the first is the count, 3.
    const struct {
        double x;
        int32_t first, last;
    } cases[] = {{5, 1, 0}, {10, 1, 1}, {25, 3, 2}, {-1, 0, -1}, {0, 0, 0}, {20, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(t.FirstAtOrAfter(c.x), c.first) << c.x;
        EXPECT_EQ(t.LastAtOrBefore(c.x), c.last) << c.x;
    }
    EXPECT_EQ(t.FindExact(10), 1);
    EXPECT_EQ(t.FindExact(11), -1);
    // Indexes just outside the list answer 0.
    EXPECT_EQ(t.GetEvent(3), 0);
    EXPECT_EQ(t.GetTime(-1), 0);
}

TEST_F(TimeLineTest, EditingMomentsKeepsThemOrdered)
{
    CTimeLine t;
    t.AddScriptMoment(10, 1);
    t.AddScriptMoment(5, 2);
    t.AddScriptMoment(20, 3);
    EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 10, 20}));
    // A script moment's event is the odd number 2 * script + 1, so script 1 gives 3. Step 5 was
    // inserted in front, which moved step 10 to index 1.
    EXPECT_EQ(t.GetEvent(1), 2 * 1 + 1);
    t.AddScriptMoment(10, 7);   // an existing step: nothing
    EXPECT_EQ(t.GetEvent(1), 2 * 1 + 1);
    t.SetScriptMoment(10, 7);
    EXPECT_EQ(t.GetEvent(1), 2 * 7 + 1);
    EXPECT_EQ(t.GetCount(), 3);
    // The argument is a step, not an index, and a step without a moment changes nothing.
    t.ClearMoment(15);
    EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 10, 20}));
    t.ClearMoment(10);
    EXPECT_EQ(Times(t), (std::vector<int32_t>{5, 20}));
    // Events move with their steps: index 1 is now step 20 with script 3.
    EXPECT_EQ(t.GetEvent(1), 2 * 3 + 1);
    t.Clear();
    EXPECT_EQ(t.GetCount(), 0);
}

TEST_F(TimeLineTest, LoadedAddedAndDeletedSlots)
{
    Build(kTwoLines);
    const gb::ChunkInfo tmln = Chunk("TMLN");
    // The payload holds the slot count, then one 4-byte record offset per slot. A zero offset
    // leaves the slot empty but still counted.
    Put(tmln.payload + 4 + 4 * 1, 0);   // slot 1 empty
    ASSERT_EQ(Refusal(), "");
    ASSERT_TRUE(TimeLine_Prepare());
    EXPECT_EQ(TimeLine_Number(), 3);
    EXPECT_TRUE(TimeLine_Exists(0));
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_Name(1), "<undefined>");
    EXPECT_STREQ(TimeLine_Name(2), "tl_c");
    EXPECT_EQ(TimeLine_Find("tl_c"), 2);
    EXPECT_EQ(TimeLine_Find("tl_b"), -1);
    EXPECT_EQ(TimeLine_Find("TL_C"), -1);
    const CTimeLine* a = TimeLine_Data(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Times(*a), (std::vector<int32_t>{0, 10, 20}));
    // For a loaded moment the same call gives the address of a CEvent instead of a script number.
    const auto* event = reinterpret_cast<const CEvent*>(a->GetEvent(1));
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->IsDefined());
    EXPECT_EQ(TimeLine_Data(2)->GetCount(), 0);

    // A new timeline goes at the end, even though slot 1 is empty, and its default name carries
    // its index.
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_Name(3), "__newtimeline3");
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(1));
    EXPECT_FALSE(TimeLine_Delete(9));
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_EQ(TimeLine_Number(), 4) << "a deleted timeline leaves its slot empty";
    EXPECT_EQ(TimeLine_Add(), 4);
    EXPECT_STREQ(TimeLine_Name(4), "__newtimeline4");
}

TEST_F(TimeLineTest, BadChunksAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        uint32_t at;          // offset from the start of tl_a's record (~0u: the chunk's count)
        uint32_t value;
        const char* reason;   // the start of the refusal
    };
    // A record is the name offset, the moment count at 4, then 8 bytes per moment from 8: step,
    // then event offset. So 8 + 8 * 1 is the second moment's step, and 30 there comes before the
    // third's 20.
    const Case cases[] = {
        {"a record outside the file", 0xFFFFFFFFu - 1, 0x7FFFFFF0u, "timeline 0: its record does not lie inside"},
        {"too many moments", 4, 0x10000000u, "timeline 0: its 268435456 moments do not lie inside"},
        {"moments out of order", 8 + 8 * 1, 30, "timeline 0: its moments are not in ascending order"},
        {"an action list outside the file", 12, 0x7FFFFFF0u, "an event's action list at offset"},
        {"a name outside the file", 0, 0x7FFFFFF0u, "timeline 0: its name does not lie inside"},
        {"a slot count beyond the chunk", 0xFFFFFFFFu, 0x01000000u, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(kTwoLines);
        const gb::ChunkInfo tmln = Chunk("TMLN");
        // Read before patching, because one row overwrites this very offset.
        const uint32_t record = Word(tmln.payload + 4);
        if (c.at == 0xFFFFFFFFu)
            Put(tmln.payload, c.value);
        else if (c.at == 0xFFFFFFFFu - 1)
            Put(tmln.payload + 4, c.value);
        else
            Put(record + c.at, c.value);
        const std::string refusal = Refusal();
        EXPECT_NE(refusal, "");
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(refusal.rfind(c.reason, 0), 0u) << refusal;
        // Each row needs an unpatched build and an empty table. The last SetUp pairs with the
        // TearDown the framework runs itself.
        TearDown();
        SetUp();
    }
}

}  // namespace
