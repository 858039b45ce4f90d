// The graphics recorder: unrolling strips and fans, list growth and trimming, recolouring, and
// replaying a batch from GPU buffers (recording GL table) and on Mesa (where it lands).
#include "render/gl_support.h"
#include "render/recorded_support.h"

#include "core/maths/matrix.h"
#include "render/backend/backend_states.h"
#include "render/threed/graphics_recorder.h"
#include "render/backend/vertex_batch.h"
#include "render/backend/vertex_buffer_object.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Feeds the recorder numbered vertices and checks what it stores and what it draws. Each vertex
// carries its index in x, so the order of a list after unrolling can be read back as plain
// integers. The first group of tests looks at the lists in memory. The next replays batches on the
// recording GL table and compares draw calls and buffer counts, clearing the recorder beforehand
// so that only the replay is counted. The last one draws in a window and reads pixels.
std::vector<ModelVertex> Numbered(int n, uint32_t colour = 0xFFFFFFFEu)
{
    std::vector<ModelVertex> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) v[size_t(i)] = ModelVertex{float(i), 0, 0, 0, 0, 1, colour, 0, 0};
    return v;
}

// Turns a list back into the indices Numbered put in x. Floats hold whole numbers exactly up to
// 2^24, so no index used here is rounded.
std::vector<int> Order(const ModelVertexList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.count; i++) out.push_back(int(list.data[i].x));
    return out;
}

// Frees the batch after each test, even when an assertion ends the test early. A test that leaves
// the batch zeroed still passes it to GraphicsRecorder_Free.
struct Recording : testing::Test {
    void TearDown() override { GraphicsRecorder_Free(&batch); }
    RecordedBatch batch{};
};

TEST_F(Recording, StripsAndFansUnrollIntoLists)
{
    // A strip of five gives three triangles, and the middle one is stored as 3, 2, 1 so that it
    // keeps the winding of its neighbours. A fan repeats vertex 0 in each triangle. Kind 9 is not
    // one of the named kinds and lands in the points, and strips or fans too short for one
    // primitive leave their list empty.
    const struct {
        int kind;
        int n;
        // A pointer to member, so that each row names the list in which its vertices must arrive.
        ModelVertexList RecordedBatch::*list;
        std::vector<int> order;
    } cases[] = {
        {kPrimTriangleStrip, 5, &RecordedBatch::triangles, {0, 1, 2, 3, 2, 1, 2, 3, 4}},
        {kPrimTriangleFan, 4, &RecordedBatch::triangles, {0, 1, 2, 0, 2, 3}},
        {kPrimLineStrip, 3, &RecordedBatch::lines, {0, 1, 1, 2}},
        {kPrimLineList, 2, &RecordedBatch::lines, {0, 1}},
        {kPrimTriangleList, 3, &RecordedBatch::triangles, {0, 1, 2}},
        {kPrimPointList, 2, &RecordedBatch::points, {0, 1}},
        {9, 1, &RecordedBatch::points, {0}},
        {kPrimTriangleStrip, 2, &RecordedBatch::triangles, {}},
        {kPrimTriangleFan, 2, &RecordedBatch::triangles, {}},
        {kPrimLineStrip, 1, &RecordedBatch::lines, {}},
    };
    for (const auto& c : cases) {
        // A new batch for each row, otherwise the vertices of earlier rows would still be in the
        // list.
        RecordedBatch b{};
        const std::vector<ModelVertex> v = Numbered(c.n);
        GraphicsRecorder_Record(&b, c.kind, c.n, v.data());
        EXPECT_EQ(Order(b.*c.list), c.order) << "kind " << c.kind << " of " << c.n;
        GraphicsRecorder_Free(&b);
    }
}

TEST_F(Recording, ListsGrowByDoublingAndTrimToTheirCount)
{
    std::vector<ModelVertex> v = Numbered(4);
    GraphicsRecorder_Record(&batch, kPrimTriangleList, 3, v.data());
    // The first growth takes exactly what is asked for.
    EXPECT_EQ(batch.triangles.capacity, 3);
    // Four vertices are not whole triangles, yet the list kind stores them as they come. The count
    // becomes 7: capacity 3 doubles to 6, which is too small, and then to 12.
    GraphicsRecorder_Record(&batch, kPrimTriangleList, 4, v.data());
    EXPECT_EQ(batch.triangles.capacity, 12);
    EXPECT_EQ(batch.triangles.count, 7);
    EXPECT_EQ(Order(batch.triangles), (std::vector<int>{0, 1, 2, 0, 1, 2, 3}));
    GraphicsRecorder_Grow(&batch.triangles, 0);
    EXPECT_EQ(batch.triangles.count, 7);
    // A negative amount trims: the capacity falls from 12 to the count of 7 and the contents stay.
    GraphicsRecorder_Grow(&batch.triangles, -1);
    EXPECT_EQ(batch.triangles.capacity, 7);
    EXPECT_EQ(Order(batch.triangles), (std::vector<int>{0, 1, 2, 0, 1, 2, 3}));
    // A count past the 32-bit range changes nothing.
    EXPECT_EQ(GraphicsRecorder_Grow(&batch.triangles, INT32_MAX), nullptr);
    EXPECT_EQ(batch.triangles.count, 7);
}

TEST_F(Recording, SetColourRecoloursPlainVerticesOnly)
{
    // The lowest bit of a colour is the marker. 0xFF0000FE has it clear and is plain, 0xFF00FF01
    // has it set and keeps its own colour.
    batch.colour = 0xFF0000FEu;
    std::vector<ModelVertex> plain = Numbered(3, 0xFF0000FEu), marked = Numbered(2, 0xFF00FF01u);
    GraphicsRecorder_Record(&batch, kPrimTriangleList, 3, plain.data());
    GraphicsRecorder_Record(&batch, kPrimPointList, 2, marked.data());
    GraphicsRecorder_SetColour(&batch, 0xFF123457u);
    // The marker bit of the requested colour is cleared before it is stored, so 0xFF123457 becomes
    // 0xFF123456.
    EXPECT_EQ(batch.colour, 0xFF123456u);
    EXPECT_EQ(batch.triangles.data[2].colour, 0xFF123456u);
    EXPECT_EQ(batch.points.data[0].colour, 0xFF00FF01u);
    // A stored colour with the marker bit refuses recolouring.
    batch.colour |= 1u;
    GraphicsRecorder_SetColour(&batch, 0xFF000000u);
    EXPECT_EQ(batch.triangles.data[0].colour, 0xFF123456u);
}

using Replay = RecordedBackend;

TEST_F(Replay, LargeTriangleListsSplitIntoBuffersMadeOnce)
{
    ASSERT_TRUE(Start());
    RecordedBatch b{};
    b.colour = 0xFFFFFFFEu;
    // 2,000,001 vertices are 666,667 triangles. The pieces hold 999,999 vertices, a multiple of
    // three, so no triangle is cut, and the last three vertices need a third buffer.
    const std::vector<ModelVertex> v = Numbered(2000001);
    GraphicsRecorder_Record(&b, kPrimTriangleList, 2000001, v.data());
    GLRecorder_Clear();
    Graphics_DrawStaticBuffer(&b, 0, 0, 0);
    Graphics_DrawStaticBuffer(&b, 0, 0, 0);
    // Three for both draws together: the second draw finds the buffers of the first.
    EXPECT_EQ(GLRecorder_Count("glGenBuffers"), 3);
    EXPECT_EQ(GLRecorder_Count("glBufferData"), 3);
    EXPECT_EQ(b.triangles.capacity, 2000001) << "trimmed before the buffers are made";
    EXPECT_EQ(GLRecorder_Draws(),
              (std::vector<std::string>{"4 0 999999", "4 0 999999", "4 0 3", "4 0 999999", "4 0 999999", "4 0 3"}));
    // The last bind must be 0, since with a buffer still bound GL would take client array pointers
    // as offsets into it.
    EXPECT_EQ(GLRecorder_Args("glBindBuffer").back(), std::to_string(GL_ARRAY_BUFFER) + " 0");
    // A colour change drops the buffers; the next draw makes them again.
    GraphicsRecorder_SetColour(&b, 0xFFFFFFFEu);
    // The colour passed is the one the batch was given at the start, and the buffers are dropped
    // all the same.
    EXPECT_EQ(b.staticBuffers, nullptr);
    EXPECT_EQ(GLRecorder_Count("glDeleteBuffers"), 3);
    GraphicsRecorder_Free(&b);
}

TEST_F(Replay, LinesGoThroughTheBatchInWholePieces)
{
    ASSERT_TRUE(Start());
    RecordedBatch b{};
    const std::vector<ModelVertex> v = Numbered(40000);
    GraphicsRecorder_Record(&b, kPrimLineList, 40000, v.data());
    GraphicsRecorder_Record(&b, kPrimPointList, 5, v.data());
    GLRecorder_Clear();
    // No Graphics_Flush follows, so the replay has to flush the batch itself for the draws to be
    // seen below.
    Graphics_DrawStaticBuffer(&b, 0, 0, 0);
    // Pieces of at most 16,384 vertices, appended to one batch.
    EXPECT_EQ(GLRecorder_Draws(), (std::vector<std::string>{"1 0 40000", "0 0 5"}));
    EXPECT_EQ(GLRecorder_Count("glGenBuffers"), 1) << "no static buffers: only the batch's stream buffer";
    GraphicsRecorder_Free(&b);
}

using ReplayPixels = GLWindow;

TEST_F(ReplayPixels, TheOffsetMovesAlongTheRotatedAxis)
{
    ASSERT_TRUE(opened);
    // A red triangle round the origin, replayed at (10, 0, 0) under a world turned by 90
    // degrees about z and moved to the window's middle.
    const uint32_t red = 0xFF0000FFu;
    // The triangle reaches four units to each side of the origin, so the pixel under its moved
    // origin is well inside it.
    const ModelVertex tri[3] = {{-4, -4, 0, 0, 0, 1, red, 0, 0}, {4, -4, 0, 0, 0, 1, red, 0, 0}, {0, 4, 0, 0, 0, 1, red, 0, 0}};
    RecordedBatch b{};
    GraphicsRecorder_Record(&b, kPrimTriangleList, 3, tri);
    CMatrix rotate, move, world;
    rotate.BuildRotationZ(90);
    move.BuildIdentity();
    move.m[12] = 32;
    move.m[13] = 32;
    // With row vectors the left matrix applies first: turn, then move. The other way round, the
    // move to (32, 32) would be turned as well.
    world.Multiply(rotate, move);
    Graphics_SetMatrix(kMatrixWorld, world);
    ClearTo(0xFF000000u);
    Graphics_DrawStaticBuffer(&b, 10, 0, 0);
    // Where (10, 0) goes under the world matrix (row vectors: v x M).
    const float wx = 10 * world.m[0] + world.m[12], wy = 10 * world.m[1] + world.m[13];
    // The absolute value accepts either direction of rotation; the pixel read next follows the
    // matrix's own result.
    EXPECT_NEAR(std::fabs(wy - 32), 10, 0.01) << "the offset turns onto the y axis";
    EXPECT_TRUE(Near(Pixel(int(wx), int(wy)), {255, 0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(42, 32), {0, 0, 0, 0})) << "not along the unturned x axis";
    CMatrix identity;
    identity.BuildIdentity();
    // The world matrix is shared state, so it is put back for whatever draws next.
    Graphics_SetMatrix(kMatrixWorld, identity);
    GraphicsRecorder_Free(&b);
}

}  // namespace
