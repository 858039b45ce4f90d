// Grids: clamped rectangles, disks, the add and multiply rules, grid regions copied onto
// themselves, queries, resize, sort and the checked cell access.
#include <cmath>
#include <random>

#include "data/ds_grid.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "ds_support.h"

namespace {

using DsGrids = DsTest;

// The cells marked 1 after an operation on a grid of zeros, as "x,y" texts.
std::vector<std::string> Ones(CDS_Grid& g)
{
    // The scan goes down one column before moving to the next x, so expected lists must be ordered
    // by x and then by y.
    std::vector<std::string> out;
    for (int x = 0; x < g.width; ++x)
        for (int y = 0; y < g.height; ++y)
            if (g.Cell(x, y)->real == 1)
                out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
}

TEST_F(DsGrids, RectanglesAndDisks)
{
    CDS_Grid g;
    g.SetSize(5, 5);
    g.ApplyRegion(DS_OP_SET, 3, 4, 2, 3, Val(1).v);   // corners swapped
    EXPECT_EQ(Ones(g), (std::vector<std::string>{"2,3", "2,4", "3,3", "3,4"}));
    g.ApplyRegion(DS_OP_SET, 9, 9, 7, 7, Val(2).v);   // entirely outside
    g.ApplyRegion(DS_OP_SET, -3, -3, 0, 0, Val(1).v); // clamped
    // Four cells come from the first rectangle, and clamping -3..0 on both axes adds just the cell
    // 0,0, which makes five.
    EXPECT_EQ(Ones(g).size(), 5u);

    struct Disk {
        double x, y, r;
        std::vector<std::string> cells;
    };
    // A cell belongs to the disk when its whole-number position lies within the radius, edge
    // included. Radius 1 around 2,3 takes the four neighbours at distance 1 but not the diagonals
    // at about 1.41. Around 2.5,3 no cell is at distance 0, so radius 0 marks nothing, and a NaN
    // or infinite argument marks nothing either.
    const Disk disks[] = {
        {2, 3, 0, {"2,3"}},
        {2.5, 3, 0, {}},
        {2, 3, 1, {"1,3", "2,2", "2,3", "2,4", "3,3"}},
        {NAN, 3, 1, {}},
        {2, 3, NAN, {}},
        {INFINITY, 3, 1, {}},
    };
    for (const Disk& d : disks) {
        CDS_Grid h;
        h.SetSize(5, 5);
        h.ApplyDisk(DS_OP_SET, d.x, d.y, d.r, Val(1).v);
        EXPECT_EQ(Ones(h), d.cells) << d.x << "," << d.y << " r " << d.r;
    }
}

TEST_F(DsGrids, AddAndMultiplyRules)
{
    struct Case {
        Val cell, value;
        int op;
        Val expected;
    };
    // Adding joins two strings and sums two numbers; when the kinds differ, the value simply
    // replaces the cell. Multiplying leaves a string cell as it was.
    const Case cases[] = {
        {"a", "b", DS_OP_ADD, "ab"},
        {"a", 1, DS_OP_ADD, 1},
        {5, "b", DS_OP_ADD, "b"},
        {5, 2, DS_OP_ADD, 7},
        {"a", 3, DS_OP_MULTIPLY, "a"},
        {5, 3, DS_OP_MULTIPLY, 15},
    };
    for (const Case& c : cases) {
        // Ds_ApplyOp writes its result into the cell it is given, so it works on a copy and the
        // case stays unchanged.
        Val cell = c.cell;
        Ds_ApplyOp(c.op, cell.v, c.value.v);
        EXPECT_EQ(cell.kind(), c.expected.kind());
        if (c.expected.kind() == VALUE_STRING)
            EXPECT_EQ(cell.text(), c.expected.text());
        else
            EXPECT_EQ(cell.real(), c.expected.real());
    }
    // The joined text must come out whole at 2000 + 1 characters, whatever room the first string
    // had.
    Val longText(std::string(2000, 'x'));
    Ds_ApplyOp(DS_OP_ADD, longText.v, Val("y").v);
    EXPECT_EQ(longText.text().size(), 2001u);
}

void Fill(CDS_Grid& g, int seed)
{
    // With fewer than ten rows each cell gets its own number, for example 121 at 2,1 with seed
    // 100, so a cell copied from the wrong place shows up.
    for (int x = 0; x < g.width; ++x)
        for (int y = 0; y < g.height; ++y)
            g.Set(x, y, Val(seed + x * 10 + y).v);
}

bool Same(CDS_Grid& a, CDS_Grid& b)
{
    // The bounds come from the first grid, so the second must be at least as large.
    for (int x = 0; x < a.width; ++x)
        for (int y = 0; y < a.height; ++y)
            if (a.Cell(x, y)->real != b.Cell(x, y)->real)
                return false;
    return true;
}

TEST_F(DsGrids, GridRegionOntoItselfReadsBeforeWriting)
{
    // The shifts go in opposing directions because an overlapping copy done in place goes wrong
    // only when it runs towards cells it has yet to read. With {3, 2} the target starts at 4,2 and
    // runs off the 5 by 4 grid, so overlap and clipping are both covered.
    const int shifts[][2] = {{1, 1}, {-1, -1}, {1, -1}, {0, 1}, {0, 0}, {-2, 0}, {3, 2}};
    for (const auto& s : shifts) {
        CDS_Grid g, copy, expected;
        g.SetSize(5, 4);
        Fill(g, 100);
        copy.Assign(&g);
        expected.Assign(&g);
        // Here the source is a separate grid, so overlap cannot affect the result and it can serve
        // as the reference for the copy of g onto itself.
        expected.ApplyGridRegion(DS_OP_SET, &copy, 1, 0, 3, 2, 1 + s[0], 0 + s[1]);
        g.ApplyGridRegion(DS_OP_SET, &g, 1, 0, 3, 2, 1 + s[0], 0 + s[1]);
        EXPECT_TRUE(Same(g, expected)) << s[0] << "," << s[1];
    }
    CDS_Grid source, dest;
    source.SetSize(4, 1);
    Fill(source, 0);
    dest.SetSize(3, 1);
    // Source column 2, holding 20, lands in column 0 and column 3 lands in column 1. Nothing
    // reaches column 2, which keeps its 0.
    dest.ApplyGridRegion(DS_OP_SET, &source, 0, 0, 3, 0, -2, 0);   // drops columns 0 and 1
    EXPECT_EQ(dest.Cell(0, 0)->real, 20);
    EXPECT_EQ(dest.Cell(1, 0)->real, 30);
    EXPECT_EQ(dest.Cell(2, 0)->real, 0);
}

TEST_F(DsGrids, Queries)
{
    const int g = int(Num("ds_grid_create", {4, 1}));
    Call("ds_grid_set", {g, 0, 0, 1});
    Call("ds_grid_set", {g, 1, 0, 2});
    Call("ds_grid_set", {g, 2, 0, "x"});
    Call("ds_grid_set", {g, 3, 0, 3});
    // The string "x" is left out of both the sum and the count: (1 + 2 + 3) / 3 = 2. Counting it
    // as a zero would give 1.5.
    EXPECT_EQ(Num("ds_grid_get_mean", {g, 0, 0, 3, 0}), 2);
    // A string that reads as a number does take part: 1 + 2 + 3 = 6.
    Call("ds_grid_set", {g, 2, 0, "3"});
    EXPECT_EQ(Num("ds_grid_get_sum", {g, 0, 0, 2, 0}), 6);
    Call("ds_grid_set", {g, 1, 0, "a"});
    Call("ds_grid_set", {g, 2, 0, 5});
    // The capture has to begin before the call, since the warning about mixed kinds is printed
    // while the maximum of 1, "a" and 5 is being found. The string wins over the larger number.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Text("ds_grid_get_max", {g, 0, 0, 2, 0}), "a");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ds_grid_get_max called on grid with mix"), std::string::npos);

    // The value 7 sits at 3,0 and at 1,2. The answers 1 and 2 show that the search takes columns
    // in order; going row by row it would have met 3,0 first.
    const int h = int(Num("ds_grid_create", {4, 3}));
    Call("ds_grid_set", {h, 3, 0, 7});
    Call("ds_grid_set", {h, 1, 2, 7});
    EXPECT_EQ(Num("ds_grid_value_x", {h, 0, 0, 3, 2, 7}), 1);
    EXPECT_EQ(Num("ds_grid_value_y", {h, 0, 0, 3, 2, 7}), 2);
    EXPECT_EQ(Num("ds_grid_value_exists", {h, 0, 0, 0, 0, 7}), 0);
    EXPECT_EQ(Num("ds_grid_value_disk_x", {h, 1, 2, 0, 7}), 1);
}

TEST_F(DsGrids, ResizeSortAndSizes)
{
    const int g = int(Num("ds_grid_create", {3, 3}));
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            Call("ds_grid_set", {g, x, y, 1 + x + 3 * y});
    // Cells keep their coordinates, so 1,2 still holds 1 + 1 + 3 * 2 = 8, and the added row is
    // filled with 0.
    Call("ds_grid_resize", {g, 2, 4});
    EXPECT_EQ(Num("ds_grid_get", {g, 1, 2}), 8);
    EXPECT_EQ(Num("ds_grid_get", {g, 1, 3}), 0);
    // Descending on column 0, which holds 1, 4, 7, 0. Whole rows move together, so the 8 travels
    // with the 7.
    Call("ds_grid_sort", {g, 0, 0});
    EXPECT_EQ(Num("ds_grid_get", {g, 0, 0}), 7);
    EXPECT_EQ(Num("ds_grid_get", {g, 1, 0}), 8);
    Call("ds_grid_sort", {g, 2, 1});   // a column outside: nothing
    EXPECT_EQ(Num("ds_grid_get", {g, 0, 0}), 7);
    // A negative size is refused and the grid keeps its width of 2.
    Call("ds_grid_resize", {g, -1, 2});
    EXPECT_EQ(Num("ds_grid_width", {g}), 2);
    EXPECT_EQ(Num("ds_grid_create", {-1, 3}), -1);
    // 70000 * 70000 is 4.9 billion cells, more than a 32-bit count can hold, so creation answers
    // -1.
    EXPECT_EQ(Num("ds_grid_create", {70000, 70000}), -1);
    EXPECT_EQ(Num("ds_grid_width", {-1}), 0);
    EXPECT_EQ(Missing(), 1);
}

TEST_F(DsGrids, SortStaysInRangeWithNaN)
{
    std::mt19937 rng(3);
    CDS_Grid g;
    g.SetSize(1, 500);
    for (int y = 0; y < 500; ++y)
        g.Set(0, y, Val(rng() % 3 == 0 ? NAN : double(rng() % 5)).v);
    // NaN fits no consistent order, and a sort that relies on one could step outside its range. No
    // particular arrangement is therefore expected, just that both directions finish with the
    // grid's height intact.
    g.Sort(0, 1);
    g.Sort(0, -1);
    EXPECT_EQ(g.height, 500);
}

TEST_F(DsGrids, CheckedCellAccess)
{
    const int g = int(Num("ds_grid_create", {5, 3}));
    // Valid columns are 0 to 4. A read outside prints the message and gives undefined; a write
    // outside prints its own message.
    EXPECT_EQ(Printed("ds_grid_get", {g, 5, 0}), "Grid 0, index out of bounds reading [5,0] - size is [5,3]\n");
    EXPECT_TRUE(Call("ds_grid_get", {g, 5, 0}).undefined());
    EXPECT_EQ(Printed("ds_grid_set", {g, 0, 3, 1}), "Grid 0, index out of bounds writing [0,3] - size is [5,3]\n");
    EXPECT_EQ(Printed("ds_grid_set", {g, -1, 0, 7}), "Grid 0, index out of bounds writing [-1,0] - size is [5,3]\n");
    Call("ds_grid_set", {g, 1, 1, 6});
    // The post form answers the value that was there before, the pre form the value just stored.
    EXPECT_EQ(Num("ds_grid_set_post", {g, 1, 1, 8}), 6);
    EXPECT_EQ(Num("ds_grid_set_pre", {g, 1, 1, 9}), 9);
    // The first destroy is silent; the second finds no grid and gives the one message counted
    // below.
    Call("ds_grid_destroy", {g});
    Call("ds_grid_destroy", {g});
    EXPECT_EQ(Missing(), 1);
}

TEST_F(DsGrids, ReleaseModeSwapsSetAndGet)
{
    const int g = int(Num("ds_grid_create", {2, 2}));
    // This switch outlasts the test, so it has to be turned on again at the end or later tests
    // would lose their messages.
    DsGrid_SetBoundsChecking(false);
    EXPECT_EQ(Printed("ds_grid_set", {g, 5, 0, 1}), "");
    // An id with no grid behind it is passed over silently in this mode too, not just a cell
    // outside.
    EXPECT_EQ(Printed("ds_grid_set", {g + 1, 0, 0, 1}), "");
    Call("ds_grid_set", {g, 1, 1, 4});
    EXPECT_EQ(Num("ds_grid_get", {g, 1, 1}), 4);
    EXPECT_TRUE(Call("ds_grid_get", {g, 9, 9}).undefined());
    Call("ds_grid_set", {g, 0, 0, "a"});
    EXPECT_EQ(Printed("ds_grid_get_max", {g, 0, 0, 1, 1}), "");   // no mixed-kinds warning
    EXPECT_EQ(Missing(), 0);
    DsGrid_SetBoundsChecking(true);
    EXPECT_NE(Printed("ds_grid_set", {g, 5, 0, 1}), "");
}

}  // namespace
