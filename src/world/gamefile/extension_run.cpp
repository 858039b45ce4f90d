// Extension packages at run time: preparation into id tables, the initialisation and
// finalisation calls, calls by id and lookups by name, and the hooks that plug them in.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/ds_native.h"
#include "platform/system/external_library.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/bytecode.h"
#include "vm/calls/call.h"
#include "vm/debug/error_report.h"
#include "vm/calls/external_call.h"
#include "vm/code/script.h"
#include "platform/system/command_line.h"
#include "world/gamefile/extension_package.h"
#include "world/instances/instance.h"
#include "world/run/main_loop_hooks.h"

// Makes loaded packages callable and runs their start and end functions. Extension_Prepare defines
// each function through g_ExtensionDefine and files the returned index in s_ids under the
// function's id; Extension_Call goes from the id to that index and on to External_Call.
// Preparation therefore has to come after Extension_Load and before the initialisation calls.
// s_ids also points into the packages, so Extension_Free drops both together.
int32_t (*g_ExtensionDefine)(const char*, const char*, int32_t, int32_t, const int32_t*, int32_t) = External_Define;

namespace {

constexpr int32_t kCallerCleans = 12;
constexpr int32_t kStringType = 1;

// The tables indexed by function id (largest id + 1 entries).
struct IdTables {
    int32_t largest = 0;
    std::vector<int32_t> externalIndex;        // -1: no function
    std::vector<int32_t> kind;                 // 0: a defined function; -1: none
    std::vector<ExtensionFunction*> function;
};
IdTables s_ids;

const char* const kDroppedPackage = "QuonGames";

// Runs one file's initialisation or finalisation function; false ends the game.
bool RunFileFunction(const ExtensionPackage& pkg, const std::string& name, const char* word)
{
    if (name.empty())
        return true;
    // A script runs with a self and an other; this temporary instance serves as both and is
    // deleted on each path below.
    auto* scratch = new CInstance(0, 0, 0, -1, false);
    ScriptValue result;
    // Given a value up front, because ReleaseValue runs on it even when nothing was called.
    SetReal(result, 0.0);
    bool ok = true;
    const int32_t script = Script_FindByName(name.c_str());
    if (script >= 0) {
        if (!Script_Perform(script, scratch, scratch, 0, &result, nullptr)) {
            ShowError(g_LastErrorText && g_LastErrorText->text ? g_LastErrorText->text : "", true);
            ok = false;
        }
    } else {
        // The search covers the whole package, not just the file that names the function. The
        // loops run on after a match, so the null test is what makes the first one win.
        const ExtensionFunction* found = nullptr;
        for (const ExtensionFile& file : pkg.files)
            for (const ExtensionFunction& fn : file.functions)
                if (found == nullptr && fn.name == name)
                    found = &fn;
        if (found == nullptr) {
            char message[1024];
            std::snprintf(message, sizeof message, "Could not locate %s function %s", word, name.c_str());
            ShowError(message, true);
            ok = false;
        } else if (found->id >= 0 && found->id <= s_ids.largest && !s_ids.kind.empty() && s_ids.kind[size_t(found->id)] == 0) {
            // A function that is found but has no table entry is passed over without an error, and
            // ok stays true.
            External_Call(s_ids.externalIndex[size_t(found->id)], 0, nullptr, &result);
        }
    }
    ReleaseValue(result);
    Instance_Delete(scratch);
    return ok;
}

bool RunAll(bool initialise)
{
    for (ExtensionPackage* pkg : Extension_Packages()) {
        if (pkg == nullptr)
            continue;
        // The first failure stops the walk, so the files and packages after it are not run.
        for (const ExtensionFile& file : pkg->files)
            if (!RunFileFunction(*pkg, initialise ? file.initName : file.finalName,
                                 initialise ? "initialization" : "finalization"))
                return false;
    }
    return true;
}

// Drops the bool of Extension_Call to fit the hook; for an unknown id the caller's result stays as
// it was.
void CallById(int32_t id, int32_t argc, ScriptValue* args, ScriptValue* result)
{
    Extension_Call(id, argc, args, result);
}

}  // namespace

bool Extension_Prepare()
{
    g_ExternalCallsOff = !g_CommandLine.extensionCalls;
    std::vector<ExtensionPackage*>& packages = Extension_Packages();
    // Bound by reference so that the slot itself becomes null; the number of slots stays the same
    // and later loops skip it.
    for (ExtensionPackage*& pkg : packages)
        if (pkg != nullptr && pkg->name == kDroppedPackage) {
            delete pkg;
            pkg = nullptr;
        }
    // One pass finds the largest id before the tables are sized. Ids 3 and 7 give 8 entries, of
    // which six keep -1; with no functions there is a single unused entry.
    s_ids = IdTables{};
    for (ExtensionPackage* pkg : packages)
        if (pkg != nullptr)
            for (const ExtensionFile& file : pkg->files)
                for (const ExtensionFunction& fn : file.functions)
                    s_ids.largest = std::max(s_ids.largest, fn.id);
    const size_t size = size_t(s_ids.largest) + 1;
    s_ids.externalIndex.assign(size, -1);
    s_ids.kind.assign(size, -1);
    s_ids.function.assign(size, nullptr);
    for (ExtensionPackage* pkg : packages) {
        if (pkg == nullptr)
            continue;
        for (ExtensionFile& file : pkg->files)
            for (ExtensionFunction& fn : file.functions) {
                fn.package = pkg;
                // When two functions share an id, the later one takes the entry and the earlier
                // can no longer be reached by id.
                s_ids.function[size_t(fn.id)] = &fn;
                // Only string or not is passed on: argument types {1, 2} become flags {1, 0}.
                int32_t flags[17] = {};
                for (int32_t k = 0; k < fn.argCount && k < 16; ++k)
                    flags[k] = fn.argTypes[k] == kStringType ? 1 : 0;
                s_ids.externalIndex[size_t(fn.id)] =
                    g_ExtensionDefine(file.fileName.c_str(), fn.externalName.c_str(), fn.convention == kCallerCleans ? 0 : 1,
                                      fn.argCount, flags, fn.resultType == kStringType ? 1 : 0);
                // Set whatever index came back, which is how a function whose library failed stays
                // callable.
                s_ids.kind[size_t(fn.id)] = 0;
            }
    }
    return true;
}

bool Extension_Initialize() { return RunAll(true); }
bool Extension_Finalize() { return RunAll(false); }

bool Extension_Call(int32_t id, int32_t argc, ScriptValue* args, ScriptValue* result)
{
    // Before preparation and after Extension_Free, largest is 0 and the tables are empty, so id 0
    // passes the range test and only the empty test stops it from indexing nothing.
    if (id < 0 || id > s_ids.largest || s_ids.kind.empty() || s_ids.kind[size_t(id)] != 0)
        return false;
    External_Call(s_ids.externalIndex[size_t(id)], argc, args, result);
    return true;
}

int32_t Extension_FindFunction(const char* name)
{
    if (name == nullptr)
        return -1;
    // A package's first function of that name answers for it; a negative id sends the search
    // on to the next package.
    auto firstIn = [name](const ExtensionPackage& pkg) -> const ExtensionFunction* {
        for (const ExtensionFile& file : pkg.files)
            for (const ExtensionFunction& fn : file.functions)
                if (fn.name == name)
                    return &fn;
        return nullptr;
    };
    // Searches the packages and not s_ids, so names can be looked up before preparation too.
    for (const ExtensionPackage* pkg : Extension_Packages())
        if (pkg != nullptr)
            if (const ExtensionFunction* fn = firstIn(*pkg); fn != nullptr && fn->id >= 0)
                return fn->id;
    return -1;
}

void Extension_Free()
{
    Extension_FreePackages();
    s_ids = IdTables{};
}

void Extension_Install()
{
    g_ExtensionCall = CallById;
    g_FindExtensionFunction = Extension_FindFunction;
    g_GameLoopHooks.extensionsInitialize = Extension_Initialize;
    g_GameLoopHooks.extensionsFinalize = Extension_Finalize;
    g_ExternalCallbacks = {DsMap_CreateWithPairs, DsMap_InsertReal, DsMap_InsertString};
}

void Extension_Shutdown()
{
    // Once the definitions are dropped, the indices in s_ids refer to nothing until Extension_Free
    // clears them, so no extension call may come in between.
    External_UnloadAll();
    ExternalTable_Resize(0);
    Extension_Free();
}
