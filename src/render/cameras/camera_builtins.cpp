// The camera and view built-ins: making, changing, reading and destroying cameras, and the
// room views' ports, surfaces and cameras through the view variables.
#include "render/cameras/camera.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "vm/debug/error_report.h"
#include "vm/calls/result_arrays.h"

#include <string>

namespace {

// Lets scripts work on cameras and room views by number. A camera call checks its argument count,
// finds the camera from the id in its first argument, then reads or writes that object; the result
// starts at -1 and stays so on failure, and the setters leave it at -1 even when they succeed. The
// view calls hold no state here: they look up a built-in variable by name and use its getter or
// setter. The handlers share one signature, so RegisterFunctions can list them in a single table
// that ties script names to functions.
#define BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance*, int argc, ScriptValue* args)

// Result -1; false (with the message) when the count is not the one wanted.
bool Begin(ScriptValue* result, int argc, int want, const char* name)
{
    // The -1 goes in before the count is tested, so a handler that returns early, for a wrong
    // count or an unknown camera, already has its answer.
    SetReal(*result, -1);
    if (argc == want) return true;
    ShowError((std::string(name) + "() - wrong number of arguments").c_str(), false);
    return false;
}

// Callers must test for null, since a script can pass the id of a camera that has been destroyed
// or never existed.
CCamera* CameraArg(ScriptValue* args) { return CCameraManager::GetCamera(GetArgInt32(args, 0)); }

BUILTIN(F_CameraCreate)
{
    SetReal(*result, -1);
    if (argc != 0) {
        ShowError("camera_create() - doesn't take any arguments", false);
        return;
    }
    if (CCamera* c = CCameraManager::CreateCamera()) SetReal(*result, c->id);
}

// The first four arguments are the view rectangle and are required; up to six more are read when
// present. The ones left out get fixed values here: angle 0, target -1, both speeds -1, both
// borders 0.
BUILTIN(F_CameraCreateView)
{
    SetReal(*result, -1);
    if (argc < 4) {
        ShowError("camera_create_view() - must have at least 4 arguments", false);
        return;
    }
    CCamera* c = CCameraManager::CreateCamera();
    if (!c) return;
    // The result is set as soon as the camera exists; nothing after this point can fail.
    SetReal(*result, c->id);
    c->viewX = GetArgFloat(args, 0);
    c->viewY = GetArgFloat(args, 1);
    c->viewWidth = GetArgFloat(args, 2);
    c->viewHeight = GetArgFloat(args, 3);
    c->angle = argc >= 5 ? GetArgFloat(args, 4) : 0.0f;
    c->target = argc >= 6 ? GetArgInt32(args, 5) : -1;
    c->speedX = argc >= 7 ? GetArgFloat(args, 6) : -1.0f;
    c->speedY = argc >= 8 ? GetArgFloat(args, 7) : -1.0f;
    c->borderX = argc >= 9 ? GetArgFloat(args, 8) : 0.0f;
    c->borderY = argc >= 10 ? GetArgFloat(args, 9) : 0.0f;
    // Must come last, because the matrices are built from the view fields set above. Rebuild wants
    // the centre and not the corner: a view at x 100 with width 640 is centred on 420.
    c->Rebuild(c->viewX + c->viewWidth / 2, c->viewY + c->viewHeight / 2);
}

BUILTIN(F_CameraDestroy)
{
    if (!Begin(result, argc, 1, "camera_destroy")) return;
    CCamera* c = CameraArg(args);
    if (!c) return;
    // The active camera is cleared before the object goes, so the manager is not left with a
    // destroyed camera as the active one.
    if (CCameraManager::GetActiveCamera() == c) CCameraManager::SetActiveCamera(-1);
    CCameraManager::DestroyCamera(c->id);
}

BUILTIN(F_CameraApply)
{
    if (!Begin(result, argc, 1, "camera_apply")) return;
    if (CCamera* c = CameraArg(args)) c->Apply();
}

BUILTIN(F_CameraGetActive)
{
    CCamera* c = CCameraManager::GetActiveCamera();
    SetReal(*result, c ? c->id : -1);
}

BUILTIN(F_CameraGetDefault)
{
    // The default is kept as an id, and destroying a camera here does not reset it. Looking the id
    // up again turns a stale default into -1.
    SetReal(*result, CCameraManager::GetCamera(g_DefaultCameraId) ? g_DefaultCameraId : -1);
}

BUILTIN(F_CameraSetDefault)
{
    // Only an id that finds a camera is stored; an unknown one leaves the earlier default in
    // place. Arguments past the first are ignored and the result is not written.
    if (argc >= 1)
        if (CCamera* c = CameraArg(args)) g_DefaultCameraId = c->id;
}

// The 16 numbers of the first row of a matrix array, or false after the script error.
bool MatrixArg(ScriptValue* args, const char* name, CMatrix& out)
{
    ScriptValue& v = args[1];
    // The kind is masked before the comparison, so bits outside the mask do not stop an array from
    // being recognised.
    RefCountedArray* a = (v.kind & VALUE_KIND_MASK) == VALUE_ARRAY ? v.arr : nullptr;
    if (!a || a->rowCount <= 0 || !a->rows || a->rows[0].length <= 0) {
        ReportScriptError((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
        return false;
    }
    // The length must be exactly 16, in row 0; further rows are not looked at. Both tests come
    // before the copy, so out is untouched when false is returned.
    if (a->rows[0].length != 16) {
        ReportScriptError((std::string(name) + "() - must be 16 entries in array").c_str(), false);
        return false;
    }
    for (int i = 0; i < 16; i++) out.m[i] = GetArgFloat(a->rows[0].items, i);
    return true;
}

// Shared body of the two matrix setters; view picks the matrix and the name used in messages.
void SetMatrix(ScriptValue* result, int argc, ScriptValue* args, bool view)
{
    const char* name = view ? "camera_set_view_mat" : "camera_set_proj_mat";
    if (!Begin(result, argc, 2, name)) return;
    CCamera* c = CameraArg(args);
    CMatrix m;
    // The camera is tested first, so with an unknown id the array is neither read nor reported on.
    if (!c || !MatrixArg(args, name, m)) return;
    // The matrix goes through the camera's own setter. Writing the field directly would leave the
    // stored product and inverses at their old values.
    if (view) c->SetViewMat(m);
    else c->SetProjMat(m);
}

BUILTIN(F_SetViewMat) { SetMatrix(result, argc, args, true); }
BUILTIN(F_SetProjMat) { SetMatrix(result, argc, args, false); }

// Gives the script a new array of 16 reals in the order of m, the same layout the matrix setters
// read. An unknown camera gives the number -1 instead of an array, so a script has to tell the two
// apart.
void GetMatrix(ScriptValue* result, int argc, ScriptValue* args, bool view)
{
    if (!Begin(result, argc, 1, view ? "camera_get_view_mat" : "camera_get_proj_mat")) return;
    CCamera* c = CameraArg(args);
    if (!c) return;
    const CMatrix& m = view ? c->viewMat : c->projMat;
    // The floats are widened into a local buffer because the result array is built from doubles.
    double reals[16];
    for (int i = 0; i < 16; i++) reals[i] = m.m[i];
    SetResultRealArray(result, 16, reals);
}

BUILTIN(F_GetViewMat) { GetMatrix(result, argc, args, true); }
BUILTIN(F_GetProjMat) { GetMatrix(result, argc, args, false); }

// Setters and getters of one or two camera fields.
template <float CCamera::*A, float CCamera::*B, bool Changes>
void SetPair(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args, const char* name)
{
    // The count is 3: the camera id and the two values.
    if (!Begin(result, argc, 3, name)) return;
    CCamera* c = CameraArg(args);
    if (!c) return;
    c->*A = GetArgFloat(args, 1);
    c->*B = GetArgFloat(args, 2);
    // Position and size mark the camera as changed, speed and border do not. The matrices are not
    // rebuilt here, unlike in camera_create_view.
    if (Changes) c->changed = true;
}

// The fields and the flag are template arguments, so each use makes its own function with the
// plain built-in signature the table needs.
#define PAIR_SETTER(fn, a, b, changes, name) \
    BUILTIN(fn) { SetPair<&CCamera::a, &CCamera::b, changes>(result, self, nullptr, argc, args, name); }
PAIR_SETTER(F_SetViewPos, viewX, viewY, true, "camera_set_view_pos")
PAIR_SETTER(F_SetViewSize, viewWidth, viewHeight, true, "camera_set_view_size")
PAIR_SETTER(F_SetViewSpeed, speedX, speedY, false, "camera_set_view_speed")
PAIR_SETTER(F_SetViewBorder, borderX, borderY, false, "camera_set_view_border")
#undef PAIR_SETTER

BUILTIN(F_SetViewAngle)
{
    if (!Begin(result, argc, 2, "camera_set_view_angle")) return;
    if (CCamera* c = CameraArg(args)) {
        c->angle = GetArgFloat(args, 1);
        // The angle is part of the view like position and size, so it sets the same flag.
        c->changed = true;
    }
}

// For the target and the three script ids. The value is stored as given, without checking that it
// names anything, and the changed flag stays as it was.
template <int32_t CCamera::*F>
void SetInt(ScriptValue* result, int argc, ScriptValue* args, const char* name)
{
    if (!Begin(result, argc, 2, name)) return;
    if (CCamera* c = CameraArg(args)) c->*F = GetArgInt32(args, 1);
}

BUILTIN(F_SetTarget) { SetInt<&CCamera::target>(result, argc, args, "camera_set_view_target"); }
BUILTIN(F_SetUpdateScript) { SetInt<&CCamera::updateScript>(result, argc, args, "camera_set_update_script"); }
BUILTIN(F_SetBeginScript) { SetInt<&CCamera::beginScript>(result, argc, args, "camera_set_begin_script"); }
BUILTIN(F_SetEndScript) { SetInt<&CCamera::endScript>(result, argc, args, "camera_set_end_script"); }

// Reads one field of either type; a double holds both int32_t and float values exactly. A result
// of -1 is ambiguous for fields that can hold -1 themselves, such as a target or speed left at its
// default.
template <typename T, T CCamera::*F>
void Get(ScriptValue* result, int argc, ScriptValue* args, const char* name)
{
    if (!Begin(result, argc, 1, name)) return;
    if (CCamera* c = CameraArg(args)) SetReal(*result, double(c->*F));
}

// The type must be the field's declared type, as the member pointer is a template argument and is
// not converted.
#define GETTER(fn, type, field, name) \
    BUILTIN(fn) { Get<type, &CCamera::field>(result, argc, args, name); }
GETTER(F_GetUpdateScript, int32_t, updateScript, "camera_get_update_script")
GETTER(F_GetBeginScript, int32_t, beginScript, "camera_get_begin_script")
GETTER(F_GetEndScript, int32_t, endScript, "camera_get_end_script")
GETTER(F_GetViewX, float, viewX, "camera_get_view_x")
GETTER(F_GetViewY, float, viewY, "camera_get_view_y")
GETTER(F_GetViewWidth, float, viewWidth, "camera_get_view_width")
GETTER(F_GetViewHeight, float, viewHeight, "camera_get_view_height")
GETTER(F_GetSpeedX, float, speedX, "camera_get_view_speed_x")
GETTER(F_GetSpeedY, float, speedY, "camera_get_view_speed_y")
GETTER(F_GetBorderX, float, borderX, "camera_get_view_border_x")
GETTER(F_GetBorderY, float, borderY, "camera_get_view_border_y")
GETTER(F_GetAngle, float, angle, "camera_get_view_angle")
GETTER(F_GetTarget, int32_t, target, "camera_get_view_target")
#undef GETTER

// The view built-ins forward to the view variables' getters and setters.
void ViewGet(const char* variable, CInstance* self, ScriptValue* args, ScriptValue* result)
{
    int32_t v = Variable_FindBuiltIn(variable);
    // A name that is not found, or a variable without a getter, leaves the result as the caller
    // had it.
    if (v < 0 || !g_BuiltinVariables[v].getter) return;
    // The first script argument is the view number and serves as the index into the variable, as
    // in view_xport[2].
    g_BuiltinVariables[v].getter(self, GetArgInt32(args, 0), result);
}

// Counterpart of ViewGet: argument 0 is the index and argument 1 the new value, so args must hold
// two entries.
void ViewSet(const char* variable, CInstance* self, ScriptValue* args)
{
    int32_t v = Variable_FindBuiltIn(variable);
    if (v < 0 || !g_BuiltinVariables[v].setter) return;
    ScriptValue value;
    // The value is handed over as a real whatever kind the script passed, so the setters reached
    // from here receive numbers.
    SetReal(value, GetArgReal(args, 1));
    g_BuiltinVariables[v].setter(self, GetArgInt32(args, 0), &value);
}

// Makes a getter and setter pair for one variable. The name is looked up on each call, so a
// misspelt one still compiles and the built-in then does nothing.
#define VIEW_PAIR(getFn, setFn, variable)                                   \
    BUILTIN(getFn) { (void)argc; ViewGet(variable, self, args, result); }  \
    BUILTIN(setFn) { (void)argc; (void)result; ViewSet(variable, self, args); }
VIEW_PAIR(F_ViewGetCamera, F_ViewSetCamera, "view_camera")
VIEW_PAIR(F_ViewGetVisible, F_ViewSetVisible, "view_visible")
VIEW_PAIR(F_ViewGetXPort, F_ViewSetXPort, "view_xport")
VIEW_PAIR(F_ViewGetYPort, F_ViewSetYPort, "view_yport")
VIEW_PAIR(F_ViewGetWPort, F_ViewSetWPort, "view_wport")
VIEW_PAIR(F_ViewGetHPort, F_ViewSetHPort, "view_hport")
VIEW_PAIR(F_ViewGetSurface, F_ViewSetSurface, "view_surface_id")
#undef VIEW_PAIR
#undef BUILTIN

}  // namespace

// Adds the handlers to the script function table; a built-in missing from kEntries cannot be
// called by name through this registration.
void CCameraManager::RegisterFunctions()
{
    struct Entry {
        const char* name;
        BuiltinFn fn;
        int32_t args;
    };
    // Each entry is the script name, the handler and its argument number. Handlers that go through
    // Begin repeat that number in their own check, for example 3 for camera_set_view_pos, so a
    // change has to be made in both places.
    static const Entry kEntries[] = {
        {"camera_create", F_CameraCreate, 0},           {"camera_create_view", F_CameraCreateView, 4},
        {"camera_destroy", F_CameraDestroy, 1},         {"camera_apply", F_CameraApply, 1},
        {"camera_get_active", F_CameraGetActive, 0},    {"camera_get_default", F_CameraGetDefault, 0},
        {"camera_set_default", F_CameraSetDefault, 1},  {"camera_set_view_mat", F_SetViewMat, 2},
        {"camera_set_proj_mat", F_SetProjMat, 2},       {"camera_set_update_script", F_SetUpdateScript, 2},
        {"camera_set_begin_script", F_SetBeginScript, 2}, {"camera_set_end_script", F_SetEndScript, 2},
        {"camera_set_view_pos", F_SetViewPos, 3},       {"camera_set_view_size", F_SetViewSize, 3},
        {"camera_set_view_speed", F_SetViewSpeed, 3},   {"camera_set_view_border", F_SetViewBorder, 3},
        {"camera_set_view_angle", F_SetViewAngle, 2},   {"camera_set_view_target", F_SetTarget, 2},
        {"camera_get_view_mat", F_GetViewMat, 1},       {"camera_get_proj_mat", F_GetProjMat, 1},
        {"camera_get_update_script", F_GetUpdateScript, 1}, {"camera_get_begin_script", F_GetBeginScript, 1},
        {"camera_get_end_script", F_GetEndScript, 1},   {"camera_get_view_x", F_GetViewX, 1},
        {"camera_get_view_y", F_GetViewY, 1},           {"camera_get_view_width", F_GetViewWidth, 1},
        {"camera_get_view_height", F_GetViewHeight, 1}, {"camera_get_view_speed_x", F_GetSpeedX, 1},
        {"camera_get_view_speed_y", F_GetSpeedY, 1},    {"camera_get_view_border_x", F_GetBorderX, 1},
        {"camera_get_view_border_y", F_GetBorderY, 1},  {"camera_get_view_angle", F_GetAngle, 1},
        {"camera_get_view_target", F_GetTarget, 1},     {"view_get_camera", F_ViewGetCamera, 1},
        {"view_get_visible", F_ViewGetVisible, 1},      {"view_get_xport", F_ViewGetXPort, 1},
        {"view_get_yport", F_ViewGetYPort, 1},          {"view_get_wport", F_ViewGetWPort, 1},
        {"view_get_hport", F_ViewGetHPort, 1},          {"view_get_surface_id", F_ViewGetSurface, 1},
        {"view_set_camera", F_ViewSetCamera, 2},        {"view_set_visible", F_ViewSetVisible, 2},
        {"view_set_xport", F_ViewSetXPort, 2},          {"view_set_yport", F_ViewSetYPort, 2},
        {"view_set_wport", F_ViewSetWPort, 2},          {"view_set_hport", F_ViewSetHPort, 2},
        {"view_set_surface_id", F_ViewSetSurface, 2},
    };
    for (const Entry& e : kEntries) Function_Add(e.name, e.fn, e.args, 1);
}
