// alarm_set and alarm_get of the "Misc.." group: self's twelve alarm counters.
#include "builtins/misc/misc_families.h"

#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/instances/instance.h"

namespace {

// Both built-ins check this first, so only 0 to kInstanceAlarmCount - 1 ever reaches the instance.
bool AlarmIndex(int32_t index) { return index >= 0 && index < kInstanceAlarmCount; }

void F_AlarmSet(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    const int32_t steps = GetArgInt32(args, 1);
    // Without a self, or with an index outside the range, the call changes nothing and raises no
    // error.
    if (self != nullptr && AlarmIndex(index))
        self->SetAlarm(index, steps);
}

void F_AlarmGet(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args)
{
    const int32_t index = GetArgInt32(args, 0);
    // The same two cases answer -1 here instead of reading a counter.
    SetReal(*result, self != nullptr && AlarmIndex(index) ? self->GetAlarm(index) : -1);
}

}  // namespace

void MiscFns_RegisterAlarms()
{
    Function_Add("alarm_set", F_AlarmSet, 2, 0);
    Function_Add("alarm_get", F_AlarmGet, 1, 0);
}
