// The registrar of the "Action.." group.
#include "builtins/action_families.h"

#include "script/value.h"
#include "vm/builtin_table.h"
#include "vm/running_event.h"
#include "world/instance.h"

namespace {

// The actions kept for old games that do nothing here.
void F_ActionNothing(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

// Registers the names that old games may still call, so each one resolves to a handler that leaves
// its result untouched. The number is the argument count a script passes, from none to six, though
// the handler reads none of them.
void RegisterStubs()
{
    Function_Add("action_path_old", F_ActionNothing, 3, 0);
    Function_Add("action_draw_font", F_ActionNothing, 1, 0);
    Function_Add("action_draw_font_old", F_ActionNothing, 6, 0);
    Function_Add("action_fill_color", F_ActionNothing, 1, 0);
    Function_Add("action_fill_colour", F_ActionNothing, 1, 0);
    Function_Add("action_line_color", F_ActionNothing, 1, 0);
    Function_Add("action_line_colour", F_ActionNothing, 1, 0);
    Function_Add("action_highscore", F_ActionNothing, 0, 0);
}

}  // namespace

// The amount to add to an action's x: self's own x when Argument_Relative is set, otherwise 0, so
// a caller can add it without testing the flag. A null self also gives 0.
float Action_RelX(const CInstance* self) { return Argument_Relative && self != nullptr ? self->i_x : 0.0f; }
float Action_RelY(const CInstance* self) { return Argument_Relative && self != nullptr ? self->i_y : 0.0f; }

void Function_Action_Init()
{
    ActionFns_RegisterMotion();
    ActionFns_RegisterInstances();
    ActionFns_RegisterTests();
    RegisterStubs();
}
