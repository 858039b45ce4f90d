// Path asset built-ins of the "Resource.." group: reading a path's settings, points and
// computed shape; making, copying, appending and deleting paths; editing points and moving the
// whole path. Changes to a path that does not exist do nothing.
#include "builtins/resources/resource_families.h"
#include "script/value.h"
#include "sim/path.h"
#include "sim/path_table.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Finds the path named by argument 0. A null answer means there is no such path, and the callers
// test for it before they touch the path.
CPath* ArgPath(ScriptValue* args) { return Path_Get(GetArgInt32(args, 0)); }

// ---- queries ----

void F_PathExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, ArgPath(args) ? 1.0 : 0.0);
}

// Serves both path_name and path_get_name. The index goes to Path_GetName without an existence
// test here, so the text for a missing path is decided there.
void F_PathName(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetValueString(result, Path_GetName(GetArgInt32(args, 0)));
}

// A setting of the path, or the answer for a missing path.
template <double (*Get)(const CPath&)>
void F_PathSetting(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // One instantiation exists per setting, with the getter fixed at compile time. The conditional
    // calls Get only for a path that was found, so the reference it takes is valid; a missing path
    // answers -1.
    const CPath* path = ArgPath(args);
    SetReal(*result, path ? Get(*path) : -1.0);
}

// These four adapters give the CPath getters the one signature, double(const CPath&), that
// F_PathSetting accepts as its template argument. A new numeric setting needs an adapter here and
// a line in the registration.
double Length(const CPath& p) { return p.GetLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
double Precision(const CPath& p) { return p.GetPrecision(); }
double Count(const CPath& p) { return p.GetCount(); }

// Needs a second argument, so it cannot go through F_PathSetting. The answer is the path's time
// scaled by argument 1: a GetTime of 100 with 0.25 gives 25. The factor is not clamped here.
void F_PathGetTime(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const CPath* path = ArgPath(args);
    SetReal(*result, path ? double(path->GetTime() * GetArgFloat(args, 1)) : -1.0);
}

void F_PathGetClosed(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const CPath* path = ArgPath(args);
    // A missing path and an open path both answer 0 here, unlike the numeric settings, where -1
    // marks the missing path. The && keeps GetClosed from being called on null.
    SetReal(*result, path && path->GetClosed() ? 1.0 : 0.0);
}

// A component of a control point.
template <float PathPoint::*Field>
void F_PathPoint(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const CPath* path = ArgPath(args);
    // Field is a pointer to a float member of PathPoint, so F_PathPoint<&PathPoint::x> reads x
    // from the point that GetPoint returns for argument 1.
    SetReal(*result, path ? double(path->GetPoint(GetArgInt32(args, 1)).*Field) : -1.0);
}

// A component of the point at a fraction of the length.
template <int Component>
void F_PathAt(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const CPath* path = ArgPath(args);
    // The test must come before GetPosition, which is called through the path. Returning here also
    // means v is not read before it has been filled.
    if (path == nullptr) {
        SetReal(*result, -1.0);
        return;
    }
    // GetPosition delivers x, y and speed in one call and Component picks one of them: 0, 1 or 2,
    // as registered below. Component must stay within those three, as it indexes this array
    // unchecked.
    float v[3];
    path->GetPosition(GetArgFloat(args, 1), &v[0], &v[1], &v[2]);
    SetReal(*result, double(v[Component]));
}

// ---- settings and the table ----

void F_PathSetKind(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The setters leave the result alone, and the later arguments are converted only inside the
    // condition. For a missing path the new value is therefore not even read.
    if (CPath* path = ArgPath(args))
        path->SetKind(GetArgInt32(args, 1));
}

void F_PathSetClosed(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CPath* path = ArgPath(args))
        path->SetClosed(GetArgBool(args, 1));
}

void F_PathSetPrecision(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CPath* path = ArgPath(args))
        path->SetPrecision(GetArgInt32(args, 1));
}

void F_PathAdd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    // Takes no arguments; the answer is the index of the new path, which scripts pass as argument
    // 0 to the other path built-ins.
    SetReal(*result, double(Path_Add()));
}

void F_PathDuplicate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    // The existence test comes first so that a bad index is reported and answers 0, while a good
    // one answers the index of the copy.
    if (!Path_Exists(index)) {
        ReportScriptError("Trying to duplicate non-existing path.", false);
        SetReal(*result, 0.0);
        return;
    }
    SetReal(*result, double(Path_Duplicate(index)));
}

void F_PathAssign(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Argument 0 is the path that is overwritten and argument 1 the source. The result is 0
    // whether or not the assignment worked, so a failure shows only in the report.
    if (!Path_Assign(GetArgInt32(args, 0), GetArgInt32(args, 1)))
        ReportScriptError("Error assigning a path.", false);
    SetReal(*result, 0.0);
}

void F_PathAppend(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Both paths are looked up before anything is reported, so a call with two bad indexes gives
    // two reports. Append runs only when both were found.
    CPath* to = Path_Get(GetArgInt32(args, 0));
    const CPath* from = Path_Get(GetArgInt32(args, 1));
    if (to == nullptr)
        ReportScriptError("Appending to non-existing path.", false);
    if (from == nullptr)
        ReportScriptError("Appending a non-existing path.", false);
    if (to != nullptr && from != nullptr)
        to->Append(from);
}

void F_PathDelete(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Path_Delete looks the path up itself and tells whether it was there, so no separate
    // existence test is needed: 1 for a deleted path, 0 after the report.
    if (!Path_Delete(GetArgInt32(args, 0))) {
        ReportScriptError("Trying to delete non-existing path.", false);
        SetReal(*result, 0.0);
        return;
    }
    SetReal(*result, 1.0);
}

// ---- points ----

void F_PathAddPoint(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CPath* path = ArgPath(args))
        path->AddPoint(GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3));
}

void F_PathInsertPoint(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Argument 1 is the point number here, which moves the three point values to arguments 2 to 4;
    // path_add_point has them at 1 to 3.
    if (CPath* path = ArgPath(args))
        path->InsertPoint(GetArgInt32(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4));
}

void F_PathChangePoint(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CPath* path = ArgPath(args))
        path->ChangePoint(GetArgInt32(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4));
}

void F_PathDeletePoint(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CPath* path = ArgPath(args))
        path->DeletePoint(GetArgInt32(args, 1));
}

// An operation on the whole path without arguments.
template <void (CPath::*Op)()>
void F_PathWhole(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Op is a member function chosen at registration: Clear, Reverse, Mirror or Flip. The inner
    // parentheses are required, because a call binds tighter than ->*.
    if (CPath* path = ArgPath(args))
        (path->*Op)();
}

void F_PathRotate(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CPath* path = ArgPath(args))
        path->Rotate(GetArgFloat(args, 1));
}

void F_PathRescale(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CPath* path = ArgPath(args))
        path->Rescale(GetArgFloat(args, 1), GetArgFloat(args, 2));
}

void F_PathShift(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CPath* path = ArgPath(args))
        path->Shift(GetArgFloat(args, 1), GetArgFloat(args, 2));
}

}  // namespace

// The number after each function is its argument count and has to cover the highest argument that
// the function reads: path_insert_point reads up to argument 4, hence 5. One template can stand
// behind several names, as with the three path_get_point built-ins.
void ResourceFns_RegisterPaths()
{
    Function_Add("path_name", F_PathName, 1, 0);
    Function_Add("path_exists", F_PathExists, 1, 0);
    Function_Add("path_get_name", F_PathName, 1, 0);
    Function_Add("path_get_length", F_PathSetting<Length>, 1, 0);
    Function_Add("path_get_time", F_PathGetTime, 2, 0);
    Function_Add("path_get_kind", F_PathSetting<Kind>, 1, 0);
    Function_Add("path_get_closed", F_PathGetClosed, 1, 0);
    Function_Add("path_get_precision", F_PathSetting<Precision>, 1, 0);
    Function_Add("path_get_number", F_PathSetting<Count>, 1, 0);
    Function_Add("path_get_point_x", F_PathPoint<&PathPoint::x>, 2, 0);
    Function_Add("path_get_point_y", F_PathPoint<&PathPoint::y>, 2, 0);
    Function_Add("path_get_point_speed", F_PathPoint<&PathPoint::speed>, 2, 0);
    Function_Add("path_get_x", F_PathAt<0>, 2, 0);
    Function_Add("path_get_y", F_PathAt<1>, 2, 0);
    Function_Add("path_get_speed", F_PathAt<2>, 2, 0);
    Function_Add("path_set_kind", F_PathSetKind, 2, 0);
    Function_Add("path_set_closed", F_PathSetClosed, 2, 0);
    Function_Add("path_set_precision", F_PathSetPrecision, 2, 0);
    Function_Add("path_add", F_PathAdd, 0, 0);
    Function_Add("path_duplicate", F_PathDuplicate, 1, 0);
    Function_Add("path_assign", F_PathAssign, 2, 0);
    Function_Add("path_append", F_PathAppend, 2, 0);
    Function_Add("path_delete", F_PathDelete, 1, 0);
    Function_Add("path_add_point", F_PathAddPoint, 4, 0);
    Function_Add("path_insert_point", F_PathInsertPoint, 5, 0);
    Function_Add("path_change_point", F_PathChangePoint, 5, 0);
    Function_Add("path_delete_point", F_PathDeletePoint, 2, 0);
    Function_Add("path_clear_points", F_PathWhole<&CPath::Clear>, 1, 0);
    Function_Add("path_reverse", F_PathWhole<&CPath::Reverse>, 1, 0);
    Function_Add("path_mirror", F_PathWhole<&CPath::Mirror>, 1, 0);
    Function_Add("path_flip", F_PathWhole<&CPath::Flip>, 1, 0);
    Function_Add("path_rotate", F_PathRotate, 2, 0);
    Function_Add("path_rescale", F_PathRescale, 3, 0);
    Function_Add("path_shift", F_PathShift, 3, 0);
}
