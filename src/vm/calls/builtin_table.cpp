// Registration and name lookup of the built-in functions.
#include "vm/calls/builtin_table.h"

#include <cerrno>
#include <cstring>

#include "core/memory/memory.h"
#include "core/system/console.h"
#include "vm/code/bytecode.h"
#include "vm/debug/vm_error.h"

// Keeps the built-ins in one growing array, where a function's position is the index that calls
// use. Function_Add appends to it, Function_Replace swaps the code behind an existing name, and
// Function_Find turns a name into an index, asking the script and extension lookups first if they
// are installed. The refusal functions use the current built-in to name who ran out of memory.
BuiltinFunction* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinCount = 0;
int32_t g_BuiltinCapacity = 0;
BuiltinFunction* g_CurrentFunction = nullptr;
FunctionNameLookup g_FindScriptByName = nullptr;
FunctionNameLookup g_FindExtensionFunction = nullptr;

void Function_ReportRefusal()
{
    // Once per built-in and frame: a call that meets many refusals (a decoded text's every
    // entry, a loop of adds, two built-ins in turn) says so once for each.
    static uint32_t s_runnerFrame = 0;
    uint32_t& said = g_CurrentFunction ? g_CurrentFunction->refusalFrame : s_runnerFrame;
    // One is added because 0 means no line yet; otherwise a refusal in frame 0 would match the
    // initial value and print nothing.
    const uint32_t frame = MemoryManager::Frame() + 1;
    if (said != frame) {
        said = frame;
        DebugConsole->Output("%s :: out of memory\n", g_CurrentFunction ? g_CurrentFunction->name : "runner");
    }
    // Set after the line: writing it may change errno.
    errno = ENOMEM;
}

void Function_EndRefusal()
{
    if (g_CurrentFunction == nullptr)
        MemoryManager::OnRefused();
    RuntimeError("%s :: out of memory", g_CurrentFunction->name);
}

void Function_Add(const char* name, BuiltinFn fn, int32_t argCount, uint8_t flag)
{
    if (g_BuiltinCount == g_BuiltinCapacity) {
        int32_t capacity = g_BuiltinCapacity + kBuiltinGrowStep;
        // Growth may move the array, so pointers to entries hold only until then, while indexes
        // stay good. On refusal the old table is kept and this function is not added.
        void* grown = MemoryManager::Realloc(g_BuiltinFunctions, sizeof(BuiltinFunction) * capacity,
                                             __FILE__, __LINE__);
        if (!grown)
            return;
        g_BuiltinFunctions = static_cast<BuiltinFunction*>(grown);
        g_BuiltinCapacity = capacity;
    }
    BuiltinFunction& f = g_BuiltinFunctions[g_BuiltinCount++];
    // Zeroing the whole field and copying at most 63 characters guarantees the terminator. A null
    // name leaves an empty one, which Function_Find rejects.
    std::memset(f.name, 0, sizeof f.name);
    if (name)
        std::strncpy(f.name, name, sizeof f.name - 1);
    f.fn = fn;
    f.argCount = argCount;
    f.flag = flag;
    f.marker = -1;
    f.refusalFrame = 0;
}

void Function_Replace(const char* name, BuiltinFn fn)
{
    if (!name)
        return;
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
        if (std::strcmp(g_BuiltinFunctions[i].name, name) == 0) {
            // Index, argument count and flag stay as registered, so indexes resolved earlier reach
            // the new code. With duplicate names the first entry is changed, the same one
            // Function_Find returns.
            g_BuiltinFunctions[i].fn = fn;
            return;
        }
    }
}

bool Function_Find(const char* name, int32_t* index)
{
    *index = -1;
    if (!name || !*name)
        return false;
    if (g_FindScriptByName) {
        int32_t script = g_FindScriptByName(name);
        // Index 0 is a valid script, hence the test for negative. Script 7 becomes 100007, and it
        // hides a built-in of the same name.
        if (script >= 0) {
            *index = bc::kScriptFunctionBase + script;
            return true;
        }
    }
    if (g_FindExtensionFunction) {
        int32_t ext = g_FindExtensionFunction(name);
        if (ext >= 0) {
            *index = bc::kExtensionFunctionBase + ext;
            return true;
        }
    }
    if (std::strcmp(name, "script_execute") == 0) {
        *index = bc::kScriptExecuteIndex;
        return true;
    }
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
        if (std::strcmp(g_BuiltinFunctions[i].name, name) == 0) {
            *index = i;
            return true;
        }
    }
    return false;
}

void Function_GetInfo(int32_t index, const char** name, BuiltinFn* fn, int32_t* argCount,
                      uint8_t* flag)
{
    if (index < 0 || index >= g_BuiltinCount)
        return;
    const BuiltinFunction& f = g_BuiltinFunctions[index];
    if (name)
        *name = f.name;
    if (fn)
        *fn = f.fn;
    if (argCount)
        *argCount = f.argCount;
    if (flag)
        *flag = f.flag;
}

void Function_FreeTable()
{
    MemoryManager::Free(g_BuiltinFunctions);
    g_BuiltinFunctions = nullptr;
    g_BuiltinCount = 0;
    // With capacity and count both 0, the next Function_Add allocates a new table.
    g_BuiltinCapacity = 0;
    // It points into the array just freed.
    g_CurrentFunction = nullptr;
}
