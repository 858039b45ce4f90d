// Variable ids and name tables.
#include "script/variable_names.h"

#include <cstdio>
#include <cstring>

#include "core/containers/array.h"
#include "core/memory/memory.h"
#include "core/containers/open_hash_map.h"
#include "script/value.h"

VariableNameContext g_VariableNames;

namespace {

using NameHash = OpenHashMap<const char*, int32_t>;

constexpr int kInitialSlots = 8;
constexpr int kGrowStep = 8;
constexpr int kHashCapacity = 128;
const char kUnknown[] = "<unknown variable>";
const char kUnknownBuiltIn[] = "<unknown built-in variable>";

struct LocalNames {
    char* codeName;
    int32_t count;
    char** names;
};

struct NameList {
    char** items;
    int32_t count;
    int32_t capacity;
};

cARRAY_CLASS_LIST<char> g_globals;
cARRAY_CLASS_LIST<char> g_instances;
bool g_arraysMade;
NameHash* g_instanceHash;
LocalNames* g_locals;
int32_t g_localCount;
NameList g_combined;

void EnsureTables() {
    if (!g_arraysMade) {
        g_globals.growStep = kGrowStep;
        g_instances.growStep = kGrowStep;
        g_globals.Resize(kInitialSlots);
        g_instances.Resize(kInitialSlots);
        g_arraysMade = true;
    }
    if (!g_instanceHash) g_instanceHash = new NameHash(kHashCapacity);
}

void FreeNames(cARRAY_CLASS_LIST<char>& list) {
    for (int i = 0; i < list.count; ++i) MemoryManager::Free(list.items[i]);
}

void FreeHash() {
    if (!g_instanceHash) return;
    for (int i = 0; i < g_instanceHash->Capacity(); ++i) {
        const NameHash::Entry& e = g_instanceHash->EntryAt(i);
        if (e.hash != 0) MemoryManager::Free(const_cast<char*>(e.key));
    }
    delete g_instanceHash;
    g_instanceHash = nullptr;
}

void FreeLocals() {
    for (int32_t r = 0; r < g_localCount; ++r) {
        MemoryManager::Free(g_locals[r].codeName);
        for (int32_t i = 0; i < g_locals[r].count; ++i) MemoryManager::Free(g_locals[r].names[i]);
        MemoryManager::Free(g_locals[r].names);
    }
    MemoryManager::Free(g_locals);
    g_locals = nullptr;
    g_localCount = 0;
}

void FreeCombined() {
    for (int32_t i = 0; i < g_combined.count; ++i) MemoryManager::Free(g_combined.items[i]);
    MemoryManager::Free(g_combined.items);
    g_combined = NameList{};
}

bool SameName(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

// Stores a copy of name at slot of list, raising its count; the slot must be
// inside the capacity.
void StoreName(cARRAY_CLASS_LIST<char>& list, int32_t slot, const char* name) {
    MemoryManager::Free(list.items[slot]);
    list.items[slot] = DuplicateString(name);
    if (list.count < slot + 1) list.count = slot + 1;
}

// Adds a copy of name to the hash under slot; an equal name already present
// keeps its first slot, which is the one lookups answer with.
void HashName(const char* name, int32_t slot) {
    EnsureTables();
    if (g_instanceHash->Find(name)) return;
    g_instanceHash->Insert(DuplicateString(name), slot);
}

int32_t FindInList(const cARRAY_CLASS_LIST<char>& list, const char* name) {
    int32_t limit = list.count < list.capacity ? list.count : list.capacity;
    for (int32_t s = 0; s < limit; ++s)
        if (SameName(list.items[s], name)) return s;
    return -1;
}

// First empty element of the list (or a new one at its end) takes a copy.
int32_t AddName(cARRAY_CLASS_LIST<char>& list, const char* name) {
    char* copy = DuplicateString(name);
    int32_t slot = list.Add(copy);
    if (slot < 0) MemoryManager::Free(copy);
    return slot;
}

const LocalNames* FindLocalRecord(const char* codeName) {
    for (int32_t r = 0; r < g_localCount; ++r)
        if (SameName(g_locals[r].codeName, codeName)) return &g_locals[r];
    return nullptr;
}

int32_t FindBuiltIn(const char* name) {
    return g_VariableNames.findBuiltIn ? g_VariableNames.findBuiltIn(name) : -1;
}

bool UsesInstanceNames(QNObjectBase* object) {
    return object != g_VariableNames.globalObject || g_VariableNames.objectGlobals;
}

// Reads a u32 at pos of [.., end); false past the end.
bool ReadWord(const uint8_t* file, size_t end, size_t& pos, uint32_t& out) {
    if (pos > end || end - pos < 4) return false;
    memcpy(&out, file + pos, 4);
    pos += 4;
    return true;
}

// A name given by its file offset: 0 is no name; otherwise it must end
// inside the file.
bool ReadName(const uint8_t* file, size_t fileSize, uint32_t offset, char** out) {
    *out = nullptr;
    if (offset == 0) return true;
    if (offset >= fileSize) return false;
    const char* text = reinterpret_cast<const char*>(file + offset);
    if (!memchr(text, 0, fileSize - offset)) return false;
    *out = DuplicateString(text);
    return true;
}

} // namespace

void Variable_InitNameTables(int32_t globalCount, int32_t instanceCount) {
    EnsureTables();
    FreeNames(g_globals);
    FreeNames(g_instances);
    g_globals.Resize(globalCount);
    g_instances.Resize(instanceCount);
    FreeHash();
    g_instanceHash = new NameHash(kHashCapacity);
    FreeCombined();
}

int32_t Variable_DefineName(const char* name, int32_t kind, int32_t slot) {
    EnsureTables();
    switch (kind) {
    case VARIABLE_KIND_INSTANCE:
        if (slot >= 0 && slot < g_instances.capacity) StoreName(g_instances, slot, name);
        HashName(name, slot);
        return VARIABLE_ID_USER_BASE + slot;
    case VARIABLE_KIND_GLOBAL:
        if (slot < 0 || slot >= g_globals.capacity) return -1;
        StoreName(g_globals, slot, name);
        return VARIABLE_ID_USER_BASE + slot;
    case VARIABLE_KIND_EXISTING: {
        int32_t s = FindInList(g_globals, name);
        if (s >= 0) return VARIABLE_ID_USER_BASE + s;
        s = Variable_FindInstanceSlot(name);
        if (s >= 0) return VARIABLE_ID_USER_BASE + s;
        return FindBuiltIn(name);
    }
    default:
        return VARIABLE_ID_USER_BASE + slot;
    }
}

int32_t Variable_FindOrAdd(const char* name) {
    int32_t builtIn = FindBuiltIn(name);
    if (builtIn >= 0) return builtIn;
    for (int32_t p = 0; p < g_combined.count; ++p)
        if (SameName(g_combined.items[p], name)) return VARIABLE_ID_USER_BASE + p;
    if (g_combined.count == g_combined.capacity) {
        int32_t capacity = g_combined.capacity ? g_combined.capacity * 2 : kInitialSlots;
        void* grown = MemoryManager::Realloc(g_combined.items, sizeof(char*) * size_t(capacity), __FILE__, __LINE__);
        if (!grown) return -1;
        g_combined.items = static_cast<char**>(grown);
        g_combined.capacity = capacity;
    }
    g_combined.items[g_combined.count] = DuplicateString(name);
    return VARIABLE_ID_USER_BASE + g_combined.count++;
}

bool Variable_LoadLocalNames(const uint8_t* file, size_t fileSize, size_t offset, size_t end) {
    FreeLocals();
    if (!file || end > fileSize || offset > end) return false;
    size_t pos = offset;
    uint32_t records = 0;
    if (!ReadWord(file, end, pos, records) || records > (end - pos) / 8) return false;
    g_locals = static_cast<LocalNames*>(MEMORY_ALLOC(sizeof(LocalNames) * records));
    if (records && !g_locals) return false;
    for (uint32_t r = 0; r < records; ++r) {
        LocalNames& rec = g_locals[g_localCount++];
        uint32_t n = 0, nameOffset = 0;
        bool ok = ReadWord(file, end, pos, n) && ReadWord(file, end, pos, nameOffset) &&
                  ReadName(file, fileSize, nameOffset, &rec.codeName) && n <= (end - pos) / 8;
        if (ok && n) {
            rec.names = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * n));
            ok = rec.names != nullptr;
        }
        for (uint32_t i = 0; ok && i < n; ++i) {
            uint32_t localIndex = 0, localName = 0;   // the pair's position gives the slot
            ok = ReadWord(file, end, pos, localIndex) && ReadWord(file, end, pos, localName) &&
                 ReadName(file, fileSize, localName, &rec.names[i]);
            rec.count = int32_t(i) + 1;
        }
        if (!ok) {
            FreeLocals();
            return false;
        }
    }
    return true;
}

int32_t Variable_Find(const char* name, int32_t where, const char* runningCode) {
    int32_t builtIn = FindBuiltIn(name);
    if (builtIn >= 0) return builtIn;
    if (where == VARIABLE_WHERE_INSTANCE || where == VARIABLE_WHERE_ALL) {
        int32_t s = Variable_FindInstanceSlot(name);
        if (s >= 0) return VARIABLE_ID_USER_BASE + s;
    }
    if (where == VARIABLE_WHERE_GLOBAL || where == VARIABLE_WHERE_ALL) {
        int32_t s = FindInList(g_globals, name);
        if (s >= 0) return VARIABLE_ID_USER_BASE + s;
    }
    if ((where == VARIABLE_WHERE_LOCAL || where == VARIABLE_WHERE_ALL) && runningCode) {
        if (const LocalNames* rec = FindLocalRecord(runningCode))
            for (int32_t i = 0; i < rec->count; ++i)
                if (SameName(rec->names[i], name)) return VARIABLE_ID_USER_BASE + i;
    }
    return -1;
}

int32_t Variable_FindInstanceSlot(const char* name) {
    if (!g_instanceHash || !name) return -1;
    const int32_t* slot = g_instanceHash->Find(name);
    return slot ? *slot : -1;
}

int32_t Variable_FindSlot(QNObjectBase* object, const char* name) {
    if (UsesInstanceNames(object)) return Variable_FindInstanceSlot(name);
    return FindInList(g_globals, name);
}

int32_t Variable_FindOrAddSlot(QNObjectBase* object, const char* name) {
    EnsureTables();
    int32_t slot = Variable_FindSlot(object, name);
    if (slot >= 0 || !name) return slot;
    if (!UsesInstanceNames(object)) return AddName(g_globals, name);
    slot = AddName(g_instances, name);
    if (slot >= 0) HashName(name, slot);
    return slot;
}

const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id) {
    if (id < VARIABLE_ID_USER_BASE) {
        const char* name = g_VariableNames.builtInName ? g_VariableNames.builtInName(id) : nullptr;
        return name ? name : kUnknownBuiltIn;
    }
    int32_t s = id - VARIABLE_ID_USER_BASE;
    if (g_combined.count > 0) {   // a game of the older layout
        return s < g_combined.count && g_combined.items[s] ? g_combined.items[s] : kUnknown;
    }
    if (scope == -5) {
        const char* name = s < g_globals.count && s < g_globals.capacity ? g_globals.items[s] : nullptr;
        return name ? name : kUnknown;
    }
    if (scope == -7 || scope == -12) {
        const LocalNames* rec = FindLocalRecord(codeName);
        if (!rec && g_VariableNames.objectGlobals && g_VariableNames.enclosingScriptName && codeName) {
            if (const char* script = g_VariableNames.enclosingScriptName(codeName)) {
                char recordName[4096];
                snprintf(recordName, sizeof recordName, "bsl_Script_%s", script);
                rec = FindLocalRecord(recordName);
            }
        }
        return rec && s < rec->count && rec->names[s] ? rec->names[s] : kUnknown;
    }
    if (scope == -1 || scope == -9 || scope == -11 || scope > VARIABLE_ID_USER_BASE) {
        if (s < g_instances.count && s < g_instances.capacity && g_instances.items[s]) return g_instances.items[s];
        if (g_instanceHash)
            for (int i = g_instanceHash->Capacity() - 1; i >= 0; --i) {
                const NameHash::Entry& e = g_instanceHash->EntryAt(i);
                if (e.hash != 0 && e.value == s) return e.key;
            }
        return kUnknown;
    }
    return kUnknown;
}

bool Variable_LocalRecord(int32_t record, LocalNameRecord* out) {
    if (record < 0 || record >= g_localCount) return false;
    const LocalNames& r = g_locals[record];
    *out = LocalNameRecord{r.codeName, r.count, r.names};
    return true;
}

int32_t Variable_InstanceNameCount() { return g_instances.count; }
int32_t Variable_GlobalNameCount() { return g_globals.count; }

void Variable_FreeNameTables() {
    FreeNames(g_globals);
    FreeNames(g_instances);
    g_globals.Resize(0);
    g_instances.Resize(0);
    g_arraysMade = false;
    FreeHash();
    FreeLocals();
    FreeCombined();
}
