// The grid: width x height cells, cell (x, y) at x + y * width. Whole-grid operations, the
// set/add/multiply operations over a rectangle, a disk or another grid's rectangle, and the
// queries (sum, mean, extremes, search) over rectangles and disks. Rectangles are clamped to
// the grid; disks include their boundary.
#pragma once

#include <cstdint>

#include "data/ds_sequences.h"
#include "script/value.h"

// Operation codes of Ds_ApplyOp.
enum DsGridOp : int32_t { DS_OP_SET = 1, DS_OP_ADD = 2, DS_OP_MULTIPLY = 3 };
void Ds_ApplyOp(int32_t op, ScriptValue& target, const ScriptValue& source);

// Whether min/max print the mixed-kinds warnings (the runtime checks of release mode).
extern bool g_DsRuntimeChecks;

class CDS_Grid
{
public:
    CDS_Grid() = default;
    ~CDS_Grid() { FreeCells(); }
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // A size the grid can hold: not negative, and width x height cells countable in int32.
    static bool SizeIsValid(int64_t width, int64_t height);
    // Every cell becomes the real 0 (old contents dropped). False, grid unchanged, for a size
    // that cannot be made.
    bool SetSize(int32_t width, int32_t height);
    // Keeps the cells inside both sizes. False, grid unchanged, when it cannot be made.
    bool Resize(int32_t width, int32_t height);
    void Assign(const CDS_Grid* source);
    void Clear(const ScriptValue& value);
    void FreeCells();

    ScriptValue* Cell(int32_t x, int32_t y) { return &cells[int64_t(x) + int64_t(y) * width]; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
    // No bounds check: the caller keeps x and y inside.
    void Set(int32_t x, int32_t y, const ScriptValue& value);

    void ApplyCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const ScriptValue& value);
    void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& value);
    void ApplyDisk(int32_t op, double x, double y, double r, const ScriptValue& value);
    void ApplyGridRegion(int32_t op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t x, int32_t y);

    void GetSum(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMean(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMax(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMin(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetDiskSum(ScriptValue* out, double x, double y, double r);
    void GetDiskMean(ScriptValue* out, double x, double y, double r);
    void GetDiskMax(ScriptValue* out, double x, double y, double r);
    void GetDiskMin(ScriptValue* out, double x, double y, double r);
    void ValueExists(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& value);
    void ValueX(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& value);
    void ValueY(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& value);
    void ValueDiskExists(ScriptValue* out, double x, double y, double r, const ScriptValue& value);
    void ValueDiskX(ScriptValue* out, double x, double y, double r, const ScriptValue& value);
    void ValueDiskY(ScriptValue* out, double x, double y, double r, const ScriptValue& value);

    void Shuffle();
    // Reorders whole rows by the cells of a column; direction +1 ascending, -1 descending.
    void Sort(int32_t column, int32_t direction);

    char* Write() const;
    int Read(const char* text, bool legacy);
    // Every cell, y outer and x inner.
    void Visit(DsValueVisitor visitor, void* context) const;

    ScriptValue* cells = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};
