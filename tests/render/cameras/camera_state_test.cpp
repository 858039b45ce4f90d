// The saved camera block through a real grow buffer: its size and field order, a round trip,
// ids after a load, and blocks that lie about their count.
#include "data/buffer.h"
#include "render/cameras/camera.h"
#include "vm/values/value_save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Drives the static camera manager through save and load, and looks at the bytes in between.
// Saved() writes the manager's cameras into a buffer, WordAt and FloatAt look into it at byte
// offsets, and Words() builds a block from raw words so that a test can falsify it. The cameras
// live in the manager and not in the fixture, so it is cleared before and after each test; the
// expected ids count from 0 on that basis.
class CameraState : public ::testing::Test {
protected:
    void SetUp() override { CCameraManager::Clear(); }
    void TearDown() override { CCameraManager::Clear(); }

    // The block of the manager's cameras, with the position back at the start.
    static std::unique_ptr<IBuffer> Saved()
    {
        auto buffer = std::make_unique<IBuffer>(1, eBuffer_Grow, 1);
        CCameraManager::WriteState(buffer.get());
        // Writing leaves the position behind the last byte, where a following ReadState would find
        // nothing.
        buffer->Seek(eBuffer_SeekStart, 0);
        return buffer;
    }
    // A block of raw little-endian words.
    static std::unique_ptr<IBuffer> Words(const std::vector<int32_t>& words)
    {
        auto buffer = std::make_unique<IBuffer>(int32_t(words.size() * 4), eBuffer_Grow, 1);
        // Copying straight into the data does not move the position, so no Seek is needed here.
        std::memcpy(buffer->data, words.data(), words.size() * 4);
        return buffer;
    }
    static int32_t WordAt(const IBuffer& b, int offset)
    {
        // Copied bytewise, as the data pointer is not an int32_t and need not be aligned for one.
        int32_t n;
        std::memcpy(&n, b.data + offset, 4);
        return n;
    }
    static float FloatAt(const IBuffer& b, int offset)
    {
        float f;
        std::memcpy(&f, b.data + offset, 4);
        return f;
    }
    static std::vector<int32_t> Ids()
    {
        // Listed by index and not sorted, so comparing the result checks the order of the cameras
        // too.
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < CCameraManager::Count(); i++) ids.push_back(CCameraManager::At(i)->id);
        return ids;
    }
};

TEST_F(CameraState, ThreeCamerasMakeA1360ByteBlockInFieldOrderThatRoundTrips)
{
    for (int i = 0; i < 3; i++) {
        CCamera* c = CCameraManager::CreateCamera();
        // Values differ per camera where i is used, so the second entry can be told from its
        // neighbours: its viewX is 10.5 + 1 = 11.5 and its angle 30.
        c->viewX = 10.5f + i, c->viewY = 20, c->viewWidth = 320, c->viewHeight = 240;
        c->speedX = 4, c->speedY = -1, c->borderX = 32, c->borderY = 16, c->angle = 30.0f * i;
        c->target = 100001 + i, c->beginScript = 3, c->endScript = -1, c->updateScript = 7;
        c->LookAtOrtho(170, 140);
        c->changed = i == 2;
    }
    auto block = Saved();
    // One count word and three entries of 452 bytes: 4 + 3 * 452 = 1360. An entry is the present
    // word, the id, six matrices of 64 bytes and 15 words of 4: 4 + 4 + 384 + 60 = 452.
    ASSERT_EQ(block->used, 1360);
    EXPECT_EQ(WordAt(*block, 0), 3);
    const int second = 4 + 452;   // the second entry's present word
    EXPECT_EQ(WordAt(*block, second), 1);
    EXPECT_EQ(WordAt(*block, second + 4), 1) << "id";
    const CCamera& one = *CCameraManager::GetCamera(1);
    EXPECT_EQ(FloatAt(*block, second + 8), one.projMat.m[0]) << "projection first, row-major";
    // Past the 64 bytes of the projection, element 12 lies 12 * 4 = 48 bytes into the view matrix.
    EXPECT_EQ(FloatAt(*block, second + 8 + 64 + 48), one.viewMat.m[12]) << "then the view matrix";
    const int tail = second + 8 + 384;   // after the six matrices
    EXPECT_EQ(FloatAt(*block, tail), 11.5f) << "viewX";
    EXPECT_EQ(FloatAt(*block, tail + 16), 4.0f) << "speedX";
    EXPECT_EQ(FloatAt(*block, tail + 28), 16.0f) << "borderY";
    EXPECT_EQ(FloatAt(*block, tail + 32), 30.0f) << "angle";
    EXPECT_EQ(WordAt(*block, tail + 36), 100002) << "target";
    EXPECT_EQ(WordAt(*block, tail + 48), 7) << "updateScript";
    EXPECT_EQ(WordAt(*block, tail + 52), 1) << "is2D";
    EXPECT_EQ(WordAt(*block, tail + 56), 0) << "changed";

    // Copies, not pointers, because the load below replaces the manager's cameras.
    std::vector<CCamera> before;
    for (int32_t i = 0; i < 3; i++) before.push_back(*CCameraManager::At(i));
    // The manager now differs from the block, so the ids 0, 1, 2 can only come back if loading
    // replaces what is there. The checks above read the data directly, so the block's position is
    // still at its start.
    CCameraManager::DestroyCamera(1);
    CCameraManager::CreateCamera()->viewX = 999;
    ASSERT_TRUE(CCameraManager::ReadState(block.get()));
    ASSERT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2}));
    for (int32_t i = 0; i < 3; i++) {
        const CCamera& a = before[size_t(i)];
        const CCamera& b = *CCameraManager::At(i);
        EXPECT_EQ(std::memcmp(&a.projMat, &b.projMat, sizeof a.projMat), 0);
        EXPECT_EQ(std::memcmp(&a.invViewProjMat, &b.invViewProjMat, sizeof a.invViewProjMat), 0);
        EXPECT_EQ(a.viewX, b.viewX);
        EXPECT_EQ(a.angle, b.angle);
        EXPECT_EQ(a.target, b.target);
        EXPECT_EQ(a.updateScript, b.updateScript);
        EXPECT_EQ(a.is2D, b.is2D);
        EXPECT_EQ(a.changed, b.changed);
    }
}

TEST_F(CameraState, LoadedIdsStayUniqueAndNewOnesFollowThem)
{
    CCameraManager::CreateCamera();
    CCameraManager::CreateCamera()->id = 7;
    auto block = Saved();
    CCameraManager::Clear();
    ASSERT_TRUE(CCameraManager::ReadState(block.get()));
    ASSERT_NE(CCameraManager::GetCamera(7), nullptr);
    // The next id follows the highest one loaded, not the number of cameras: ids 0 and 7 give 8.
    EXPECT_EQ(CCameraManager::CreateCamera()->id, 8);

    // Stored ids 5, 5 and -1: the repeat is dropped, the one without an id comes after.
    CCameraManager::Clear();
    block = std::make_unique<IBuffer>(1, eBuffer_Grow, 1);
    WriteS32(block.get(), 3);
    for (int32_t id : {5, 5, -1}) {
        CCamera c;
        c.id = id;
        // The present word is written apart from the camera, whose own record begins with the id.
        WriteS32(block.get(), 1);
        c.WriteState(block.get());
    }
    block->Seek(eBuffer_SeekStart, 0);
    ASSERT_TRUE(CCameraManager::ReadState(block.get()));
    // The first 5 stays, the second is dropped, and -1 is given 5 + 1 = 6.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 6}));
}

TEST_F(CameraState, CountsAreBoundedByTheBytesLeft)
{
    CCameraManager::CreateCamera();
    auto one = Saved();
    // Rounded up to whole words; one camera takes 4 + 452 = 456 bytes, or 114 words.
    std::vector<int32_t> words((size_t(one->used) + 3) / 4);
    std::memcpy(words.data(), one->data, size_t(one->used));
    // The two answers differ on purpose: valid is what CheckState says of the block, loaded is how
    // many cameras ReadState still takes from it.
    struct Case {
        int32_t count;
        size_t keepWords;   // of the one-camera block
        size_t loaded;
        bool valid;
    } cases[] = {
        {1, words.size(), 1, true},
        {0x7FFFFFFF, words.size(), 1, false},   // a huge count reads the one record there is
        {2, words.size(), 1, false},
        {-5, words.size(), 0, false},
        {1, words.size() - 1, 0, false},        // a record cut short
        {0, 1, 0, true},
    };
    for (const Case& c : cases) {
        // With one word cut off, 113 words leave 448 bytes after the count, 4 too few for a
        // record, so none is loaded.
        std::vector<int32_t> w(words.begin(), words.begin() + long(c.keepWords));
        w[0] = c.count;
        EXPECT_EQ(CCameraManager::CheckState(Words(w).get()), c.valid) << c.count << " " << c.keepWords;
        // A camera left over from before the load must be gone afterwards, even where the block
        // yields none.
        CCameraManager::CreateCamera();
        ASSERT_TRUE(CCameraManager::ReadState(Words(w).get()));
        EXPECT_EQ(size_t(CCameraManager::Count()), c.loaded) << c.count << " " << c.keepWords;
    }
}

}  // namespace
