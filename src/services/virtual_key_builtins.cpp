// The virtual-key built-ins.
#include "services/virtual_key_builtins.h"

#include "platform/input/virtual_keys.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

int32_t IntArg(int argc, ScriptValue* args, int i) { return i < argc ? GetArgInt32(args, i) : 0; }

// The slot of a handle argument, or -1 after reporting a handle outside 1..128 (not fatal:
// the game goes on).
int32_t SlotArg(int argc, ScriptValue* args)
{
    const int32_t handle = IntArg(argc, args, 0);
    if (handle < 1 || handle > kVirtualKeySlots) {
        ReportScriptError("Illegal virtual key handle", false);
        return -1;
    }
    return handle - 1;
}

}  // namespace

void F_VirtualKeyAdd(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*r, VirtualKey_Add(IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2),
                               IntArg(argc, args, 3), IntArg(argc, args, 4)));
}

void F_VirtualKeyDelete(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (const int32_t slot = SlotArg(argc, args); slot >= 0)
        VirtualKey_Delete(slot);
}

void F_VirtualKeyShow(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (const int32_t slot = SlotArg(argc, args); slot >= 0)
        VirtualKey_SetVisible(slot, true);
}

void F_VirtualKeyHide(ScriptValue*, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (const int32_t slot = SlotArg(argc, args); slot >= 0)
        VirtualKey_SetVisible(slot, false);
}

void Services_RegisterVirtualKeys()
{
    Function_Add("Quon_AddVirtualKey", F_VirtualKeyAdd, 5, 0);
    Function_Add("virtual_key_add", F_VirtualKeyAdd, 5, 0);
    Function_Add("Quon_DeleteVirtualKey", F_VirtualKeyDelete, 1, 0);
    Function_Add("virtual_key_delete", F_VirtualKeyDelete, 1, 0);
    Function_Add("Quon_ShowVirtualKey", F_VirtualKeyShow, 1, 0);
    Function_Add("virtual_key_show", F_VirtualKeyShow, 1, 0);
    Function_Add("Quon_HideVirtualKey", F_VirtualKeyHide, 1, 0);
    Function_Add("virtual_key_hide", F_VirtualKeyHide, 1, 0);
}
