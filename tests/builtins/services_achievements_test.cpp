// The achievement cache: its bytes read into the queue and written back unchanged, the damaged
// and oversized files a save area may hold, and, with the service switched on, the queue sent
// oldest first, a failed report retried 600 frames later behind the others, and every change
// written to the file at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "platform/file_area_support.h"
#include "services/achievements.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string Record(int32_t kind, const std::string& name, uint32_t value)
{
    return Bytes(Achievement_Encode({{kind, name, value}}));
}

class AchievementCache : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = TestFileArea().savePrefix + "playerachievementcache.dat";
        Achievement_ResetQueue();
        Achievement_SetAvailable(false);
    }
    void TearDown() override
    {
        Achievement_ResetQueue();
        Achievement_SetAvailable(false);
        unlink(path_.c_str());
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const AchievementReport& r : Achievement_Snapshot())
            names.push_back(r.name);
        return names;
    }
    std::string path_;
};

TEST(AchievementRecords, BytesDecodeAsTheFileLaysThemOut)
{
    const std::string three = Record(1, "lb_score", 1234) + Record(2, "ach_one", 0x3F800000) + Record(3, "", 7);
    EXPECT_EQ(Record(2, "", 0).size(), 9u);   // an empty name: kind, zero byte, value
    struct Case {
        const char* what;
        std::string bytes;
        size_t records;
    };
    const Case cases[] = {
        {"three records", three, 3},
        {"no terminating zero in the last", three + std::string("\x01\0\0\0abc", 7), 3},
        {"three value bytes after the zero", three + std::string("\x01\0\0\0a\0\x01\x02\x03", 9), 3},
        {"a kind cut short", three + std::string("\x01\0", 2), 3},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        const auto queue = Achievement_Decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(queue.size(), c.records) << c.what;
        if (queue.size() == 3)
            EXPECT_EQ(Bytes(Achievement_Encode(queue)), three) << c.what;
    }
    std::string many;
    for (int i = 0; i < kAchievementQueueMax + 1; ++i)
        many += Record(1, "r" + std::to_string(i), uint32_t(i));
    const auto capped = Achievement_Decode(reinterpret_cast<const uint8_t*>(many.data()), many.size());
    ASSERT_EQ(capped.size(), size_t(kAchievementQueueMax));
    EXPECT_EQ(capped.back().name, "r2048");
}

TEST_F(AchievementCache, ARunCarriesTheFileThroughByteForByte)
{
    const std::string three = Record(1, "lb", 5) + Record(2, "first", 0x40000000) + Record(3, "", 9);
    WriteTestFile(path_, three);
    Achievement_LoadCache();
    EXPECT_EQ(Names(), (std::vector<std::string>{"lb", "first", ""}));
    EXPECT_EQ(ReadTestFile(path_), three);
    unlink(path_.c_str());
    Achievement_SaveCache();   // the shut-down step
    EXPECT_EQ(ReadTestFile(path_), three);

    // An empty queue writes nothing: an existing file keeps its bytes.
    Achievement_ResetQueue();
    WriteTestFile(path_, "keep");
    Achievement_SaveCache();
    EXPECT_EQ(ReadTestFile(path_), "keep");
}

TEST_F(AchievementCache, WithTheServiceOnReportsGoOldestFirstAndAFailureWaits)
{
    WriteTestFile(path_, Record(1, "a", 1) + Record(2, "b", 2) + Record(3, "c", 3));
    Achievement_LoadCache();
    Achievement_SetAvailable(true);

    testing::internal::CaptureStdout();
    Achievement_ProcessQueue();   // sends "a"
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Post High Score a\n");
    Achievement_Answer(AchievementAnswer::Failed);
    Achievement_ProcessQueue();   // "a" goes behind the others, saved at once
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(ReadTestFile(path_), Record(2, "b", 2) + Record(3, "c", 3) + Record(1, "a", 1));

    testing::internal::CaptureStdout();
    for (int frame = 0; frame < kAchievementRetryFrames + 1; ++frame)
        Achievement_ProcessQueue();   // the wait
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    Achievement_ProcessQueue();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Post Achievement b\n");
    Achievement_Answer(AchievementAnswer::Taken);
    Achievement_ProcessQueue();
    EXPECT_EQ(Names(), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(ReadTestFile(path_), Record(3, "c", 3) + Record(1, "a", 1));

    // A report of another kind is dropped when it comes up; the last one taken removes the file.
    Achievement_QueueNoLoad(9, "odd", 0);
    for (const char* expected : {"c", "a"}) {
        testing::internal::CaptureStdout();
        Achievement_ProcessQueue();
        EXPECT_NE(testing::internal::GetCapturedStdout().find(expected), std::string::npos);
        Achievement_Answer(AchievementAnswer::Taken);
        Achievement_ProcessQueue();
    }
    Achievement_ProcessQueue();   // "odd" dropped, then the wait
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(ReadTestFile(path_), "<missing>");
}

}  // namespace
