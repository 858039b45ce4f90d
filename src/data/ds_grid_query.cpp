// The grid's rectangle and disk walks: set/add/multiply over them, and the sum, mean,
// extremes and search queries.
#include <algorithm>
#include <cmath>

#include "core/system/console.h"
#include "data/ds_grid.h"
#include "data/ds_value.h"
#include "vm/calls/arg_getters.h"

namespace {

// Calls f(x, y) for every cell of the clamped rectangle, x outer and y inner; f returns
// false to stop.
template <class F>
void ForRect(const CDS_Grid& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f)
{
    // The corners may come in either order and may lie off the grid. With a width of 10, x1 = 12
    // and x2 = 3 give columns 3 to 9. A rectangle wholly outside, such as x from -5 to -2, gives
    // xa = 0 and xb = -2, so the loops run zero times.
    const int64_t xa = std::max<int64_t>(0, std::min(x1, x2));
    const int64_t xb = std::min<int64_t>(std::max(x1, x2), int64_t(g.width) - 1);
    const int64_t ya = std::max<int64_t>(0, std::min(y1, y2));
    const int64_t yb = std::min<int64_t>(std::max(y1, y2), int64_t(g.height) - 1);
    for (int64_t x = xa; x <= xb; ++x)
        for (int64_t y = ya; y <= yb; ++y)
            if (!f(int32_t(x), int32_t(y)))
                return;
}

// The same over the disk (its boundary included). A non-finite centre or a NaN radius
// visits nothing.
template <class F>
void ForDisk(const CDS_Grid& g, double cx, double cy, double r, F f)
{
    // An infinite radius passes this test: the bounds below become infinite and are clamped, so
    // such a disk covers the whole grid.
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::isnan(r) || g.width <= 0 || g.height <= 0)
        return;
    double xa = std::floor(cx - r), xb = std::ceil(cx + r);
    double ya = std::floor(cy - r), yb = std::ceil(cy + r);
    if (xa < 0) xa = 0;
    if (ya < 0) ya = 0;
    if (xb > g.width - 1) xb = g.width - 1;
    if (yb > g.height - 1) yb = g.height - 1;
    // Once clamped, a box beside the grid has its bounds crossed: centre -10 with radius 2 gives
    // xa = 0 and xb = -8. Returning here also keeps the casts below within range, since a far-off
    // centre can leave xa much larger than an int64_t holds.
    if (!(xa <= xb) || !(ya <= yb))
        return;
    const double rr = r * r;
    for (int64_t i = int64_t(xa); i <= int64_t(xb); ++i)
        for (int64_t j = int64_t(ya); j <= int64_t(yb); ++j) {
            const double dy = double(j) - cy, dx = double(i) - cx;
            // Squared distances are compared, so no root is needed, and a cell counts as the point
            // (i, j). A disk at (2, 2) with radius 1 visits five cells: the diagonal neighbours
            // have a squared distance of 2 and stay out.
            if (rr >= dy * dy + dx * dx && !f(int32_t(i), int32_t(j)))
                return;
        }
}

// Minimum or maximum over the visited cells, with the mixed-kinds warning.
template <class Walk>
void Extreme(CDS_Grid& g, ScriptValue* out, bool maximum, const char* name, Walk walk)
{
    // A pointer to the winning cell is kept during the walk, and only the final winner is copied
    // out.
    ScriptValue* best = nullptr;
    bool mixed = false;
    walk([&](int32_t x, int32_t y) {
        ScriptValue* cell = g.Cell(x, y);
        if (best == nullptr) {
            best = cell;
            return true;
        }
        // Comparing with the running best is enough to notice any mix: until the first cell of the
        // other sort turns up, best is of the same sort as all the cells before it.
        if (g_DsRuntimeChecks && ((best->kind == VALUE_STRING) != (cell->kind == VALUE_STRING)))
            mixed = true;
        // A result of 0 keeps the earlier cell, so among equal extremes the first in walk order
        // wins.
        const int c = CompareValues(best, cell, DsPrecision);
        if (maximum ? c < 0 : c > 0)
            best = cell;
        return true;
    });
    // When no cell was visited, out keeps what it held, unlike the sums and means, which write 0.
    if (best == nullptr)
        return;
    if (mixed)
        DebugConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
    Ds_CopyOutAsStored(out, *best);
}

// Releases what the result slot holds before a real is written over it, so out must already be a
// valid value.
void SetOut(ScriptValue* out, double d)
{
    ReleaseValue(*out);
    SetReal(*out, d);
}

}  // namespace

// Applies the operation cell by cell in place, with Ds_ApplyOp deciding what op means. A region
// that misses the grid changes nothing.
void CDS_Grid::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& value)
{
    ForRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        Ds_ApplyOp(op, *Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::ApplyDisk(int32_t op, double x, double y, double r, const ScriptValue& value)
{
    ForDisk(*this, x, y, r, [&](int32_t i, int32_t j) {
        Ds_ApplyOp(op, *Cell(i, j), value);
        return true;
    });
}

// Every cell goes through GetArgReal here, whatever its kind, while GetMean and the disk sums take
// only the cells whose kind is VALUE_REAL.
void CDS_Grid::GetSum(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    double sum = 0;
    ForRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        sum += GetArgReal(Cell(x, y), 0);
        return true;
    });
    SetOut(out, sum);
}

void CDS_Grid::GetMean(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    double sum = 0;
    // Counts only the real cells, so others do not weigh on the divisor: cells 4, "a" and 8 give
    // 12 / 2 = 6.
    int64_t n = 0;
    ForRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        const ScriptValue* c = Cell(x, y);
        if (c->kind == VALUE_REAL) {
            sum += c->real;
            ++n;
        }
        return true;
    });
    // The test avoids dividing by zero when the region is empty or holds no reals; the mean is
    // then 0.
    SetOut(out, n > 0 ? sum / double(n) : 0.0);
}

void CDS_Grid::GetMax(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The inner lambda takes its callback as auto because Extreme passes a lambda, whose type has
    // no name. The text is the function name shown in the warning.
    Extreme(*this, out, true, "ds_grid_get_max", [&](auto f) { ForRect(*this, x1, y1, x2, y2, f); });
}

void CDS_Grid::GetMin(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Extreme(*this, out, false, "ds_grid_get_min", [&](auto f) { ForRect(*this, x1, y1, x2, y2, f); });
}

void CDS_Grid::GetDiskMax(ScriptValue* out, double x, double y, double r)
{
    Extreme(*this, out, true, "ds_grid_get_disk_max", [&](auto f) { ForDisk(*this, x, y, r, f); });
}

void CDS_Grid::GetDiskMin(ScriptValue* out, double x, double y, double r)
{
    Extreme(*this, out, false, "ds_grid_get_disk_min", [&](auto f) { ForDisk(*this, x, y, r, f); });
}

void CDS_Grid::GetDiskSum(ScriptValue* out, double x, double y, double r)
{
    double sum = 0;
    ForDisk(*this, x, y, r, [&](int32_t i, int32_t j) {
        const ScriptValue* c = Cell(i, j);
        // Cells of other kinds are skipped and add nothing to the sum.
        if (c->kind == VALUE_REAL)
            sum += c->real;
        return true;
    });
    SetOut(out, sum);
}

void CDS_Grid::GetDiskMean(ScriptValue* out, double x, double y, double r)
{
    double sum = 0;
    int64_t n = 0;
    ForDisk(*this, x, y, r, [&](int32_t i, int32_t j) {
        const ScriptValue* c = Cell(i, j);
        if (c->kind == VALUE_REAL) {
            sum += c->real;
            ++n;
        }
        return true;
    });
    // As in the rectangle mean, the divisor is the number of real cells within the disk, and
    // without any the answer is 0.
    SetOut(out, n > 0 ? sum / double(n) : 0.0);
}

namespace {

// Finds the first cell equal to the value; out gets 1/0, or its x or y (-1 when none).
enum Answer { EXISTS, X, Y };

template <class Walk>
void Search(CDS_Grid& g, ScriptValue* out, const ScriptValue& value, Answer answer, Walk walk)
{
    // Visited coordinates are never negative, so -1 can stand for not found, and fx alone tells
    // whether there was a match.
    int32_t fx = -1, fy = -1;
    walk([&](int32_t x, int32_t y) {
        // Returning true goes on to the next cell and false ends the walk. As x is the outer loop,
        // the match with the lowest x wins, then the lowest y: of (2, 0) and (1, 5), the answer is
        // (1, 5).
        if (!Ds_Equal(g.Cell(x, y), &value))
            return true;
        fx = x;
        fy = y;
        return false;
    });
    switch (answer) {
    case EXISTS: SetOut(out, fx >= 0 ? 1.0 : 0.0); break;
    case X: SetOut(out, fx); break;
    case Y: SetOut(out, fy); break;
    }
}

}  // namespace

void CDS_Grid::ValueExists(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& v)
{
    Search(*this, out, v, EXISTS, [&](auto f) { ForRect(*this, x1, y1, x2, y2, f); });
}

// ValueX and ValueY each run the whole search again. They describe the same cell because both walk
// in the same order, provided the grid and the arguments do not change in between.
void CDS_Grid::ValueX(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& v)
{
    Search(*this, out, v, X, [&](auto f) { ForRect(*this, x1, y1, x2, y2, f); });
}

void CDS_Grid::ValueY(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& v)
{
    Search(*this, out, v, Y, [&](auto f) { ForRect(*this, x1, y1, x2, y2, f); });
}

// The disk forms differ only in the walk they pass; the match order and the -1 answer stay the
// same.
void CDS_Grid::ValueDiskExists(ScriptValue* out, double x, double y, double r, const ScriptValue& v)
{
    Search(*this, out, v, EXISTS, [&](auto f) { ForDisk(*this, x, y, r, f); });
}

void CDS_Grid::ValueDiskX(ScriptValue* out, double x, double y, double r, const ScriptValue& v)
{
    Search(*this, out, v, X, [&](auto f) { ForDisk(*this, x, y, r, f); });
}

void CDS_Grid::ValueDiskY(ScriptValue* out, double x, double y, double r, const ScriptValue& v)
{
    Search(*this, out, v, Y, [&](auto f) { ForDisk(*this, x, y, r, f); });
}
