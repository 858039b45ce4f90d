// The grid built-ins, with the checked and release variants of ds_grid_set and ds_grid_get.
#include "core/system/console.h"
#include "data/ds_builtin_support.h"
#include "data/ds_grid.h"
#include "vm/calls/builtin_table.h"

namespace {

// Has already reported a missing grid when it returns null, so callers need only stop.
CDS_Grid* GridArg(ScriptValue* args) { return Ds_Arg(g_DsGrids, args, 0); }

DS_BUILTIN(F_Create) { Ds_ResultReal(result, DsGrid_Create(GetArgInt32(args, 0), GetArgInt32(args, 1))); }

// Looks the grid up directly because the id is needed again to free the slot. The slot is given up
// before the delete, so the table is not left naming a deleted grid.
DS_BUILTIN(F_Destroy)
{
    const int32_t id = GetArgInt32(args, 0);
    CDS_Grid* g = g_DsGrids.Get(id);
    if (g == nullptr)
        return Ds_ReportMissing();
    g_DsGrids.Free(id);
    delete g;
}

DS_BUILTIN(F_Copy)
{
    CDS_Grid* to = GridArg(args);
    // The source is looked up only when the target exists, so one call gives at most one message.
    // The same id in both arguments makes to and from the same grid, which Assign has to cope
    // with.
    CDS_Grid* from = to ? Ds_Arg(g_DsGrids, args, 1) : nullptr;
    if (from != nullptr)
        to->Assign(from);
}

DS_BUILTIN(F_Resize)
{
    if (CDS_Grid* g = GridArg(args))
        g->Resize(GetArgInt32(args, 1), GetArgInt32(args, 2));
}

DS_BUILTIN(F_Width)
{
    // Set first, so a missing grid gives 0 after the message.
    Ds_ResultReal(result, 0);
    if (CDS_Grid* g = GridArg(args))
        Ds_ResultReal(result, g->width);
}

DS_BUILTIN(F_Height)
{
    Ds_ResultReal(result, 0);
    if (CDS_Grid* g = GridArg(args))
        Ds_ResultReal(result, g->height);
}

DS_BUILTIN(F_Clear)
{
    if (CDS_Grid* g = GridArg(args))
        g->Clear(args[1]);
}

// The checked cell access: the grid and a cell inside it, or null after the message or the
// console line.
CDS_Grid* CheckedCell(ScriptValue* args, int32_t* x, int32_t* y, bool writing)
{
    // Both coordinates are stored before any check, so the callers' uninitialised x and y are set
    // even when null is returned. A missing grid gets the message; a cell outside gets the console
    // line with the grid's size. Neither case touches the result.
    const int32_t id = GetArgInt32(args, 0);
    *x = GetArgInt32(args, 1);
    *y = GetArgInt32(args, 2);
    CDS_Grid* g = g_DsGrids.Get(id);
    if (g == nullptr) {
        Ds_ReportMissing();
        return nullptr;
    }
    if (!g->Inside(*x, *y)) {
        DebugConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", id,
                             writing ? "writing" : "reading", *x, *y, g->width, g->height);
        return nullptr;
    }
    return g;
}

DS_BUILTIN(F_Set)
{
    int32_t x, y;
    if (CDS_Grid* g = CheckedCell(args, &x, &y, true))
        g->Set(x, y, args[3]);
}

// Returns the value just written, taken from the argument and not read back from the cell: with 5
// in the cell and 8 given, the result is 8. A refused call leaves the result alone.
DS_BUILTIN(F_SetPre)
{
    int32_t x, y;
    if (CDS_Grid* g = CheckedCell(args, &x, &y, true)) {
        g->Set(x, y, args[3]);
        Ds_CopyOutAsStored(result, args[3]);
    }
}

DS_BUILTIN(F_SetPost)
{
    int32_t x, y;
    if (CDS_Grid* g = CheckedCell(args, &x, &y, true)) {
        // The old value must be copied out before Set replaces it: with 5 in the cell and 8 given,
        // the result is 5.
        Ds_CopyOutAsStored(result, *g->Cell(x, y));
        g->Set(x, y, args[3]);
    }
}

// Has three outcomes: the cell's value, undefined for a cell outside an existing grid, and an
// untouched result for a missing grid. CheckedCell returns null for the last two alike, so the
// grid is looked up again to tell them apart.
DS_BUILTIN(F_Get)
{
    int32_t x, y;
    if (CDS_Grid* g = CheckedCell(args, &x, &y, false))
        Ds_CopyOutAsStored(result, *g->Cell(x, y));
    else if (g_DsGrids.Get(GetArgInt32(args, 0)) != nullptr)
        Ds_ResultUndefined(result);
}

// The release variants: no message, and a call outside every grid does nothing.
DS_BUILTIN(F_SetRelease)
{
    // Uses the table directly because GridArg would give the message for a missing grid.
    CDS_Grid* g = g_DsGrids.Get(GetArgInt32(args, 0));
    const int32_t x = GetArgInt32(args, 1), y = GetArgInt32(args, 2);
    if (g != nullptr && g->Inside(x, y))
        g->Set(x, y, args[3]);
}

// A missing grid and a cell outside both give undefined here, whereas F_Get leaves the result
// alone when the grid is missing.
DS_BUILTIN(F_GetRelease)
{
    CDS_Grid* g = g_DsGrids.Get(GetArgInt32(args, 0));
    const int32_t x = GetArgInt32(args, 1), y = GetArgInt32(args, 2);
    if (g != nullptr && g->Inside(x, y))
        Ds_CopyOutAsStored(result, *g->Cell(x, y));
    else
        Ds_ResultUndefined(result);
}

// Shared by add and multiply. The coordinates are not checked here but go to ApplyCell as given,
// together with the grid's id.
void Cell(ScriptValue* args, int32_t op)
{
    if (CDS_Grid* g = GridArg(args))
        g->ApplyCell(GetArgInt32(args, 0), op, GetArgInt32(args, 1), GetArgInt32(args, 2), args[3]);
}
DS_BUILTIN(F_Add) { Cell(args, DS_OP_ADD); }
DS_BUILTIN(F_Multiply) { Cell(args, DS_OP_MULTIPLY); }

// Reads four whole-number coordinates from arguments 1 to 4 and the operand from 5; the operation
// code is all that separates the three built-ins using it.
void Region(ScriptValue* args, int32_t op)
{
    if (CDS_Grid* g = GridArg(args))
        g->ApplyRegion(op, GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4),
                       args[5]);
}
DS_BUILTIN(F_SetRegion) { Region(args, DS_OP_SET); }
DS_BUILTIN(F_AddRegion) { Region(args, DS_OP_ADD); }
DS_BUILTIN(F_MultiplyRegion) { Region(args, DS_OP_MULTIPLY); }

// The three measures are read as reals, so fractions reach ApplyDisk. With one number fewer than a
// region, the operand is argument 4.
void Disk(ScriptValue* args, int32_t op)
{
    if (CDS_Grid* g = GridArg(args))
        g->ApplyDisk(op, GetArgReal(args, 1), GetArgReal(args, 2), GetArgReal(args, 3), args[4]);
}
DS_BUILTIN(F_SetDisk) { Disk(args, DS_OP_SET); }
DS_BUILTIN(F_AddDisk) { Disk(args, DS_OP_ADD); }
DS_BUILTIN(F_MultiplyDisk) { Disk(args, DS_OP_MULTIPLY); }

// Arguments 0 and 1 name the target and source, 2 to 5 and 6 to 7 hold the coordinates. Both ids
// may name one grid, so ApplyGridRegion can be given its own grid as the source.
void GridRegion(ScriptValue* args, int32_t op)
{
    CDS_Grid* to = GridArg(args);
    CDS_Grid* from = to ? Ds_Arg(g_DsGrids, args, 1) : nullptr;
    if (from != nullptr)
        to->ApplyGridRegion(op, from, GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4),
                            GetArgInt32(args, 5), GetArgInt32(args, 6), GetArgInt32(args, 7));
}
DS_BUILTIN(F_SetGridRegion) { GridRegion(args, DS_OP_SET); }
DS_BUILTIN(F_AddGridRegion) { GridRegion(args, DS_OP_ADD); }
DS_BUILTIN(F_MultiplyGridRegion) { GridRegion(args, DS_OP_MULTIPLY); }

using RectQuery = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t);
using DiskQuery = void (CDS_Grid::*)(ScriptValue*, double, double, double);
using RectSearch = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue&);
using DiskSearch = void (CDS_Grid::*)(ScriptValue*, double, double, double, const ScriptValue&);

// Calls the chosen member through a pointer, so each query built-in needs only one line. The
// member sets the result itself; with a missing grid the result stays as it was.
void Rect(ScriptValue* result, ScriptValue* args, RectQuery q)
{
    if (CDS_Grid* g = GridArg(args))
        (g->*q)(result, GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4));
}
// Same scheme as Rect, but the numbers stay reals and there are three of them.
void DiskQ(ScriptValue* result, ScriptValue* args, DiskQuery q)
{
    if (CDS_Grid* g = GridArg(args))
        (g->*q)(result, GetArgReal(args, 1), GetArgReal(args, 2), GetArgReal(args, 3));
}
// The value searched for follows the four coordinates, as argument 5.
void RectS(ScriptValue* result, ScriptValue* args, RectSearch q)
{
    if (CDS_Grid* g = GridArg(args))
        (g->*q)(result, GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4),
                args[5]);
}
// The value searched for is argument 4, since only three numbers come before it.
void DiskS(ScriptValue* result, ScriptValue* args, DiskSearch q)
{
    if (CDS_Grid* g = GridArg(args))
        (g->*q)(result, GetArgReal(args, 1), GetArgReal(args, 2), GetArgReal(args, 3), args[4]);
}

DS_BUILTIN(F_GetSum) { Rect(result, args, &CDS_Grid::GetSum); }
DS_BUILTIN(F_GetMax) { Rect(result, args, &CDS_Grid::GetMax); }
DS_BUILTIN(F_GetMin) { Rect(result, args, &CDS_Grid::GetMin); }
DS_BUILTIN(F_GetMean) { Rect(result, args, &CDS_Grid::GetMean); }
DS_BUILTIN(F_GetDiskSum) { DiskQ(result, args, &CDS_Grid::GetDiskSum); }
DS_BUILTIN(F_GetDiskMax) { DiskQ(result, args, &CDS_Grid::GetDiskMax); }
DS_BUILTIN(F_GetDiskMin) { DiskQ(result, args, &CDS_Grid::GetDiskMin); }
DS_BUILTIN(F_GetDiskMean) { DiskQ(result, args, &CDS_Grid::GetDiskMean); }
DS_BUILTIN(F_ValueExists) { RectS(result, args, &CDS_Grid::ValueExists); }
DS_BUILTIN(F_ValueX) { RectS(result, args, &CDS_Grid::ValueX); }
DS_BUILTIN(F_ValueY) { RectS(result, args, &CDS_Grid::ValueY); }
DS_BUILTIN(F_ValueDiskExists) { DiskS(result, args, &CDS_Grid::ValueDiskExists); }
DS_BUILTIN(F_ValueDiskX) { DiskS(result, args, &CDS_Grid::ValueDiskX); }
DS_BUILTIN(F_ValueDiskY) { DiskS(result, args, &CDS_Grid::ValueDiskY); }

DS_BUILTIN(F_Shuffle)
{
    if (CDS_Grid* g = GridArg(args))
        g->Shuffle();
}

// The text made by Write passes to Ds_ResultText, which frees it; it must not be used afterwards.
DS_BUILTIN(F_Write)
{
    if (CDS_Grid* g = GridArg(args))
        Ds_ResultText(result, g->Write());
}

DS_BUILTIN(F_Read)
{
    if (CDS_Grid* g = GridArg(args)) {
        const bool legacy = Ds_LegacyArg(argc, args);
        g->Read(GetArgString(args, 1), legacy);
    }
}

DS_BUILTIN(F_Sort)
{
    // The flag becomes a sign for Sort: true gives 1, false gives -1.
    if (CDS_Grid* g = GridArg(args))
        g->Sort(GetArgInt32(args, 1), GetArgBool(args, 2) ? 1 : -1);
}

}  // namespace

// Switches between the checked and release variants of set and get. The flag serves a later
// DsFns_RegisterGrid and the replacements serve functions already registered, so both are needed.
// ds_grid_set_pre and ds_grid_set_post have no release variant and stay checked.
void DsGrid_SetBoundsChecking(bool checked)
{
    g_DsRuntimeChecks = checked;
    Function_Replace("ds_grid_set", checked ? F_Set : F_SetRelease);
    Function_Replace("ds_grid_get", checked ? F_Get : F_GetRelease);
}

// The first number of each entry matches the arguments its handler reads, so the two must change
// together: F_SetRegion reads up to args[5] and has 6.
void DsFns_RegisterGrid()
{
    Function_Add("ds_grid_create", F_Create, 2, 1);
    Function_Add("ds_grid_destroy", F_Destroy, 1, 1);
    Function_Add("ds_grid_copy", F_Copy, 2, 1);
    Function_Add("ds_grid_resize", F_Resize, 3, 1);
    Function_Add("ds_grid_width", F_Width, 1, 1);
    Function_Add("ds_grid_height", F_Height, 1, 1);
    Function_Add("ds_grid_clear", F_Clear, 2, 1);
    // Chosen by the current flag, so a setting made before registration holds. The name must stay
    // the same as in DsGrid_SetBoundsChecking, which replaces by name; the same goes for
    // ds_grid_get.
    Function_Add("ds_grid_set", g_DsRuntimeChecks ? F_Set : F_SetRelease, 4, 1);
    Function_Add("ds_grid_set_pre", F_SetPre, 4, 1);
    Function_Add("ds_grid_set_post", F_SetPost, 4, 1);
    Function_Add("ds_grid_add", F_Add, 4, 1);
    Function_Add("ds_grid_multiply", F_Multiply, 4, 1);
    Function_Add("ds_grid_set_region", F_SetRegion, 6, 1);
    Function_Add("ds_grid_add_region", F_AddRegion, 6, 1);
    Function_Add("ds_grid_multiply_region", F_MultiplyRegion, 6, 1);
    Function_Add("ds_grid_set_disk", F_SetDisk, 5, 1);
    Function_Add("ds_grid_add_disk", F_AddDisk, 5, 1);
    Function_Add("ds_grid_multiply_disk", F_MultiplyDisk, 5, 1);
    // Eight arguments: two grid ids, then the six coordinates GridRegion passes on.
    Function_Add("ds_grid_set_grid_region", F_SetGridRegion, 8, 1);
    Function_Add("ds_grid_add_grid_region", F_AddGridRegion, 8, 1);
    Function_Add("ds_grid_multiply_grid_region", F_MultiplyGridRegion, 8, 1);
    Function_Add("ds_grid_get", g_DsRuntimeChecks ? F_Get : F_GetRelease, 3, 1);
    Function_Add("ds_grid_get_sum", F_GetSum, 5, 1);
    Function_Add("ds_grid_get_max", F_GetMax, 5, 1);
    Function_Add("ds_grid_get_min", F_GetMin, 5, 1);
    Function_Add("ds_grid_get_mean", F_GetMean, 5, 1);
    Function_Add("ds_grid_get_disk_sum", F_GetDiskSum, 4, 1);
    Function_Add("ds_grid_get_disk_max", F_GetDiskMax, 4, 1);
    Function_Add("ds_grid_get_disk_min", F_GetDiskMin, 4, 1);
    Function_Add("ds_grid_get_disk_mean", F_GetDiskMean, 4, 1);
    Function_Add("ds_grid_value_exists", F_ValueExists, 6, 1);
    Function_Add("ds_grid_value_x", F_ValueX, 6, 1);
    Function_Add("ds_grid_value_y", F_ValueY, 6, 1);
    // One argument fewer than the rectangle searches, because a disk takes three numbers and not
    // four.
    Function_Add("ds_grid_value_disk_exists", F_ValueDiskExists, 5, 1);
    Function_Add("ds_grid_value_disk_x", F_ValueDiskX, 5, 1);
    Function_Add("ds_grid_value_disk_y", F_ValueDiskY, 5, 1);
    Function_Add("ds_grid_shuffle", F_Shuffle, 1, 1);
    Function_Add("ds_grid_write", F_Write, 1, 1);
    Function_Add("ds_grid_read", F_Read, 2, 1);
    Function_Add("ds_grid_sort", F_Sort, 3, 1);
}
