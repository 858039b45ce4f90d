// A gone instance's value reaches the live instance holding its id, as the id does.
#include "vm/variables/gone_instance.h"

#include "vm/debug/vm_error.h"
#include "vm/links/world_link.h"

QNObjectBase* GoneInstance_Live(QNObjectBase* gone)
{
    if (g_VMWorld.instanceIdOf == nullptr || g_VMWorld.findById == nullptr)
        return nullptr;
    QNObjectBase* live = g_VMWorld.findById(g_VMWorld.instanceIdOf(gone));
    return live != nullptr && !live->IsGone() ? live : nullptr;
}

QNObjectBase* GoneInstance_Reach(QNObjectBase* gone, bool read)
{
    if (QNObjectBase* live = GoneInstance_Live(gone))
        return live;
    const int32_t id = g_VMWorld.instanceIdOf ? g_VMWorld.instanceIdOf(gone) : -1;
    // The messages of a read and of a write through a missing instance's id.
    if (read)
        VM_Error(nullptr, "Unable to find any instance for object index '%d' name '%s'", id, "<undefined>");
    else
        RuntimeError("Unable to find any instance for object index '%d'", id);
    return nullptr;
}
