// The "Interaction.." group's registrar: the dialog, high-score and input families in the
// group's fixed order. A null family is one that is not built yet.
#include "builtins/groups.h"
#include "builtins/interaction/interaction_families.h"
#include "world/input/gesture.h"
#include "world/gamefile/header.h"

namespace {

using Family = void (*)();

const Family kGestureFamily = Function_Gesture_Init;     // version-2 games only

void Run(Family family)
{
    if (family)
        family();
}

}  // namespace

void Function_Interaction_Init()
{
    Run(InteractionFns_RegisterShow);
    Run(InteractionFns_RegisterHighScores);
    Run(InteractionFns_RegisterMessages);
    Run(InteractionFns_RegisterInput);
    if (g_GameHeader.version2)
        Run(InteractionFns_RegisterVirtualKeyboard);
    else
        Run(InteractionFns_RegisterJoysticks);
    Run(InteractionFns_RegisterClearing);
    if (g_GameHeader.version2)
        Run(kGestureFamily);
}
