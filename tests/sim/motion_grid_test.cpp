// Motion-planning grids: refused sizes, missing ids and cells, rectangles (truncating
// divisions, swapped corners, int32 extremes), and routes worked out by hand from the search
// order (left, right, up, down, then left-down, left-up, right-down, right-up past free cells)
// and the walk-back order (left, right, up, down, left-down, right-down, left-up, right-up).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "sim/motion/motion_grid.h"
#include "sim/path.h"

namespace {

class MotionGridTest : public testing::Test {
protected:
    void TearDown() override { MotionGrid_FreeAll(); }

    // The cells row by row, '#' blocked and '.' free, rows separated by '/'.
    static std::string Picture(int32_t id)
    {
        const CGrid* grid = MotionGrid_Get(id);
        std::string out;
        for (int32_t r = 0; r < grid->vcells; ++r) {
            if (r > 0)
                out += '/';
            for (int32_t c = 0; c < grid->hcells; ++c)
                out += MotionGrid_GetCell(id, c, r) < 0 ? '#' : '.';
        }
        return out;
    }
    static bool OnlyFreeAndBlocked(int32_t id)
    {
        const CGrid* grid = MotionGrid_Get(id);
        for (int32_t i = 0; i < grid->cellCount; ++i)
            if (grid->cells[i] != 0 && grid->cells[i] != -1)
                return false;
        return true;
    }
};

struct Point {
    float x, y;
};

std::vector<Point> Points(const CPath& path)
{
    std::vector<Point> out;
    for (int32_t i = 0; i < path.GetCount(); ++i)
        out.push_back({path.GetPoint(i).x, path.GetPoint(i).y});
    return out;
}

void ExpectPoints(const CPath& path, const std::vector<Point>& want, const char* label, float speed = 100.0f)
{
    const std::vector<Point> got = Points(path);
    ASSERT_EQ(got.size(), want.size()) << label;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << label << " point " << i;
        EXPECT_EQ(got[i].y, want[i].y) << label << " point " << i;
        EXPECT_EQ(path.GetPoint(int32_t(i)).speed, speed) << label;
    }
}

TEST_F(MotionGridTest, RefusedSizesAllocateNothingAndTakeNoSlot)
{
    struct Size {
        int32_t hcells, vcells, cellWidth, cellHeight;
    };
    const Size refused[] = {
        {0, 5, 10, 10}, {5, 0, 10, 10}, {5, 5, 0, 10}, {5, 5, 10, 0}, {-3, 5, 10, 10}, {5, 5, -1, 10},
        {1 << 20, 1 << 20, 1, 1}, {INT32_MAX, INT32_MAX, 1, 1}, {4097, 4097, 1, 1}, {INT32_MIN, -1, 1, 1},
    };
    for (const Size& s : refused) {
        const int64_t memory = MemoryManager::GetTotalMemory();
        EXPECT_EQ(MotionGrid_Create(0, 0, s.hcells, s.vcells, s.cellWidth, s.cellHeight), -1)
            << s.hcells << " x " << s.vcells << " of " << s.cellWidth << " x " << s.cellHeight;
        EXPECT_EQ(MemoryManager::GetTotalMemory(), memory);
    }
    EXPECT_EQ(MotionGrid_Get(0), nullptr);
    // Four million cells are within the limit; the first grid made takes slot 0.
    EXPECT_EQ(MotionGrid_Create(0, 0, 2000, 2000, 1, 1), 0);
    EXPECT_EQ(MotionGrid_GetCell(0, 1999, 1999), 0);
}

TEST_F(MotionGridTest, MissingGridsAndCellsOutsideAreIgnored)
{
    const int32_t g = MotionGrid_Create(0, 0, 3, 2, 10, 10);
    ASSERT_EQ(g, 0);
    for (const int32_t id : {-1, 1, 1000, INT32_MIN}) {
        MotionGrid_AddCell(id, 0, 0);
        MotionGrid_AddRectangle(id, 0, 0, 100, 100);
        MotionGrid_ClearAll(id);
        MotionGrid_Draw(id);
        EXPECT_EQ(MotionGrid_GetCell(id, 0, 0), -1) << id;
        CPath path;
        EXPECT_FALSE(MotionGrid_Path(id, &path, 5, 5, 15, 5, false)) << id;
    }
    for (const auto& cell : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT32_MIN, INT32_MAX}}) {
        MotionGrid_AddCell(g, cell.first, cell.second);
        EXPECT_EQ(MotionGrid_GetCell(g, cell.first, cell.second), -1);
    }
    EXPECT_EQ(Picture(g), ".../...");
    MotionGrid_AddCell(g, 2, 1);
    EXPECT_EQ(Picture(g), ".../..#");
    MotionGrid_ClearCell(g, 2, 1);
    EXPECT_EQ(Picture(g), ".../...");

    // A destroyed grid answers -1 and its slot is the next one taken.
    EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 1, 1), 1);
    MotionGrid_Destroy(g);
    EXPECT_EQ(MotionGrid_GetCell(g, 0, 0), -1);
    EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 1, 1), 2);
}

TEST_F(MotionGridTest, RectanglesTruncateTowardZeroAndClamp)
{
    struct Case {
        int32_t left, top;
        int32_t x1, y1, x2, y2;
        const char* picture;    // 4 x 3 cells of 16 x 16
    };
    const Case cases[] = {
        {0, 0, -20, 0, -5, 10, "#.../..../...."},            // -5 / 16 truncates to column 0
        {0, 0, 20, 40, 40, 17, "..../.##./.##."},
        {0, 0, 40, 17, 20, 40, "..../.##./.##."},            // corners the other way round
        {0, 0, 64, 0, 80, 47, "..../..../...."},             // right of the grid
        {0, 0, 0, 48, 63, 60, "..../..../...."},             // below it
        {0, 0, 63, 47, 63, 47, "..../..../...#"},
        {0, 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, "####/####/####"},
        {0, 0, INT32_MAX, 0, INT32_MAX, 0, "..../..../...."},
        {0, 0, INT32_MIN, 0, INT32_MIN, 47, "..../..../...."},
        // A grid reaching past the int32 range: the last column is still found.
        {INT32_MAX - 40, INT32_MAX - 40, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, "..../..../..#."},
        {INT32_MAX - 40, INT32_MAX - 40, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, "..#./..#./..#."},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN + 16, INT32_MIN, "##../..../...."},
    };
    for (const Case& c : cases) {
        const int32_t g = MotionGrid_Create(c.left, c.top, 4, 3, 16, 16);
        MotionGrid_AddRectangle(g, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Picture(g), c.picture) << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2;
        for (int32_t column = 0; column < 4; ++column)
            for (int32_t row = 0; row < 3; ++row)
                MotionGrid_AddCell(g, column, row);
        MotionGrid_ClearRectangle(g, c.x1, c.y1, c.x2, c.y2);
        std::string inverse = c.picture;
        for (char& ch : inverse)
            ch = ch == '#' ? '.' : ch == '.' ? '#' : ch;
        EXPECT_EQ(Picture(g), inverse) << "cleared " << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2;
        MotionGrid_Destroy(g);
    }
}

// A 5 x 5 grid of 10-pixel cells with a wall in column 2 and a gap in its last row.
int32_t WallGrid()
{
    const int32_t g = MotionGrid_Create(0, 0, 5, 5, 10, 10);
    MotionGrid_AddRectangle(g, 20, 0, 29, 39);
    return g;
}

TEST_F(MotionGridTest, RoutesFollowTheSearchAndWalkBackOrders)
{
    const int32_t g = WallGrid();
    ASSERT_EQ(Picture(g), "..#../..#../..#../..#../.....");
    struct Case {
        const char* label;
        int32_t xs, ys, xg, yg;
        bool diagonal;
        std::vector<Point> points;
    };
    const Case cases[] = {
        // Down column 0 (the walk back prefers left, then up), through the gap, up column 3.
        {"orthogonal", 3, 2, 47, 8, false,
         {{3, 2}, {5, 15}, {5, 25}, {5, 35}, {5, 45}, {15, 45}, {25, 45}, {35, 45}, {35, 35}, {35, 25}, {35, 15},
          {35, 5}, {47, 8}}},
        // A diagonal step needs both cells beside it free at the time: (1, 1) is reached from
        // the start, but the wall's corners force the gap to be passed straight. The walk back
        // takes the diagonal from (4, 3) to (3, 4) and from (1, 1) to the start.
        {"diagonal", 3, 2, 47, 8, true,
         {{3, 2}, {15, 15}, {15, 25}, {15, 35}, {15, 45}, {25, 45}, {35, 45}, {45, 35}, {45, 25}, {45, 15}, {47, 8}}},
        {"same cell", 3, 2, 7, 9, true, {{3, 2}, {7, 9}}},
        {"adjacent cells", 9, 9, 10, 0, false, {{9, 9}, {10, 0}}},
        {"adjacent diagonally", 5, 5, 15, 15, true, {{5, 5}, {15, 15}}},
        {"round the corner", 5, 5, 15, 15, false, {{5, 5}, {5, 15}, {15, 15}}},
    };
    for (const Case& c : cases) {
        CPath path;
        path.SetPrecision(6);
        ASSERT_TRUE(MotionGrid_Path(g, &path, c.xs, c.ys, c.xg, c.yg, c.diagonal)) << c.label;
        ExpectPoints(path, c.points, c.label);
        EXPECT_EQ(path.GetKind(), 0) << c.label;
        EXPECT_FALSE(path.GetClosed()) << c.label;
        EXPECT_EQ(path.GetPrecision(), 6) << c.label;
        EXPECT_TRUE(OnlyFreeAndBlocked(g)) << c.label;
    }
}

TEST_F(MotionGridTest, RefusedRoutesLeaveThePathAndTheGrid)
{
    const int32_t g = WallGrid();
    // Row 4 closed as well: the right half is walled off.
    const int32_t walled = WallGrid();
    MotionGrid_AddCell(walled, 2, 4);
    // Two blocked cells meeting at a corner: no diagonal between them.
    const int32_t corner = MotionGrid_Create(0, 0, 2, 2, 10, 10);
    MotionGrid_AddCell(corner, 1, 0);
    MotionGrid_AddCell(corner, 0, 1);
    struct Case {
        const char* label;
        int32_t grid, xs, ys, xg, yg;
    };
    const Case cases[] = {
        {"start left of the grid", g, -1, 5, 5, 5},
        {"start right of the grid", g, 50, 5, 5, 5},
        {"start below", g, 5, 50, 5, 5},
        {"goal above", g, 5, 5, 5, -1},
        {"start blocked", g, 25, 5, 5, 5},
        {"goal blocked", g, 5, 5, 29, 39},
        {"int32 extremes", g, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {"walled off", walled, 5, 5, 45, 5},
        {"between two corners", corner, 5, 5, 15, 15},
    };
    for (const Case& c : cases) {
        CPath path;
        path.AddPoint(1, 2, 50);
        EXPECT_FALSE(MotionGrid_Path(c.grid, &path, c.xs, c.ys, c.xg, c.yg, true)) << c.label;
        ExpectPoints(path, {{1, 2}}, c.label, 50.0f);
        EXPECT_TRUE(path.GetClosed()) << c.label;
        EXPECT_TRUE(OnlyFreeAndBlocked(c.grid)) << c.label;
    }
    EXPECT_FALSE(MotionGrid_Path(g, nullptr, 5, 5, 15, 5, false));
    EXPECT_EQ(Picture(walled), "..#../..#../..#../..#../..#..");
}

TEST_F(MotionGridTest, GridsBeyondTheInt32RangeKeepTheirCentres)
{
    const int32_t left = INT32_MAX - 25;
    const int32_t g = MotionGrid_Create(left, left, 5, 1, 10, 10);
    MotionGrid_AddCell(g, 1, 0);
    CPath path;
    // The cell under INT32_MAX is column 2; column 1 is blocked, so no route from column 0.
    EXPECT_FALSE(MotionGrid_Path(g, &path, left, left, INT32_MAX, INT32_MAX - 20, false));
    ASSERT_TRUE(MotionGrid_Path(g, &path, INT32_MAX, left, INT32_MAX, left, false));
    MotionGrid_ClearCell(g, 1, 0);
    ASSERT_TRUE(MotionGrid_Path(g, &path, left, left, INT32_MAX, left, false));
    const int64_t centre = int64_t(left) + 15;
    ExpectPoints(path, {{float(left), float(left)}, {float(centre), float(int64_t(left) + 5)}, {float(INT32_MAX), float(left)}},
                 "beyond int32");
}

TEST_F(MotionGridTest, AWarmSearchAllocatesNothing)
{
    const int32_t g = MotionGrid_Create(0, 0, 100, 100, 8, 8);
    for (int32_t c = 10; c < 100; c += 20)
        MotionGrid_AddRectangle(g, c * 8, 0, c * 8 + 7, 90 * 8);
    CPath path;
    ASSERT_TRUE(MotionGrid_Path(g, &path, 0, 0, 799, 799, false));
    ASSERT_TRUE(MotionGrid_Path(g, &path, 0, 0, 799, 799, true));
    EXPECT_EQ(MotionGrid_QueueCapacity(), 4096);
    const int32_t points = path.GetCount();
    const int64_t memory = MemoryManager::GetTotalMemory(), blocks = MemoryManager::GetBlockCount();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(MotionGrid_Path(g, &path, 0, 0, 799, 799, i % 2 == 0));
    EXPECT_EQ(MemoryManager::GetTotalMemory(), memory);
    EXPECT_EQ(MemoryManager::GetBlockCount(), blocks);
    EXPECT_EQ(MotionGrid_QueueCapacity(), 4096);
    EXPECT_GT(points, 100);
    EXPECT_TRUE(OnlyFreeAndBlocked(g));
}

TEST_F(MotionGridTest, TheQueueDoublesWhenAWideFrontNeedsIt)
{
    // From the middle of an open grid the front grows past the first 4,096 entries.
    const int32_t g = MotionGrid_Create(0, 0, 1500, 1500, 1, 1);
    MotionGrid_AddRectangle(g, 700, 700, 800, 710);
    CPath path;
    ASSERT_TRUE(MotionGrid_Path(g, &path, 750, 750, 0, 1499, true));
    EXPECT_GT(MotionGrid_QueueCapacity(), 4096);
    EXPECT_EQ(MotionGrid_QueueCapacity() & (MotionGrid_QueueCapacity() - 1), 0);
    // A route of neighbouring free cells, as short as the larger of the two distances allows
    // at least.
    ASSERT_GE(path.GetCount(), 751);
    EXPECT_EQ(path.GetPoint(0).x, 750);
    EXPECT_EQ(path.GetPoint(path.GetCount() - 1).y, 1499);
    for (int32_t i = 1; i < path.GetCount(); ++i) {
        const PathPoint& a = path.GetPoint(i - 1);
        const PathPoint& b = path.GetPoint(i);
        ASSERT_LE(std::abs(a.x - b.x), 1) << i;
        ASSERT_LE(std::abs(a.y - b.y), 1) << i;
        ASSERT_EQ(MotionGrid_GetCell(g, int32_t(b.x), int32_t(b.y)), 0) << i;
    }
    EXPECT_TRUE(OnlyFreeAndBlocked(g));
}

}  // namespace
