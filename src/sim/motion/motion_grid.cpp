// The grid table and the operations on a grid's cells: creating and destroying grids, setting
// cells one at a time, by rectangle or under an instance, drawing them and copying them into a
// ds_grid. The cell array comes from the memory manager so that a refused allocation refuses
// the grid rather than ending the program.
#include "sim/motion/motion_grid.h"

#include <algorithm>
#include <vector>

#include "core/memory/memory.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "render/draw/primitives.h"
#include "script/value.h"
#include "vm/debug/error_report.h"
#include "world/instances/instance.h"

namespace {

constexpr uint32_t kBlockedColour = 0x0000FF;   // red, in blue-green-red order
constexpr uint32_t kFreeColour = 0x008000;      // green

std::vector<CGrid*> s_grids;

void DeleteGrid(CGrid* grid)
{
    if (grid == nullptr)
        return;
    MEMORY_FREE(grid->cells);
    delete grid;
}

// The inclusive cell range of [lo, hi] along one axis (lo <= hi), clamped to 0..count-1;
// false when nothing of it lies in the grid.
bool CellRange(int64_t lo, int64_t hi, int32_t origin, int32_t size, int32_t count, int64_t* first, int64_t* last)
{
    // Division truncates toward zero: a span ending less than one cell before the grid still
    // reaches cell 0.
    *first = std::max<int64_t>((lo - origin) / size, 0);
    *last = std::min<int64_t>((hi - origin) / size, int64_t(count) - 1);
    return *first <= *last;
}

}  // namespace

bool CGrid::CellOf(int32_t x, int32_t y, int64_t* c, int64_t* r) const
{
    const int64_t dx = int64_t(x) - left, dy = int64_t(y) - top;
    if (dx < 0 || dy < 0 || dx >= int64_t(hcells) * cellWidth || dy >= int64_t(vcells) * cellHeight)
        return false;
    *c = dx / cellWidth;
    *r = dy / cellHeight;
    return true;
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    int64_t c0, c1, r0, r1;
    if (!CellRange(std::min(x1, x2), std::max(x1, x2), left, cellWidth, hcells, &c0, &c1) ||
        !CellRange(std::min(y1, y2), std::max(y1, y2), top, cellHeight, vcells, &r0, &r1))
        return;
    for (int64_t c = c0; c <= c1; ++c)
        for (int64_t r = r0; r <= r1; ++r)
            At(c, r) = value;
}

void CGrid::AddInstance(CInstance* instance, bool precise)
{
    if (instance->i_bboxdirty)
        instance->Compute_BoundingBox(true);
    const BoundingBox box = instance->i_bbox;
    int64_t c0, c1, r0, r1;
    if (!CellRange(box.left, box.right, left, cellWidth, hcells, &c0, &c1) ||
        !CellRange(box.top, box.bottom, top, cellHeight, vcells, &r0, &r1))
        return;
    for (int64_t c = c0; c <= c1; ++c) {
        for (int64_t r = r0; r <= r1; ++r) {
            int32_t& cell = At(c, r);
            if (!precise) {
                cell = -1;
                continue;
            }
            if (cell < 0)
                continue;
            const int64_t x = left + c * cellWidth, y = top + r * cellHeight;
            if (instance->Collision_Rectangle(float(x), float(y), float(x + cellWidth - 1), float(y + cellHeight - 1),
                                              true))
                cell = -1;
        }
    }
}

// ---- the table ----

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight)
{
    if (hcells < 1 || vcells < 1 || cellWidth < 1 || cellHeight < 1)
        return -1;
    const int64_t count = int64_t(hcells) * vcells;
    if (count > kMotionGridMaxCells)
        return -1;
    auto* cells = static_cast<int32_t*>(MEMORY_ALLOC(size_t(count) * sizeof(int32_t)));
    if (cells == nullptr)
        return -1;
    CGrid* grid = new CGrid;
    grid->left = left;
    grid->top = top;
    grid->cellWidth = cellWidth;
    grid->cellHeight = cellHeight;
    grid->hcells = hcells;
    grid->vcells = vcells;
    grid->cells = cells;
    grid->cellCount = int32_t(count);
    for (size_t i = 0; i < s_grids.size(); ++i) {
        if (s_grids[i] == nullptr) {
            s_grids[i] = grid;
            return int32_t(i);
        }
    }
    s_grids.push_back(grid);
    return int32_t(s_grids.size() - 1);
}

CGrid* MotionGrid_Get(int32_t id)
{
    return id >= 0 && size_t(id) < s_grids.size() ? s_grids[size_t(id)] : nullptr;
}

void MotionGrid_Destroy(int32_t id)
{
    if (CGrid* grid = MotionGrid_Get(id)) {
        DeleteGrid(grid);
        s_grids[size_t(id)] = nullptr;
    }
}

void MotionGrid_FreeAll()
{
    for (CGrid* grid : s_grids)
        DeleteGrid(grid);
    std::vector<CGrid*>().swap(s_grids);
    MotionGrid_FreeSearch();
}

// ---- cells ----

void MotionGrid_ClearAll(int32_t id)
{
    if (CGrid* grid = MotionGrid_Get(id))
        std::fill(grid->cells, grid->cells + grid->cellCount, 0);
}

namespace {

void SetCell(int32_t id, int32_t column, int32_t row, int32_t value)
{
    CGrid* grid = MotionGrid_Get(id);
    if (grid && column >= 0 && column < grid->hcells && row >= 0 && row < grid->vcells)
        grid->At(column, row) = value;
}

}  // namespace

void MotionGrid_ClearCell(int32_t id, int32_t column, int32_t row) { SetCell(id, column, row, 0); }
void MotionGrid_AddCell(int32_t id, int32_t column, int32_t row) { SetCell(id, column, row, -1); }

int32_t MotionGrid_GetCell(int32_t id, int32_t column, int32_t row)
{
    CGrid* grid = MotionGrid_Get(id);
    if (grid && column >= 0 && column < grid->hcells && row >= 0 && row < grid->vcells)
        return grid->At(column, row);
    return -1;
}

void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* grid = MotionGrid_Get(id))
        grid->SetRectangle(x1, y1, x2, y2, 0);
}

void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* grid = MotionGrid_Get(id))
        grid->SetRectangle(x1, y1, x2, y2, -1);
}

void MotionGrid_AddInstance(int32_t id, CInstance* instance, bool precise)
{
    if (CGrid* grid = MotionGrid_Get(id); grid && instance)
        grid->AddInstance(instance, precise);
}

bool MotionGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool diagonal)
{
    CGrid* grid = MotionGrid_Get(id);
    return grid != nullptr && MotionGrid_ComputePath(*grid, path, xstart, ystart, xgoal, ygoal, diagonal);
}

// ---- drawing and copying ----

void MotionGrid_Draw(int32_t id)
{
    CGrid* grid = MotionGrid_Get(id);
    if (grid == nullptr)
        return;
    for (int64_t c = 0; c < grid->hcells; ++c) {
        const int64_t x = grid->left + c * grid->cellWidth;
        for (int64_t r = 0; r < grid->vcells; ++r) {
            const int64_t y = grid->top + r * grid->cellHeight;
            const uint32_t colour = grid->At(c, r) < 0 ? kBlockedColour : kFreeColour;
            GR_Draw_RectangleColour(float(x), float(y), float(x + grid->cellWidth), float(y + grid->cellHeight), colour,
                                    colour, colour, colour, false);
        }
    }
}

namespace {

// The copy under the data-structure lock; the message to report, or null when copied.
const char* CopyIntoDsGrid(const CGrid* grid, int32_t dsGrid)
{
    DsMutexHold hold;
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    CDS_Grid* target = dsGrid >= 0 && dsGrid < count ? table[dsGrid] : nullptr;
    if (grid == nullptr || target == nullptr)
        return "Invalid source or destination grid";
    if (target->width != grid->hcells || target->height != grid->vcells)
        return "Error, grid sizes do not match (mp_grid_to_ds_grid) ";
    ScriptValue value;
    for (int32_t c = 0; c < grid->hcells; ++c) {
        for (int32_t r = 0; r < grid->vcells; ++r) {
            SetReal(value, double(grid->cells[int64_t(c) * grid->vcells + r]));
            target->Set(c, r, value);
        }
    }
    return nullptr;
}

}  // namespace

void MotionGrid_ToDsGrid(int32_t id, int32_t dsGrid)
{
    if (const char* message = CopyIntoDsGrid(MotionGrid_Get(id), dsGrid))
        ReportScriptError(message, false);
}
