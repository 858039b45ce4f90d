// The primitive list: whole primitives per kind and the vertex capacity without a device, and
// the texture coordinates through a page entry on the recording GL table.
#include "render/recorded_support.h"

#include "render/draw/primitive_list.h"
#include "render/backend/vertex_batch.h"

namespace {

TEST(PrimitiveList, OnlyWholePrimitivesGoToTheBatch)
{
    const struct {
        int kind, count, whole;
    } cases[] = {
        {1, 1, 1}, {2, 3, 2}, {2, 1, 0}, {3, 1, 0}, {3, 2, 2}, {4, 7, 6},
        {4, 2, 0}, {5, 2, 0}, {5, 3, 3}, {6, 4, 4}, {7, 9, 0}, {0, 9, 0},
    };
    for (auto c : cases) EXPECT_EQ(GR_PrimitiveWholeVertices(c.kind, c.count), c.whole) << c.kind << " " << c.count;
}

TEST(PrimitiveList, KeepsAtMostTheCapacityAndBeginEmptiesIt)
{
    GR_Draw_PrimitiveBegin(1, -1);
    for (int i = 0; i < 1002; i++) GR_Draw_Vertex(float(i), 0);
    EXPECT_EQ(GR_Draw_PrimitiveCount(), 1001);
    GR_Draw_PrimitiveBegin(4, -1);
    EXPECT_EQ(GR_Draw_PrimitiveCount(), 0);
}

using PrimitiveListTextured = RecordedBackend;

TEST_F(PrimitiveListTextured, PageEntryCoordinatesSpanItsDrawnSize)
{
    ASSERT_TRUE(Start());
    // Stored smaller on its page than it is drawn: the drawn (crop) size spans 0 to 1.
    const CroppedPageEntry cropped;
    ASSERT_GE(cropped.page, 0);
    GR_Draw_PrimitiveBegin(kPrimPointList, cropped.Value());
    GR_Draw_VertexTexture(0, 0, 0, 0);
    GR_Draw_VertexTexture(0, 0, 13, 17);
    GR_Draw_PrimitiveEnd();
    const BatchView b = Graphics_BatchView();
    ASSERT_EQ(b.count, 2);
    const auto* v = reinterpret_cast<const TexturedVertex*>(b.storage);
    EXPECT_EQ(v[0].u, 0.25f);
    EXPECT_EQ(v[0].v, 0.25f);
    EXPECT_EQ(v[1].u, 1.0625f);
    EXPECT_EQ(v[1].v, 1.3125f);
    Graphics_ResetBatch();
}

}  // namespace
