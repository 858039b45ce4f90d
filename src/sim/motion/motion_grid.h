// Motion-planning grids: a rectangle of the room cut into equal cells, each free (0) or
// blocked (any negative value), kept in a table by grid id. Scripts block cells by index,
// rectangle or instance shape and ask for breadth-first routes through the free ones
// (motion_grid_search.cpp).
//
// Between calls a grid holds only 0 and -1: a search writes distances (positive values) into
// the cells it reaches and clears every positive cell before it returns. Every position
// computation runs in 64 bits, so no int32 argument can overflow or reach outside the cells.
// The table owns its grids; a new grid takes the lowest empty slot, else a new slot.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// The most cells a grid may have (64 MiB of cells); larger grids are refused.
constexpr int64_t kMotionGridMaxCells = 16777216;

struct CGrid {
    int32_t left = 0, top = 0;                  // room position of the top-left corner
    int32_t cellWidth = 1, cellHeight = 1;      // at least 1
    int32_t hcells = 0, vcells = 0;             // columns and rows, at least 1 each
    int32_t* cells = nullptr;                   // owned; column c, row r at c * vcells + r
    int32_t cellCount = 0;

    int32_t& At(int64_t c, int64_t r) { return cells[c * vcells + r]; }
    // The cell holding room point (x, y); false when the point lies outside the grid.
    bool CellOf(int32_t x, int32_t y, int64_t* c, int64_t* r) const;
    // Sets every cell of the rectangle (corners in either order, truncating divisions,
    // clamped to the grid) to value.
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Blocks the cells under the instance's bounding box; with precise only those whose
    // rectangle the instance's collision mask meets.
    void AddInstance(CInstance* instance, bool precise);
};

// A grid of that size with every cell free; -1 (and nothing allocated) for cell counts or
// sizes below 1, more than kMotionGridMaxCells cells, or cells the memory manager refuses.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight);
void MotionGrid_Destroy(int32_t id);
// The grid of the id; null outside the table or for an empty slot.
CGrid* MotionGrid_Get(int32_t id);
// Deletes every grid and the table, and releases the search's storage (end of a run).
void MotionGrid_FreeAll();

void MotionGrid_ClearAll(int32_t id);
void MotionGrid_ClearCell(int32_t id, int32_t column, int32_t row);
void MotionGrid_AddCell(int32_t id, int32_t column, int32_t row);
// The cell's value; -1 for a missing grid or a cell outside it.
int32_t MotionGrid_GetCell(int32_t id, int32_t column, int32_t row);
void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
// A breadth-first route from start to goal written into the path; false for a missing grid
// or path, a start or goal outside the grid or blocked (path untouched), or no route.
bool MotionGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool diagonal);
// Every cell as a filled rectangle: blocked ones red (0x0000FF), free ones green (0x008000).
void MotionGrid_Draw(int32_t id);
// Copies every cell (0 or -1, as reals) into the ds_grid of the same size; reports "Invalid
// source or destination grid" or the size message as script errors otherwise.
void MotionGrid_ToDsGrid(int32_t id, int32_t dsGrid);

// The search itself (motion_grid_search.cpp), for a grid that exists.
bool MotionGrid_ComputePath(CGrid& grid, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                            bool diagonal);
// Releases the search queue and the route buffer.
void MotionGrid_FreeSearch();
// Entries the search queue can hold now (0 before the first search); for tests.
int32_t MotionGrid_QueueCapacity();
