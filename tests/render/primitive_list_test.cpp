// The primitive list without a device: whole primitives per kind and the vertex capacity.
#include <gtest/gtest.h>

#include "render/primitive_list.h"

namespace {

TEST(PrimitiveList, OnlyWholePrimitivesGoToTheBatch)
{
    // Each row holds a kind, the vertices given and the vertices kept: kind 4 takes whole threes,
    // so 7 keep 6, and kinds 7 and 0 keep none.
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
    // 1002 calls overrun the list by one, so the last vertex is dropped.
    for (int i = 0; i < 1002; i++) GR_Draw_Vertex(float(i), 0);
    EXPECT_EQ(GR_Draw_PrimitiveCount(), 1001);
    GR_Draw_PrimitiveBegin(4, -1);
    EXPECT_EQ(GR_Draw_PrimitiveCount(), 0);
}

}  // namespace
