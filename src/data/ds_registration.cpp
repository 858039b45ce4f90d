// The "DS.." group: the data-structure built-ins in their fixed registration order.
#include "data/ds_builtin_support.h"
#include "data/ds_native.h"

void Function_Data_Structures_Init()
{
    Ds_InstallCollectorRoots();
    DsFns_RegisterCommon();
    DsFns_RegisterStack();
    DsFns_RegisterQueue();
    DsFns_RegisterList();
    DsFns_RegisterMap();
    DsFns_RegisterPriority();
    DsFns_RegisterGrid();
}
