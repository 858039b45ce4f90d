// The registrar of the "Action.." group.
#include "builtins/actions/action_families.h"

#include <cstring>

#include "core/memory/memory.h"
#include "core/text/text.h"
#include "script/value.h"
#include "vm/values/value_text.h"
#include "vm/calls/builtin_table.h"
#include "vm/run/running_event.h"
#include "world/instances/instance.h"

namespace {

// The actions kept for old games that do nothing here.
void F_ActionNothing(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) {}

// Registering the names keeps them in the function table with their argument counts, so a lookup
// finds them even though the call has no effect.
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

// Handlers add this offset unconditionally; it is 0 when the action is not relative or when no
// instance is running.
float Action_RelX(const CInstance* self) { return Argument_Relative && self != nullptr ? self->i_x : 0.0f; }
float Action_RelY(const CInstance* self) { return Argument_Relative && self != nullptr ? self->i_y : 0.0f; }

std::string Action_CaptionText(const ScriptValue* value)
{
    ValueTextBuffer buffer = {static_cast<char*>(MEMORY_ALLOC_OR_END(16)), 0, 16};
    // The terminator makes the buffer a valid empty string before anything is appended.
    buffer.data[0] = '\0';
    AppendValueText(&buffer, value);
    ConvertHashNewlines(buffer.data);
    // The pointer is read back from the buffer because AppendValueText receives the struct by
    // address and can change it. The text must be copied before the block is freed.
    std::string text = buffer.data != nullptr ? buffer.data : "";
    MEMORY_FREE(buffer.data);
    return text;
}

// Searches the table from the start and calls the first exact match. An unknown name does nothing
// and leaves result untouched, and argc is not checked against the registered count.
void Action_CallBuiltin(const char* name, ScriptValue* result, CInstance* self, CInstance* other, int argc,
                        ScriptValue* args)
{
    for (int32_t i = 0; i < g_BuiltinCount; ++i)
        if (std::strcmp(g_BuiltinFunctions[i].name, name) == 0) {
            g_BuiltinFunctions[i].fn(result, self, other, argc, args);
            return;
        }
}

void Function_Action_Init()
{
    ActionFns_RegisterMotion();
    ActionFns_RegisterInstances();
    ActionFns_RegisterTests();
    ActionFns_RegisterFlow();
    ActionFns_RegisterScore();
    ActionFns_RegisterParticles();
    ActionFns_RegisterHost();
    ActionFns_RegisterDrawing();
    RegisterStubs();
}
