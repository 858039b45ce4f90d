// The script table: loading it from the game data, preparing every script's code object, the
// lookups, and running a script from native code.
#include "vm/code/script.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/containers/open_hash_map.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_error.h"

// Turns the game data's script chunk into parallel arrays indexed by script number, and answers
// lookups and calls from them. Script_Load fills the arrays and then indexes the names;
// Script_Prepare must come next, since scripts have no code object until it runs. It runs the
// global code first and, in object-globals mode, the script bodies through Script_Perform, the
// same entry native callers use. The lookups share g_Scripts and s_byName, which Script_FreeAll
// drops together because the index's keys point into the table's names.
ScriptTable g_Scripts = {nullptr, nullptr, nullptr, 0};
void (*g_ScriptWaitForDebugger)() = nullptr;

namespace {

constexpr const char* kTag = "Files/Script/Script_Main";

// The table's names to their index, the last entry of equal names as the lookup answers; its
// keys are the table's own copies. Made by Script_Load, dropped with the table; unmade (an
// empty table, or no memory for it), the lookup scans the names instead.
using NameIndex = OpenHashMap<const char*, int32_t>;
NameIndex s_byName{NameIndex::Unmade{}};

void IndexNames()
{
    s_byName.Unmake();
    int capacity = 8;
    // Doubles until 60% of the capacity holds every name plus one: 10 scripts need 11, so 8 (4.8)
    // and 16 (9.6) are too small and 32 (19.2) is taken. The 1 << 30 bound keeps the doubling from
    // overflowing int.
    while (capacity < (1 << 30) && double(capacity) * 0.6 < double(g_Scripts.count) + 1.0)
        capacity *= 2;
    if (!s_byName.Make(capacity))
        return;
    // In table order, so that a later entry of a name replaces an earlier one.
    for (int32_t i = 0; i < g_Scripts.count; ++i)
        if (g_Scripts.names[i] && !s_byName.Insert(g_Scripts.names[i], i)) {
            // A partial index would be worse than none: Script_FindByName takes a miss in a made
            // index as final and would answer -1 for the names left out.
            s_byName.Unmake();
            return;
        }
}

uint32_t ReadU32(const uint8_t* p)
{
    // Copied rather than read through a cast pointer, as file offsets need not be aligned for a
    // uint32_t.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The NUL-terminated text at a file offset of the game file, or null when it does not fit.
const char* TextAt(uint32_t offset)
{
    const GameCodeSource& g = g_GameCode;
    if (!g.image || offset == 0 || offset >= g.imageSize)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(g.image + offset);
    // The search for the NUL stops at the image's end, so a returned text can be read as a C
    // string without leaving the image. It points into the image and must not be freed.
    return std::memchr(text, 0, g.imageSize - offset) ? text : nullptr;
}

bool LoadFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LoadFailed(const char* format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Printed before the table is freed; returning false lets Script_Load report, clean up and
    // leave in one statement.
    DebugConsole->Output("Script_Load: %s\n", message);
    Script_FreeAll();
    return false;
}

bool HasBytecode(const CScript* s)
{
    return s->code && s->code->bytecode && s->code->bytecode->length > 0;
}

} // namespace

CScript::~CScript()
{
    // The name is not freed here, since it lies in the game image; text is a copy of its own.
    delete code;
    MemoryManager::Free(text);
}

bool Script_Load(const uint8_t* payload, size_t size)
{
    Script_FreeAll();
    g_FindScriptByName = Script_FindByName;
    if (!payload || size == 0)
        return true;
    if (size < 4)
        return LoadFailed("the script chunk is %zu bytes long", size);
    const uint32_t count = ReadU32(payload);
    // Dividing the size avoids the overflow that multiplying a huge count could bring. With 12
    // bytes there is room for (12 - 4) / 4 = 2 offsets, so a count of 3 is refused.
    if (count > (size - 4) / 4)
        return LoadFailed("the script chunk lists %u scripts in %zu bytes", count, size);
    if (count == 0)
        return true;
    g_Scripts.scripts = static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*) * count, kTag, __LINE__, true));
    g_Scripts.names = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * count, kTag, __LINE__, true));
    g_Scripts.entries =
        static_cast<ScriptEntry*>(MemoryManager::Alloc(sizeof(ScriptEntry) * count, kTag, __LINE__, true));
    if (!g_Scripts.scripts || !g_Scripts.names || !g_Scripts.entries)
        return LoadFailed("no memory for %u scripts", count);
    // Set only once all three arrays exist: Script_FreeAll indexes scripts up to count, so after a
    // failed allocation it must still find 0 here.
    g_Scripts.count = int32_t(count);

    const GameCodeSource& g = g_GameCode;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(payload + 4 + 4 * size_t(i));
        if (at == 0)
            continue;
        // The offset is compared with the size first, so that the unsigned subtraction cannot
        // wrap. In an image of 100 bytes a record at 92 just fits its 8 bytes; one at 96 has only
        // 4 and is refused.
        if (!g.image || at > g.imageSize || g.imageSize - at < 8)
            return LoadFailed("script %u lies outside the game file (offset %u)", i, at);
        const uint8_t* record = g.image + at;
        const char* name = TextAt(ReadU32(record));
        if (!name)
            return LoadFailed("script %u has no name inside the game file (offset %u)", i, at);
        auto* script = new CScript();
        script->name = name;
        if (g.hasCodeChunk) {
            script->codeIndex = int32_t(ReadU32(record + 4));
        } else {
            const char* text = TextAt(ReadU32(record + 4));
            script->text = DuplicateString(text ? text : "");
        }
        g_Scripts.scripts[i] = script;
        g_Scripts.names[i] = DuplicateString(name);
    }
    // Must follow the loop, as the index keeps pointers to the name copies made there.
    IndexNames();
    return true;
}

bool Script_Prepare(const uint8_t* globalEntries, int32_t globalCount)
{
    // The code objects are made anew: what calls learnt of the old ones goes.
    if (g_Scripts.entries)
        std::memset(g_Scripts.entries, 0, sizeof(ScriptEntry) * size_t(g_Scripts.count));
    for (int32_t i = 0; i < g_Scripts.count; ++i) {
        CScript* script = g_Scripts.scripts[i];
        if (!script)
            continue;
        if (!g_GameCode.hasCodeChunk) {
            char message[1024];
            std::snprintf(message, sizeof message, "COMPILATION ERROR in Script: %s\n%s", script->name, "");
            ShowError(message, true);
            return false;
        }
        delete script->code;
        script->code = new CCode(script->codeIndex);
    }

    QNObjectBase* global = Variable_GlobalObject();
    for (int32_t i = 0; i < globalCount && globalEntries; ++i) {
        // Each global entry gets a temporary code object, gone at the end of its turn; no script
        // in the table refers to it.
        CCode code(int32_t(ReadU32(globalEntries + 4 * size_t(i))));
        ScriptValue scratch;
        SetUndefined(scratch);
        Code_Execute(global, global, &code, &scratch, 0);
        ReleaseValue(scratch);
    }

    if (g_VariableNames.objectGlobals) {
        if (g_ScriptWaitForDebugger)
            g_ScriptWaitForDebugger();
        // The script bodies define the functions they declare.
        for (int32_t i = 0; i < g_Scripts.count; ++i) {
            CScript* script = g_Scripts.scripts[i];
            // A nonzero start offset marks a function lying inside another script's bytecode; only
            // code that starts its buffer is a script's own body.
            if (!script || !script->code || script->code->startOffset != 0)
                continue;
            ScriptValue scratch;
            SetUnset(scratch);
            Script_Perform(i, global, global, 0, &scratch, nullptr);
            ReleaseValue(scratch);
        }
    }
    return true;
}

int32_t Script_Count()
{
    return g_Scripts.count;
}

CScript* Script_Get(int32_t index)
{
    if (index < 0 || index >= g_Scripts.count)
        return nullptr;
    return g_Scripts.scripts[index];
}

bool Script_Exists(int32_t index)
{
    return Script_Get(index) != nullptr;
}

const char* Script_GetName(int32_t index)
{
    if (!Script_Exists(index) || !g_Scripts.names[index])
        return "<undefined>";
    return g_Scripts.names[index];
}

int32_t Script_FindByName(const char* name)
{
    if (!name)
        return -1;
    if (s_byName.Made()) {
        const int32_t* index = s_byName.Find(name);
        return index ? *index : -1;
    }
    // Scanned from the end to agree with the index: for the names a, b, a both answer 2 for a.
    for (int32_t i = g_Scripts.count - 1; i >= 0; --i)
        if (g_Scripts.names[i] && std::strcmp(g_Scripts.names[i], name) == 0)
            return i;
    return -1;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (int32_t i = 0; i < g_Scripts.count; ++i) {
        CScript* s = g_Scripts.scripts[i];
        if (s && s->code && s->code->codeIndex == codeIndex)
            return s;
    }
    return nullptr;
}

CScript* Script_FindEnclosing(const char* name)
{
    const CScript* named = Script_Get(Script_FindByName(name));
    if (!named || !named->code || !named->code->bytecode)
        return nullptr;
    const uint8_t* bytes = named->code->bytecode->bytecode;
    for (int32_t i = g_Scripts.count - 1; i >= 0; --i) {
        CScript* s = g_Scripts.scripts[i];
        // A declared function shares its bytecode with the enclosing script, so equal byte
        // pointers identify the pair and start offset 0 picks the body. A name that is itself such
        // a body can find itself.
        if (s && s->code && s->code->startOffset == 0 && s->code->bytecode &&
            s->code->bytecode->bytecode == bytes)
            return s;
    }
    return nullptr;
}

bool Script_Perform(int32_t index, QNObjectBase* self, QNObjectBase* other, int32_t argc,
                    ScriptValue* result, const ScriptArguments* args)
{
    CScript* script = Script_Get(index);
    if (!script)
        return false;
    if (!HasBytecode(script))
        return true;
    ScriptValue* values = args ? args->values : nullptr;
    // Without values argc must be 0, or the release loop below would index a null pointer. The
    // caller's argc decides how many are used; args->count is not read.
    if (!values)
        argc = 0;
    // With the interpreter switched off nothing runs, yet the arguments are still released and the
    // call returns true.
    if (g_VMSwitches.interpreterOn) {
        g_ErrorPending = false;
        VM_ExecCode(script->code, self, other, result, nullptr, argc, values, 0, nullptr);
    }
    for (int32_t i = 0; i < argc; ++i)
        ReleaseValue(values[i]);
    return true;
}

void Script_FreeAll()
{
    // Dropped before the names are freed, because its keys are those same pointers.
    s_byName.Unmake();
    for (int32_t i = 0; i < g_Scripts.count; ++i) {
        delete g_Scripts.scripts[i];
        if (g_Scripts.names)
            MemoryManager::Free(g_Scripts.names[i]);
    }
    MemoryManager::Free(g_Scripts.scripts);
    MemoryManager::Free(g_Scripts.names);
    MemoryManager::Free(g_Scripts.entries);
    // Zeroing the count and pointers makes a repeated call harmless, which Script_Load relies on:
    // it frees at its start and again through LoadFailed.
    g_Scripts = {nullptr, nullptr, nullptr, 0};
}

void Script_Shutdown()
{
    Script_FreeAll();
}
