// The "Misc.." group's registrar: its families in the group's fixed order. A null family is
// one that is not built yet.
#include "builtins/groups.h"
#include "builtins/misc/misc_families.h"
#include "builtins/registration.h"

namespace {

using Family = void (*)();

const Family kEventFamily = MiscFns_RegisterEvents;        // event_inherited .. event_perform_object
const Family kExternalFamily = MiscFns_RegisterExternal;   // external_define .. external_call8
const Family kVariableFamily = MiscFns_RegisterVariables;  // variable_global_exists .. variable_instance_get_names
const Family kDateFamily = MiscFns_RegisterDates;          // date_current_datetime .. date_get_timezone
const Family kGameSpeedFamily = MiscFns_RegisterGameSpeed; // game_set_speed, game_get_speed

void Run(Family family)
{
    if (family)
        family();
}

}  // namespace

void Function_Misc_Init()
{
    Run(kEventFamily);
    if (!Builtins_RestrictedRun())
        Run(kExternalFamily);
    Run(MiscFns_RegisterWindow);
    Run(MiscFns_RegisterDebug);
    Run(MiscFns_RegisterAlarms);
    Run(kVariableFamily);
    Run(MiscFns_RegisterClipboard);
    Run(kDateFamily);
    Run(kGameSpeedFamily);
}
