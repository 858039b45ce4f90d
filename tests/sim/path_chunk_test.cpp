// The path table: paths loaded from the PATH chunk with empty slots, the operations scripts use
// (add, duplicate, assign, delete, find) and the chunks the reader refuses.
#include <gtest/gtest.h>

#include "sim/path.h"
#include "sim/path_table.h"
#include "world/loader_support.h"

namespace {

// Three paths chosen to differ. The first is open and 50 pixels long (a 30, 40, 50 triangle) with
// a speed on its second point; the last has a kind and precision whose survival through loading
// can be seen.
const char* const kPaths = R"(name paths
path pt_a
  closed 0
  point 0 0
  point 30 40 50
end
path pt_b
  point 1 1
end
path pt_c
  kind 1
  precision 3
  point 0 0
  point 100 0
  point 100 100
end
)";

// Runs the path table on top of the loader fixture. The loader is set up first and torn down last,
// so the table is released while the loader still stands.
class PathChunkTest : public LoaderTest {
public:
    // The path table reads the PATH chunk once it is installed, as at start-up.
    void SetUp() override
    {
        LoaderTest::SetUp();
        Path_Init();
    }
    void TearDown() override
    {
        Path_Free();
        LoaderTest::TearDown();
    }
};

// Follows one table through loading and editing. The steps build on each other: slot numbers,
// counts and names further down depend on the adds and deletes before them.
TEST_F(PathChunkTest, LoadedAddedAndDeletedSlots)
{
    gb::Game game = Parse(kPaths);
    // The slot stays in the file but has no path, so later paths keep their indices.
    game.paths[1].missing = true;
    game.paths.push_back(game.paths[0]);   // pt_a twice: the lower index is found
    Build(game);
    ASSERT_EQ(Refusal(), "");
    // The count covers slots, not paths: the empty slot 1 is among the four.
    EXPECT_EQ(Path_Count(), 4);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_STREQ(Path_GetName(-1), "<undefined>");
    EXPECT_EQ(Path_Find("pt_a"), 0);
    EXPECT_EQ(Path_Find("pt_c"), 2);
    // Names are compared with case.
    EXPECT_EQ(Path_Find("PT_C"), -1);
    const CPath* a = Path_Get(0);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->GetClosed());
    EXPECT_FLOAT_EQ(a->GetLength(), 50.0f);
    EXPECT_EQ(a->GetPoint(1).speed, 50.0f);
    const CPath* c = Path_Get(2);
    EXPECT_EQ(c->GetKind(), 1);
    EXPECT_EQ(c->GetPrecision(), 3);

    // An added path goes to the end, even though slot 1 is empty, and takes its name from its
    // index.
    EXPECT_EQ(Path_Add(), 4);
    EXPECT_STREQ(Path_GetName(4), "__newpath4");
    EXPECT_TRUE(Path_Get(4)->GetClosed());
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    EXPECT_EQ(Path_Find("pt_a"), 3) << "a deleted path's name is gone";
    EXPECT_EQ(Path_Add(), 5) << "a deleted slot is not reused";
    EXPECT_FALSE(Path_Exists(0));

    // Duplicating an empty slot fails before a slot is added, as the count of 6 below shows.
    EXPECT_EQ(Path_Duplicate(1), -1);
    EXPECT_EQ(Path_Count(), 6);
    // The copy takes the points and settings but gets a name of its own.
    EXPECT_EQ(Path_Duplicate(2), 6);
    EXPECT_STREQ(Path_GetName(6), "__newpath6");
    EXPECT_EQ(Path_Get(6)->GetCount(), 3);
    EXPECT_EQ(Path_Get(6)->GetKind(), 1);

    // Assigning is refused when source and destination are the same, when the source is empty
    // (slot 0 was deleted above) and when the destination lies outside the table.
    EXPECT_FALSE(Path_Assign(2, 2));
    EXPECT_FALSE(Path_Assign(1, 0)) << "an empty source";
    EXPECT_FALSE(Path_Assign(99, 2));
    // An empty slot within the table is a valid destination: the assignment makes a path there.
    EXPECT_TRUE(Path_Assign(1, 2));
    ASSERT_TRUE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "") << "a path assigned into an empty slot has an empty name";
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), Path_Get(2)->GetLength());
}

// Each case builds a good file, overwrites one 32-bit word and expects the load to be refused with
// a reason naming the path.
TEST_F(PathChunkTest, BadChunksAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        // A record begins with the offset of its name and holds its point count at byte 16. The
        // count is read as signed, so 0xFFFFFFFF is reported as -1.
        uint32_t at;          // offset from pt_a's record; ~0u: the first slot's offset
        uint32_t value;
        const char* reason;
    };
    const Case cases[] = {
        {"a record outside the file", ~0u, 0x7FFFFFF0u, "path 0: its record does not lie inside"},
        {"too many points", 16, 0x10000000u, "path 0: its 268435456 points do not lie inside"},
        {"a negative point count", 16, 0xFFFFFFFFu, "path 0: its -1 points do not lie inside"},
        {"a name outside the file", 0, 0x7FFFFFF0u, "path 0: its name does not lie inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(kPaths);
        const gb::ChunkInfo path = Chunk("PATH");
        // The payload starts with the slot count, followed by one file offset per slot, so the
        // word at byte 4 leads to the first path's record.
        const uint32_t record = Word(path.payload + 4);
        Put(c.at == ~0u ? path.payload + 4 : record + c.at, c.value);
        const std::string refusal = Refusal();
        // Searching backwards from position 0 can match nowhere else, so this tests that the
        // refusal begins with the expected reason.
        EXPECT_EQ(refusal.rfind(c.reason, 0), 0u) << refusal;
        // Starts the next case with a fresh loader and table, not with what the refused file left
        // behind.
        TearDown();
        SetUp();
    }
    Build(kPaths);
    // This claims 16777216 slots, whose offsets alone would need 64 MB.
    Put(Chunk("PATH").payload, 0x01000000u);
    EXPECT_NE(Refusal(), "") << "a slot count beyond the chunk";
}

}  // namespace
