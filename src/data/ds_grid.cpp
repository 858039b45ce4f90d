// The grid's storage, its whole-grid operations and the set/add/multiply operations.
#include "data/ds_grid.h"

#include <cstring>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/maths/random.h"
#include "data/ds_value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

// Keeps a grid's cells in one flat block and carries out the operations that rewrite them: sizing,
// copying, region writes, shuffling and sorting. Operations that need a new block obtain it before
// giving up the old one, so a failed allocation leaves the grid as it was. The fields cells, width
// and height must change together, because indexing and the release loops are computed from them.
// ApplyCell and ApplyGridRegion combine values through Ds_ApplyOp, which chooses by the kinds of
// both sides.
bool g_DsRuntimeChecks = true;

namespace {

// Reals are read directly; other kinds go through GetValueReal, whose non-const parameter is the
// reason for the cast.
double NumberOf(const ScriptValue& v)
{
    if (v.kind == VALUE_REAL)
        return v.real;
    return GetValueReal(const_cast<ScriptValue*>(&v));
}

// A missing string or text becomes "", so the result can go straight to strlen.
const char* TextOf(const ScriptValue& v) { return v.str != nullptr && v.str->text != nullptr ? v.str->text : ""; }

}  // namespace

// Add joins two strings and sums two non-strings, but if just one side is a string the source
// replaces the target: adding 2 to "a" leaves 2. Multiply leaves the target alone when either side
// is a string. An unknown code changes nothing.
void Ds_ApplyOp(int32_t op, ScriptValue& target, const ScriptValue& source)
{
    switch (op) {
    case DS_OP_SET: Ds_CopyInto(target, source); return;
    case DS_OP_ADD: {
        const bool targetText = target.kind == VALUE_STRING;
        const bool sourceText = source.kind == VALUE_STRING;
        if (targetText && sourceText) {
            const char* a = TextOf(target);
            const char* b = TextOf(source);
            const size_t la = std::strlen(a), lb = std::strlen(b);
            // A joined text that cannot be had ends the run: the cell would keep only its part.
            char* joined = static_cast<char*>(MEMORY_ALLOC(la + lb + 1));
            if (joined == nullptr) {
                Function_EndRefusal();
                return;
            }
            std::memcpy(joined, a, la);
            // The extra byte brings the terminator along: "ab" and "c" need 2 + 1 + 1 = 4 bytes.
            std::memcpy(joined + la, b, lb + 1);
            SetValueString(&target, joined);
            MEMORY_FREE(joined);
        } else if (targetText || sourceText) {
            Ds_CopyInto(target, source);
        } else {
            // Computed before the release, because target is itself an operand and source may be
            // the same cell.
            const double sum = NumberOf(target) + NumberOf(source);
            ReleaseValue(target);
            SetReal(target, sum);
        }
        return;
    }
    case DS_OP_MULTIPLY: {
        if (target.kind == VALUE_STRING || source.kind == VALUE_STRING)
            return;
        const double product = NumberOf(target) * NumberOf(source);
        ReleaseValue(target);
        SetReal(target, product);
        return;
    }
    default: return;
    }
}

bool CDS_Grid::SizeIsValid(int64_t w, int64_t h)
{
    // Both sides are limited before they are multiplied, so the 64-bit product cannot overflow.
    // 50000 x 50000 passes the side limits but gives 2500000000 cells, above 2147483647, and is
    // refused.
    return w >= 0 && h >= 0 && w <= INT32_MAX && h <= INT32_MAX && w * h <= INT32_MAX;
}

void CDS_Grid::FreeCells()
{
    const int64_t n = int64_t(width) * height;
    for (int64_t i = 0; i < n; ++i)
        Ds_Release(cells[i]);
    MEMORY_FREE(cells);
    cells = nullptr;
    // With the size at 0, a later call, such as the one in the destructor, finds no cells to
    // release twice.
    width = height = 0;
}

bool CDS_Grid::SetSize(int32_t w, int32_t h)
{
    if (!SizeIsValid(w, h))
        return false;
    const int64_t n = int64_t(w) * h;
    ScriptValue* block = nullptr;
    // A grid with no cells, such as 0 x 5, is valid: block stays null and the call succeeds.
    if (n > 0 && (block = Ds_AllocCells(n)) == nullptr)
        return false;
    // Must come before the new fields are set, since it uses the old size and then resets all
    // three.
    FreeCells();
    cells = block;
    width = w;
    height = h;
    return true;
}

bool CDS_Grid::Resize(int32_t w, int32_t h)
{
    if (!SizeIsValid(w, h))
        return false;
    const int64_t n = int64_t(w) * h;
    ScriptValue* block = nullptr;
    if (n > 0 && (block = Ds_AllocCells(n)) == nullptr)
        return false;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            ScriptValue& old = *Cell(x, y);
            // The same cell has a different index in each block: going from width 4 to 3, cell (1,
            // 2) moves from 1 + 2 * 4 = 9 to 1 + 2 * 3 = 7. Cells outside the new size are
            // released here.
            if (x < w && y < h)
                Ds_MoveCell(block[int64_t(x) + int64_t(y) * w], old);
            else
                Ds_Release(old);
        }
    // Only the block is freed, not its cells through FreeCells, as each has already been moved or
    // released.
    MEMORY_FREE(cells);
    cells = block;
    width = w;
    height = h;
    return true;
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    if (source == nullptr || source == this)
        return;
    // The copy is built in a local grid, so if its size cannot be made this grid keeps its
    // contents.
    CDS_Grid copy;
    if (!copy.SetSize(source->width, source->height))
        return;
    const int64_t n = int64_t(source->width) * source->height;
    for (int64_t i = 0; i < n; ++i)
        Ds_CopyInto(copy.cells[i], source->cells[i]);
    FreeCells();
    cells = copy.cells;
    width = copy.width;
    height = copy.height;
    // The block now belongs to this grid; without the reset, the destructor of copy would free it
    // as well.
    copy.cells = nullptr;
    copy.width = copy.height = 0;
}

void CDS_Grid::Clear(const ScriptValue& value)
{
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
            Set(x, y, value);
}

void CDS_Grid::Set(int32_t x, int32_t y, const ScriptValue& value) { Ds_CopyInto(*Cell(x, y), value); }

void CDS_Grid::ApplyCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const ScriptValue& value)
{
    // gridIndex serves only the message. A write outside the grid is logged and dropped.
    if (!Inside(x, y)) {
        DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                             width, height);
        return;
    }
    Ds_ApplyOp(op, *Cell(x, y), value);
}

void CDS_Grid::ApplyGridRegion(int32_t op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t x, int32_t y)
{
    // The corners may come in either order and both are included. 64-bit arithmetic keeps the
    // offsets below from overflowing.
    int64_t sx0 = x1 < x2 ? x1 : x2, sx1 = x1 < x2 ? x2 : x1;
    int64_t sy0 = y1 < y2 ? y1 : y2, sy1 = y1 < y2 ? y2 : y1;
    if (sx0 < 0) sx0 = 0;
    if (sy0 < 0) sy0 = 0;
    if (sx1 > int64_t(source->width) - 1) sx1 = int64_t(source->width) - 1;
    if (sy1 > int64_t(source->height) - 1) sy1 = int64_t(source->height) - 1;
    int64_t dx = x, dy = y;
    // A negative target cuts off the part that would fall outside: with x = -2 and sx0 = 0,
    // copying starts at source column 2 and lands on column 0.
    if (x < 0) {
        sx0 -= x;
        dx = 0;
    }
    if (y < 0) {
        sy0 -= y;
        dy = 0;
    }
    // Trims the far side to this grid. With width 5, dx 3, sx0 0 and sx1 4, the last target would
    // be 7, so sx1 becomes 5 - 1 - 3 + 0 = 1 and columns 0 and 1 land on 3 and 4.
    if (sx1 + dx - sx0 > int64_t(width) - 1) sx1 = int64_t(width) - 1 - dx + sx0;
    if (sy1 + dy - sy0 > int64_t(height) - 1) sy1 = int64_t(height) - 1 - dy + sy0;
    if (sx0 > sx1 || sy0 > sy1)
        return;
    // Reading every cell before it is written when the source is this grid.
    const bool xUp = dx <= sx0;
    const bool yUp = dy <= sy0;
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        // Shifting columns 0 to 2 right by one within the same grid runs 2 to 3, 1 to 2, 0 to 1;
        // going upward would overwrite column 1 before it was read.
        const int64_t sx = xUp ? sx0 + i : sx1 - i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            const int64_t sy = yUp ? sy0 + j : sy1 - j;
            const int64_t tx = sx + dx - sx0, ty = sy + dy - sy0;
            if (sx < 0 || sx >= source->width || sy < 0 || sy >= source->height || tx < 0 || tx >= width ||
                ty < 0 || ty >= height)
                continue;
            Ds_ApplyOp(op, *Cell(int32_t(tx), int32_t(ty)), *source->Cell(int32_t(sx), int32_t(sy)));
        }
    }
}

void CDS_Grid::Shuffle()
{
    // An empty grid leaves here, before Random_Int is asked for a number out of nothing.
    if (width <= 0 || height <= 0)
        return;
    // Eight rounds per cell, so a 3 x 2 grid gets 48. A round that picks the same cell twice still
    // counts but swaps nothing.
    for (int64_t n = 8 * int64_t(width) * height; n > 0; --n) {
        const int32_t xa = Random_Int(width);
        const int32_t xb = Random_Int(width);
        const int32_t ya = Random_Int(height);
        const int32_t yb = Random_Int(height);
        if (xa != xb || ya != yb)
            Ds_SwapCells(*Cell(xa, ya), *Cell(xb, yb));
    }
}

namespace {

// A stable merge sort of row numbers that stays inside its arrays whatever the comparison
// answers (NaN and the precision make it inconsistent).
template <class Less>
void MergeSort(int32_t* order, int32_t* scratch, int32_t n, Less less)
{
    // Sorted runs double in length each pass: for n = 5 the passes use 1, 2 and 4. The 64-bit
    // counters let lo + 2 * width exceed the int32 range without overflow.
    for (int64_t width = 1; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            // The clamps handle a short tail: with n = 5, width 2 and lo 4, mid and hi are both 5,
            // so the last row number is copied as it is.
            const int64_t mid = lo + width < n ? lo + width : n;
            const int64_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            int64_t a = lo, b = mid, k = lo;
            // The right side is taken only when strictly less, so ties keep the left one first.
            // The loop limits, not the comparison, bound the indexes.
            while (a < mid && b < hi)
                scratch[k++] = less(order[b], order[a]) ? order[b++] : order[a++];
            while (a < mid)
                scratch[k++] = order[a++];
            while (b < hi)
                scratch[k++] = order[b++];
        }
        std::memcpy(order, scratch, sizeof(int32_t) * size_t(n));
    }
}

}  // namespace

void CDS_Grid::Sort(int32_t column, int32_t direction)
{
    if (column < 0 || column >= width || height < 2)
        return;
    // One block holds two arrays of height entries: the row order, then the scratch space for
    // MergeSort.
    int32_t* order = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * size_t(height) * 2));
    if (order == nullptr)
        Function_ReportRefusal();
    ScriptValue* sorted = order != nullptr ? Ds_AllocCells(int64_t(width) * height) : nullptr;
    if (sorted == nullptr) {
        MEMORY_FREE(order);
        return;
    }
    for (int32_t i = 0; i < height; ++i)
        order[i] = i;
    MergeSort(order, order + height, height, [&](int32_t a, int32_t b) {
        // A direction of -1 flips the sign of the comparison. Equal cells give 0 either way, so
        // their rows keep their order in both directions.
        return CompareValues(Cell(column, a), Cell(column, b), DsPrecision) * direction < 0;
    });
    // order[row] is the old row that belongs at row: {2, 0, 1} puts old row 2 first. Each old row
    // appears once, so each cell is moved exactly once.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x)
            Ds_MoveCell(sorted[int64_t(x) + int64_t(row) * width], *Cell(x, order[row]));
    MEMORY_FREE(cells);
    cells = sorted;
    MEMORY_FREE(order);
}

void CDS_Grid::Visit(DsValueVisitor visitor, void* context) const
{
    const int64_t n = int64_t(width) * height;
    // Walking the flat index gives y outer and x inner, because cell (x, y) lies at x + y * width.
    // The visitor receives pointers to the live cells.
    for (int64_t i = 0; i < n; ++i)
        visitor(context, &cells[i]);
}
