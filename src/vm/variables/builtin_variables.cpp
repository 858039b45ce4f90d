// Built-in variable registry with its name hash.
#include "vm/variables/builtin_variables.h"

#include <cstring>

#include "core/memory/memory.h"
#include "core/system/console.h"
#include "core/containers/open_hash_map.h"
#include "script/value.h"
#include "script/variable_names.h"

// An entry's position is its index, the number that lookups return and the other functions take.
// Entries are filled from the front and own their name copies.
BuiltinVariable g_BuiltinVariables[kMaxBuiltinVariables];
int32_t g_BuiltinVariableCount = 0;
// Indices below this came from the instance stage of Variable_InitBuiltIns; those from it upwards
// were registered later.
int32_t Variable_FirstGlobalBuiltIn = 0;
// Both hooks must be set before Variable_InitBuiltIns runs, which skips a null one.
void (*g_RegisterInstanceBuiltIns)() = nullptr;
void (*g_RegisterGlobalBuiltIns)() = nullptr;

namespace {

void PrintMessage(const char* text)
{
    DebugConsole->Output("ShowMessage: %s\n", text);
}

// Names compare by text after the hash matches, so two names that share a hash stay apart.
OpenHashMap<const char*, int32_t>* s_names = nullptr;

} // namespace

void (*g_ShowMessage)(const char* text) = PrintMessage;

void Variable_FreeBuiltIns()
{
    // Clearing every slot, not just the counted ones, leaves null names behind, so a repeated call
    // deletes nothing twice.
    for (int32_t i = 0; i < kMaxBuiltinVariables; ++i) {
        delete[] g_BuiltinVariables[i].name;
        g_BuiltinVariables[i] = {nullptr, nullptr, nullptr, false, false};
    }
    g_BuiltinVariableCount = 0;
    delete s_names;
    s_names = nullptr;
}

void Variable_InitBuiltIns()
{
    // Starting from an empty table keeps a second initialisation from appending duplicates; it
    // also drops anything registered beforehand.
    Variable_FreeBuiltIns();
    s_names = new OpenHashMap<const char*, int32_t>(128);
    // A lookup that is already installed stays in place.
    if (!g_VariableNames.findBuiltIn)
        g_VariableNames.findBuiltIn = Variable_FindBuiltIn;
    if (!g_VariableNames.builtInName)
        g_VariableNames.builtInName = Variable_GetBuiltInName;
    if (g_RegisterInstanceBuiltIns)
        g_RegisterInstanceBuiltIns();
    // This must sit between the two hooks: if the first registers 40 variables, the boundary is 40
    // and the second starts at index 40.
    Variable_FirstGlobalBuiltIn = g_BuiltinVariableCount;
    if (g_RegisterGlobalBuiltIns)
        g_RegisterGlobalBuiltIns();
}

void Variable_AddBuiltIn(const char* name, BuiltinGetter getter, BuiltinSetter setter)
{
    if (g_BuiltinVariableCount >= kMaxBuiltinVariables) {
        // A full table leaves the count unchanged, which Variable_AddGameBuiltIn uses to detect
        // the refusal.
        g_ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    // Registration also works while no map exists, before initialisation or after a free.
    if (!s_names)
        s_names = new OpenHashMap<const char*, int32_t>(128);
    BuiltinVariable& v = g_BuiltinVariables[g_BuiltinVariableCount];
    delete[] v.name;
    size_t length = name ? std::strlen(name) : 0;
    v.name = new char[length + 1];
    std::memcpy(v.name, name ? name : "", length);
    v.name[length] = '\0';
    v.getter = getter;
    v.setter = setter;
    v.settable = setter != nullptr;
    v.game = false;
    // The first registration of a name keeps it.
    // A name left out would be taken for a game's own variable.
    if (!s_names->Find(v.name) && !s_names->Insert(v.name, g_BuiltinVariableCount))
        MemoryManager::OnRefused();
    // A repeated name still takes a slot of its own, reachable by index, while lookup by name
    // keeps giving the first one.
    ++g_BuiltinVariableCount;
}

void Variable_AddGameBuiltIn(const char* name, BuiltinGetter getter, BuiltinSetter setter)
{
    const int32_t before = g_BuiltinVariableCount;
    Variable_AddBuiltIn(name, getter, setter);
    // The flag is set afterwards because Variable_AddBuiltIn clears it.
    if (g_BuiltinVariableCount > before)
        g_BuiltinVariables[before].game = true;
}

// Any index may be passed, including the -1 of a failed lookup, which gives false. Game built-ins
// are excluded even when they lie below the boundary.
bool Variable_BuiltInReadsInstance(int32_t index)
{
    return index >= 0 && index < g_BuiltinVariableCount && index < Variable_FirstGlobalBuiltIn &&
           !g_BuiltinVariables[index].game;
}

int32_t Variable_FindBuiltIn(const char* name)
{
    if (!name || !s_names)
        return -1;
    const int32_t* index = s_names->Find(name);
    return index ? *index : -1;
}

const char* Variable_GetBuiltInName(int32_t index)
{
    if (index < 0 || index >= g_BuiltinVariableCount)
        return "<unknown built-in variable>";
    // The text belongs to the table and lasts until Variable_FreeBuiltIns.
    return g_BuiltinVariables[index].name;
}
