// The breadth-first route search of a motion-planning grid and its shared queue.
//
// The search keeps its marks in the cells themselves: a reached cell holds its distance from
// the start cell plus 1, and every positive cell is cleared again before the search returns,
// found or not. The queue (a power-of-two ring) and the route buffer are shared by all grids
// and kept between searches, so once they have grown a search allocates nothing here. Each
// cell is queued at most once, so the queue never holds more than the grid's cells.
// Searches are not reentrant (main thread only).
#include <algorithm>
#include <vector>

#include "core/memory/memory.h"
#include "sim/motion/motion_grid.h"
#include "sim/path.h"

namespace {

constexpr uint32_t kFirstQueueCapacity = 4096;
constexpr float kRouteSpeed = 100.0f;

struct SearchQueue {
    int32_t* items = nullptr;   // memory-manager block of capacity entries
    uint32_t capacity = 0;      // 0 or a power of two
    uint32_t write = 0, read = 0;
    uint32_t count = 0;

    bool Push(int32_t index);
    int32_t Pop();
};

// Kept between searches. A search works on a local copy (the stores into the cells could
// otherwise alias its fields) and puts it back.
SearchQueue s_queue;
std::vector<PathPoint> s_route;

// The first insertion gives the queue its storage; it doubles whenever an insertion would
// leave no free slot, the queued cells moving oldest first to the start. False when the
// memory manager refuses the storage (the queue stays as it was).
bool SearchQueue::Push(int32_t index)
{
    SearchQueue& q = *this;
    if (q.capacity == 0 || ((q.write + 1) & (q.capacity - 1)) == q.read) {
        const uint32_t capacity = q.capacity == 0 ? kFirstQueueCapacity : q.capacity * 2;
        auto* items = static_cast<int32_t*>(MemoryManager::Alloc(size_t(capacity) * sizeof(int32_t), __FILE__,
                                                                 __LINE__, false));
        if (items == nullptr)
            return false;
        for (uint32_t i = 0; i < q.count; ++i)
            items[i] = q.items[(q.read + i) & (q.capacity - 1)];
        MEMORY_FREE(q.items);
        q.items = items;
        q.capacity = capacity;
        q.read = 0;
        q.write = q.count;
    }
    q.items[q.write] = index;
    q.write = (q.write + 1) & (q.capacity - 1);
    ++q.count;
    return true;
}

int32_t SearchQueue::Pop()
{
    SearchQueue& q = *this;
    const int32_t index = q.items[q.read];
    q.read = (q.read + 1) & (q.capacity - 1);
    --q.count;
    return index;
}

// Runs the search from the start cell until the goal cell is taken from the queue; false when
// the queue runs empty first (or cannot grow).
bool Search(SearchQueue& queue, CGrid& grid, int32_t start, int32_t goal, bool diagonal)
{
    // Cell indices fit int32 (a grid has at most kMotionGridMaxCells cells); 32-bit division
    // is the cheaper one.
    const int32_t v = grid.vcells;
    const int32_t lastColumn = grid.hcells - 1, lastRow = v - 1;
    int32_t* cells = grid.cells;
    // Marks cell i with the distance mark and queues it; false when the queue cannot grow.
    const auto reach = [&](int32_t i, int32_t mark) {
        cells[i] = mark;
        return queue.Push(i);
    };
    queue.write = queue.read = queue.count = 0;
    if (!reach(start, 1))
        return false;
    while (queue.count > 0) {
        const int32_t i = queue.Pop();
        if (i == goal)
            return true;
        const int32_t c = i / v, r = i % v;
        // Which neighbours are free is decided before any of them is marked.
        const bool left = c > 0 && cells[i - v] == 0;
        const bool right = c < lastColumn && cells[i + v] == 0;
        const bool up = r > 0 && cells[i - 1] == 0;
        const bool down = r < lastRow && cells[i + 1] == 0;
        bool leftDown = false, leftUp = false, rightDown = false, rightUp = false;
        if (diagonal) {
            leftDown = left && down && cells[i - v + 1] == 0;
            leftUp = left && up && cells[i - v - 1] == 0;
            rightDown = right && down && cells[i + v + 1] == 0;
            rightUp = right && up && cells[i + v - 1] == 0;
        }
        const int32_t m = cells[i] + 1;
        const struct {
            bool free;
            int32_t index;
        } order[] = {
            {left, i - v}, {right, i + v}, {up, i - 1}, {down, i + 1},
            {leftDown, i - v + 1}, {leftUp, i - v - 1}, {rightDown, i + v + 1}, {rightUp, i + v - 1},
        };
        for (const auto& n : order)
            if (n.free && !reach(n.index, m))
                return false;
    }
    return false;
}

// The neighbour of cell i holding the mark, in the walk-back order (left, right, up, down,
// then left-down, right-down, left-up, right-up when diagonals are allowed); -1 for none.
int32_t Predecessor(const CGrid& grid, int32_t i, int32_t mark, bool diagonal)
{
    const int32_t v = grid.vcells;
    const int32_t c = i / v, r = i % v;
    const bool hasLeft = c > 0, hasRight = c < grid.hcells - 1, hasUp = r > 0, hasDown = r < v - 1;
    const struct {
        bool exists;
        int32_t index;
    } order[] = {
        {hasLeft, i - v}, {hasRight, i + v}, {hasUp, i - 1}, {hasDown, i + 1},
        {diagonal && hasLeft && hasDown, i - v + 1}, {diagonal && hasRight && hasDown, i + v + 1},
        {diagonal && hasLeft && hasUp, i - v - 1}, {diagonal && hasRight && hasUp, i + v - 1},
    };
    for (const auto& n : order)
        if (n.exists && grid.cells[n.index] == mark)
            return n.index;
    return -1;
}

// The route start point, centres of the cells between, goal point, walked back from the goal
// cell and written from the end of the buffer forward; false when the walk loses its way.
bool BuildRoute(const CGrid& grid, int32_t start, int32_t goal, int32_t xstart, int32_t ystart, int32_t xgoal,
                int32_t ygoal, bool diagonal)
{
    const int32_t goalMark = grid.cells[goal];
    const size_t n = size_t(std::max(goalMark, 2));
    if (s_route.size() < n)
        s_route.resize(n);
    s_route[n - 1] = {float(xgoal), float(ygoal), kRouteSpeed};
    size_t next = n - 1;
    for (int32_t i = goal; i != start;) {
        i = Predecessor(grid, i, grid.cells[i] - 1, diagonal);
        if (i < 0 || next == 0)
            return false;
        if (i == start)
            break;
        const int64_t c = i / grid.vcells, r = i % grid.vcells;
        const int64_t x = grid.left + c * grid.cellWidth + grid.cellWidth / 2;
        const int64_t y = grid.top + r * grid.cellHeight + grid.cellHeight / 2;
        s_route[--next] = {float(x), float(y), kRouteSpeed};
    }
    if (next != 1)
        return false;
    s_route[0] = {float(xstart), float(ystart), kRouteSpeed};
    return true;
}

// Local copies: the stores into the cells could otherwise alias the grid's own fields.
void ClearMarks(CGrid& grid)
{
    int32_t* cells = grid.cells;
    const int32_t count = grid.cellCount;
    for (int32_t i = 0; i < count; ++i)
        cells[i] = cells[i] > 0 ? 0 : cells[i];
}

}  // namespace

bool MotionGrid_ComputePath(CGrid& grid, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                            bool diagonal)
{
    int64_t cs, rs, cg, rg;
    if (path == nullptr || !grid.CellOf(xstart, ystart, &cs, &rs) || grid.At(cs, rs) < 0 ||
        !grid.CellOf(xgoal, ygoal, &cg, &rg) || grid.At(cg, rg) < 0)
        return false;
    const int32_t start = int32_t(cs * grid.vcells + rs), goal = int32_t(cg * grid.vcells + rg);
    SearchQueue queue = s_queue;
    const bool searched = Search(queue, grid, start, goal, diagonal);
    s_queue = queue;
    const bool found = searched &&
                 BuildRoute(grid, start, goal, xstart, ystart, xgoal, ygoal, diagonal);
    if (found) {
        const size_t n = size_t(std::max(grid.cells[goal], 2));
        path->AssignOpenLine(s_route.data(), int32_t(n));
    }
    ClearMarks(grid);
    return found;
}

void MotionGrid_FreeSearch()
{
    MEMORY_FREE(s_queue.items);
    s_queue = SearchQueue{};
    std::vector<PathPoint>().swap(s_route);
}

int32_t MotionGrid_QueueCapacity() { return int32_t(s_queue.capacity); }
