// The motion-planning built-ins: thin wrappers that read the arguments, check path indices,
// call the planners and the grid table, and answer 1 or 0. They keep nothing of their own.
#include "sim/motion/motion_planning_builtins.h"

#include "script/value.h"
#include "sim/motion/motion_grid.h"
#include "sim/motion/motion_planner.h"
#include "sim/path_table.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"

namespace {

// The path of argument i, or null after reporting a missing one.
CPath* PathArg(ScriptValue* args, int i)
{
    // The index is tested before the lookup, so callers get either a usable path or null. On null
    // they return at once: the planner does not run and the built-in's result stays as it came in.
    const int32_t index = GetArgInt32(args, i);
    if (!Path_Exists(index)) {
        ReportScriptError("Trying to assign to a non-existing path.", false);
        return nullptr;
    }
    return Path_Get(index);
}

// Scripts get a yes or no as a real number, so a bool from a planner becomes exactly 1.0 or 0.0.
void Answer(ScriptValue* result, bool yes) { SetReal(*result, yes ? 1.0 : 0.0); }

// ---- linear and potential steps and paths ----

using StepFn = bool (*)(CInstance*, float, float, float, int32_t, bool);

// (x, y, step size, check all): every instance is an obstacle.
template <StepFn Step>
void F_StepAll(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // Step is fixed at compile time, so each planner gets its own plain function that fits the
    // built-in table. Argument 3 is the check-all flag here, and the obstacle is the constant that
    // stands for every instance.
    Answer(result, Step(self, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), kMotionAllInstances,
                        GetArgBool(args, 3)));
}

// (x, y, step size, object): only the object's instances are obstacles.
template <StepFn Step>
void F_StepObject(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // Argument 3 is read as an object index or instance id here, not as a flag. Check all is fixed
    // to true so that the object's instances block whether or not they are solid. An object of -3
    // equals kMotionAllInstances and so acts like the other form with check all on.
    Answer(result, Step(self, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgInt32(args, 3),
                        true));
}

// (path, x, y, step size, check all or object).
template <bool Object>
void F_LinearPath(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // The path is settled before the other arguments are read, so a missing path costs one report
    // and nothing else.
    CPath* path = PathArg(args, 0);
    if (path == nullptr)
        return;
    // Both forms take their last choice from argument 4. Object decides at compile time whether it
    // is read as an obstacle or as a flag.
    const int32_t obstacle = Object ? GetArgInt32(args, 4) : kMotionAllInstances;
    // The short circuit keeps the object form from reading argument 4 a second time as a bool.
    // That form gets true, as in F_StepObject.
    const bool checkAll = Object || GetArgBool(args, 4);
    Answer(result, Motion_LinearPath(self, path, GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                                     obstacle, checkAll));
}

// (path, x, y, step size, length factor, check all or object).
template <bool Object>
void F_PotentialPath(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    // Arguments 0 to 3 match the linear form. The length factor takes place 4 and pushes the last
    // choice to place 5.
    CPath* path = PathArg(args, 0);
    if (path == nullptr)
        return;
    const int32_t obstacle = Object ? GetArgInt32(args, 5) : kMotionAllInstances;
    const bool checkAll = Object || GetArgBool(args, 5);
    // The factor goes on unchecked, because the planner itself answers false for one below 1.
    Answer(result, Motion_PotentialPath(self, path, GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                                        GetArgFloat(args, 4), obstacle, checkAll));
}

// Writes no result. The settings are shared by the potential steps and paths that follow,
// whichever instance runs them, until they are set again or reset. For example, (0, 10, 3, true)
// stores a maximum rotation of 1, since the planner raises smaller values.
void F_PotentialSettings(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Motion_PotentialSettings(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgBool(args, 3));
}

// ---- grids ----

void F_GridCreate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The new grid's number is answered as a real. A double holds any 32-bit integer exactly, so
    // the script can hand the same number back to the other grid built-ins.
    SetReal(*result, double(MotionGrid_Create(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2),
                                              GetArgInt32(args, 3), GetArgInt32(args, 4), GetArgInt32(args, 5))));
}

// (grid): one operation of the grid.
template <void (*Op)(int32_t)>
void F_GridOp(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // Destroy, clear all and draw share this wrapper. The grid number is not checked here, so Op
    // receives whatever the script passed.
    Op(GetArgInt32(args, 0));
}

// (grid, column, row).
template <void (*Op)(int32_t, int32_t, int32_t)>
void F_GridCell(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    Op(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2));
}

// Kept apart from F_GridCell because it has a value to answer, while the cell operations return
// nothing.
void F_GridGetCell(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, double(MotionGrid_GetCell(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2))));
}

// (grid, x1, y1, x2, y2).
template <void (*Op)(int32_t, int32_t, int32_t, int32_t, int32_t)>
void F_GridRectangle(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The corners go on in the order given; nothing here sorts them or clips them to the grid.
    Op(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4));
}

// Every live instance of the target blocks the cells under it.
void F_GridAddInstances(ScriptValue*, CInstance* self, CInstance* other, int, ScriptValue* args)
{
    const int32_t id = GetArgInt32(args, 0);
    const int32_t target = GetArgInt32(args, 1);
    const bool precise = GetArgBool(args, 2);
    // An unknown grid ends the call before the instance iterator is set up.
    if (MotionGrid_Get(id) == nullptr)
        return;
    InstanceIterator it;
    it.Init(target, self, other, false);
    while (CInstance* instance = it.Current()) {
        // The iterator moves on before the instance is used, so the loop no longer depends on that
        // instance to find the next one. A null from Current ends the loop.
        it.Next();
        // Marked and deactivated instances still turn up in the iteration but must not block
        // cells, so they are passed over one by one.
        if (!instance->i_marked && !instance->i_deactivated)
            MotionGrid_AddInstance(id, instance, precise);
    }
}

void F_GridPath(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The path is argument 1 here, after the grid, unlike in the step planners' path forms. It is
    // checked before the grid number is even read.
    CPath* path = PathArg(args, 1);
    if (path == nullptr)
        return;
    Answer(result, MotionGrid_Path(GetArgInt32(args, 0), path, GetArgInt32(args, 2), GetArgInt32(args, 3),
                                   GetArgInt32(args, 4), GetArgInt32(args, 5), GetArgBool(args, 6)));
}

void F_GridToDsGrid(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    MotionGrid_ToDsGrid(GetArgInt32(args, 0), GetArgInt32(args, 1));
}

}  // namespace

// The number after each function is its argument count and must cover the highest index the
// wrapper reads. F_GridPath reads arguments 0 to 6, so it is registered with 7. A wrapper that
// starts to read one more argument needs its count raised here too.
void GameFns_RegisterMotionPlanning()
{
    Function_Add("mp_linear_step", F_StepAll<Motion_LinearStep>, 4, 0);
    // The false form reads its last argument as the check-all flag; the true form, registered two
    // lines down, reads it as the object. Swapping the two would still compile.
    Function_Add("mp_linear_path", F_LinearPath<false>, 5, 0);
    Function_Add("mp_linear_step_object", F_StepObject<Motion_LinearStep>, 4, 0);
    Function_Add("mp_linear_path_object", F_LinearPath<true>, 5, 0);
    Function_Add("mp_potential_settings", F_PotentialSettings, 4, 0);
    Function_Add("mp_potential_step", F_StepAll<Motion_PotentialStep>, 4, 0);
    Function_Add("mp_potential_path", F_PotentialPath<false>, 6, 0);
    Function_Add("mp_potential_step_object", F_StepObject<Motion_PotentialStep>, 4, 0);
    Function_Add("mp_potential_path_object", F_PotentialPath<true>, 6, 0);
    Function_Add("mp_grid_create", F_GridCreate, 6, 0);
    Function_Add("mp_grid_destroy", F_GridOp<MotionGrid_Destroy>, 1, 0);
    Function_Add("mp_grid_clear_all", F_GridOp<MotionGrid_ClearAll>, 1, 0);
    Function_Add("mp_grid_clear_cell", F_GridCell<MotionGrid_ClearCell>, 3, 0);
    Function_Add("mp_grid_clear_rectangle", F_GridRectangle<MotionGrid_ClearRectangle>, 5, 0);
    Function_Add("mp_grid_add_cell", F_GridCell<MotionGrid_AddCell>, 3, 0);
    Function_Add("mp_grid_get_cell", F_GridGetCell, 3, 0);
    Function_Add("mp_grid_add_rectangle", F_GridRectangle<MotionGrid_AddRectangle>, 5, 0);
    Function_Add("mp_grid_add_instances", F_GridAddInstances, 3, 0);
    Function_Add("mp_grid_path", F_GridPath, 7, 0);
    Function_Add("mp_grid_draw", F_GridOp<MotionGrid_Draw>, 1, 0);
    Function_Add("mp_grid_to_ds_grid", F_GridToDsGrid, 2, 0);
}
