// Timeline asset built-ins of the "Resource.." group: testing and naming timelines, making and
// deleting them, and editing their moments at run time. A missing timeline changes nothing.
#include "builtins/resources/resource_families.h"
#include "core/system/console.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/events/timeline.h"

namespace {

// Turns script calls into operations on the timeline table and on single CTimeLine objects.
// Existence, names, creation and deletion work by id, while the calls that edit or measure a
// timeline first fetch its pointer and skip the work when it is null. The pointer is looked up
// anew in each call and never kept, so a deletion between two calls leaves nothing stale here. The
// registration function at the end attaches the script names.
void F_TimeLineExists(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, TimeLine_Exists(GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_TimeLineName(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetValueString(result, TimeLine_Name(GetArgInt32(args, 0)));
}

void F_TimeLineAdd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    SetReal(*result, double(TimeLine_Add()));
}

void F_TimeLineDelete(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    // The deletion itself tells whether the timeline existed, so no separate lookup is made; the
    // script gets 0 along with the error report.
    if (!TimeLine_Delete(GetArgInt32(args, 0))) {
        ReportScriptError("Trying to delete non-existing timeline.", false);
        SetReal(*result, 0.0);
        return;
    }
    SetReal(*result, 1.0);
}

void F_TimeLineMomentClear(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CTimeLine* line = TimeLine_Data(GetArgInt32(args, 0)))
        line->ClearMoment(GetArgInt32(args, 1));
}

void F_TimeLineClear(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    if (CTimeLine* line = TimeLine_Data(GetArgInt32(args, 0)))
        line->Clear();
}

void F_TimeLineMomentAdd(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*)
{
    // The arguments are not read and no timeline changes; the name stays registered so that a call
    // still finds a handler and gets 0.
    DebugConsole->Output("timeline_moment_add :: deprecated function\n");
    SetReal(*result, 0.0);
}

// At a step that already has a moment, the script replaces what the moment held.
void F_TimeLineMomentAddScript(ScriptValue*, CInstance*, CInstance*, int, ScriptValue* args)
{
    CTimeLine* line = TimeLine_Data(GetArgInt32(args, 0));
    if (line == nullptr)
        return;
    const int32_t step = GetArgInt32(args, 1);
    const int32_t script = GetArgInt32(args, 2);
    // FindExact answers an index, and 0 is a valid one, so the test is against negative values and
    // not against zero.
    if (line->FindExact(step) >= 0)
        line->SetScriptMoment(step, script);
    else
        line->AddScriptMoment(step, script);
}

void F_TimeLineSize(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const CTimeLine* line = TimeLine_Data(GetArgInt32(args, 0));
    SetReal(*result, line ? double(line->GetCount()) : -1.0);
}

void F_TimeLineMaxMoment(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const CTimeLine* line = TimeLine_Data(GetArgInt32(args, 0));
    // Takes the time of the last entry: with 3 moments it asks for index 2. This is the largest
    // step only as long as the timeline keeps its moments in ascending order.
    SetReal(*result, line ? double(line->GetTime(line->GetCount() - 1)) : -1.0);
}

}  // namespace

void ResourceFns_RegisterTimeLines()
{
    // Both timeline_name and timeline_get_name lead to the same handler.
    Function_Add("timeline_name", F_TimeLineName, 1, 0);
    Function_Add("timeline_exists", F_TimeLineExists, 1, 0);
    Function_Add("timeline_get_name", F_TimeLineName, 1, 0);
    Function_Add("timeline_add", F_TimeLineAdd, 0, 0);
    Function_Add("timeline_delete", F_TimeLineDelete, 1, 0);
    Function_Add("timeline_moment_clear", F_TimeLineMomentClear, 2, 0);
    Function_Add("timeline_clear", F_TimeLineClear, 1, 0);
    Function_Add("timeline_moment_add", F_TimeLineMomentAdd, 3, 0);
    Function_Add("timeline_moment_add_script", F_TimeLineMomentAddScript, 3, 0);
    Function_Add("timeline_size", F_TimeLineSize, 1, 0);
    Function_Add("timeline_max_moment", F_TimeLineMaxMoment, 1, 0);
}
