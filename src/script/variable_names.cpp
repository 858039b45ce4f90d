// Variable ids and name tables. Names are found through hashes beside the lists (the
// instance-name hash, and an index of each global and older-layout name's first slot), and a
// slot list clears no name until it is emptied, which the search for an empty slot relies on:
// whatever stores or frees a list's names goes through the functions here that keep both.
#include "script/variable_names.h"

#include <algorithm>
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
constexpr int kIndexCapacity = 64;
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

// Indexes beside the global list and the combined list: each name's first slot, keyed by the
// list's own copy. An index without a table (not made, or dropped when it could not grow) sends
// lookups to the list itself.
NameHash g_globalIndex{NameHash::Unmade{}};
NameHash g_combinedIndex{NameHash::Unmade{}};

// A slot list of names, with its index when names are looked up in it (instance names are
// looked up in the instance-name hash instead). A slot's name is stored or replaced, never
// cleared, until the list is emptied, so every slot below firstFree holds a name and the search
// for an empty one starts there.
struct SlotNames {
    cARRAY_CLASS_LIST<char> list;
    int32_t firstFree;
    NameHash* index;
};

SlotNames g_globals{{}, 0, &g_globalIndex};
SlotNames g_instances{{}, 0, nullptr};
bool g_arraysMade;
NameHash* g_instanceHash;
LocalNames* g_locals;
int32_t g_localCount;
NameList g_combined;

void ResetIndex(NameHash& index, bool made) {
    index.Unmake();
    if (made) index.Make(kIndexCapacity);
}

// Frees the names of the list and gives it n empty slots; made says whether its index gets an
// empty table (for a game) or none (no game).
void ResetNames(SlotNames& names, int32_t n, bool made) {
    for (int i = 0; i < names.list.count; ++i) MemoryManager::Free(names.list.items[i]);
    names.list.Resize(n);
    names.firstFree = 0;
    if (names.index) ResetIndex(*names.index, made);
}

void EnsureTables() {
    if (!g_arraysMade) {
        g_globals.list.growStep = kGrowStep;
        g_instances.list.growStep = kGrowStep;
        ResetNames(g_globals, kInitialSlots, true);
        ResetNames(g_instances, kInitialSlots, true);
        g_arraysMade = true;
    }
    if (!g_instanceHash) g_instanceHash = new NameHash(kHashCapacity);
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
    ResetIndex(g_combinedIndex, false);
}

bool SameName(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

// First of items[from, count) that holds name, or -1.
int32_t ScanNames(char* const* items, int32_t from, int32_t count, const char* name) {
    for (int32_t s = from; s < count; ++s)
        if (SameName(items[s], name)) return s;
    return -1;
}

// Slot of name through the index, or from the list when the index has no table.
int32_t FindIndexed(const NameHash& index, char* const* items, int32_t count, const char* name) {
    if (!name) return -1;
    if (!index.Made()) return ScanNames(items, 0, count, name);
    const int32_t* slot = index.Find(name);
    return slot ? *slot : -1;
}

// Notes that slot holds key (the list's copy), unless the name has a lower slot already. An
// index that cannot grow is dropped.
void IndexName(NameHash& index, const char* key, int32_t slot) {
    if (!index.Made() || !key) return;
    const int32_t* known = index.Find(key);
    if (known && *known <= slot) return;
    if (!index.Insert(key, slot)) index.Unmake();
}

// The name at slot is about to be freed: when it was its name's first slot, the index moves to
// the next slot of that name, or forgets the name.
void Unindex(const SlotNames& names, int32_t slot) {
    const cARRAY_CLASS_LIST<char>& list = names.list;
    NameHash& index = *names.index;
    const char* old = list.items[slot];
    const int32_t* known = old && index.Made() ? index.Find(old) : nullptr;
    if (!known || *known != slot) return;
    const int32_t next = ScanNames(list.items, slot + 1, list.count, old);
    if (next < 0)
        index.Remove(old);
    else if (!index.Insert(list.items[next], next))
        index.Unmake();
}

// Stores a copy of name at slot of the list, raising its count; the slot must be
// inside the capacity.
void StoreName(SlotNames& names, int32_t slot, const char* name) {
    cARRAY_CLASS_LIST<char>& list = names.list;
    if (names.index) Unindex(names, slot);
    MemoryManager::Free(list.items[slot]);
    list.items[slot] = DuplicateString(name);
    if (list.count < slot + 1) list.count = slot + 1;
    if (names.index) IndexName(*names.index, list.items[slot], slot);
}

// Adds a copy of name to the hash under slot; an equal name already present
// keeps its first slot, which is the one lookups answer with.
void HashName(const char* name, int32_t slot) {
    EnsureTables();
    if (g_instanceHash->Find(name)) return;
    // A name left out of the hash would get a second slot at its next use: the same variable
    // would read as two. A refused entry ends the run.
    char* copy = DuplicateString(name);
    if (!g_instanceHash->Insert(copy, slot)) {
        MemoryManager::Free(copy);
        MemoryManager::OnRefused();
    }
}

// First global slot named name, or -1.
int32_t FindGlobal(const char* name) {
    const cARRAY_CLASS_LIST<char>& list = g_globals.list;
    return FindIndexed(g_globalIndex, list.items, std::min(list.count, list.capacity), name);
}

// First empty element of the list (or a new one at its end) takes a copy. A full list grows by
// half its size, at least its step, so that adding n names copies O(n) pointers.
int32_t AddName(SlotNames& names, const char* name) {
    cARRAY_CLASS_LIST<char>& list = names.list;
    list.growStep = std::max(kGrowStep, list.capacity / 2);
    char* copy = DuplicateString(name);
    int32_t slot = list.Add(copy, names.firstFree);
    if (slot < 0) {
        // The name's variable would have no slot: a write to it would be lost. The run ends.
        MemoryManager::Free(copy);
        MemoryManager::OnRefused();
    }
    names.firstFree = slot + 1;
    if (names.index) IndexName(*names.index, copy, slot);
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

namespace {
uint32_t g_tablesGeneration = 0;
}

uint32_t Variable_NameTablesGeneration() { return g_tablesGeneration; }

void Variable_InitNameTables(int32_t globalCount, int32_t instanceCount) {
    ++g_tablesGeneration;
    EnsureTables();
    ResetNames(g_globals, globalCount, true);
    ResetNames(g_instances, instanceCount, true);
    FreeHash();
    g_instanceHash = new NameHash(kHashCapacity);
    FreeCombined();
}

int32_t Variable_DefineName(const char* name, int32_t kind, int32_t slot) {
    EnsureTables();
    switch (kind) {
    case VARIABLE_KIND_INSTANCE:
        if (slot >= 0 && slot < g_instances.list.capacity) StoreName(g_instances, slot, name);
        HashName(name, slot);
        return VARIABLE_ID_USER_BASE + slot;
    case VARIABLE_KIND_GLOBAL:
        if (slot < 0 || slot >= g_globals.list.capacity) return -1;
        StoreName(g_globals, slot, name);
        return VARIABLE_ID_USER_BASE + slot;
    case VARIABLE_KIND_EXISTING: {
        int32_t s = FindGlobal(name);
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
    if (g_combined.count == 0) ResetIndex(g_combinedIndex, true);
    const int32_t known = FindIndexed(g_combinedIndex, g_combined.items, g_combined.count, name);
    if (known >= 0) return VARIABLE_ID_USER_BASE + known;
    if (g_combined.count == g_combined.capacity) {
        int32_t capacity = g_combined.capacity ? g_combined.capacity * 2 : kInitialSlots;
        void* grown = MemoryManager::Realloc(g_combined.items, sizeof(char*) * size_t(capacity), __FILE__, __LINE__);
        if (!grown) return -1;
        g_combined.items = static_cast<char**>(grown);
        g_combined.capacity = capacity;
    }
    g_combined.items[g_combined.count] = DuplicateString(name);
    IndexName(g_combinedIndex, g_combined.items[g_combined.count], g_combined.count);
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
        int32_t s = FindGlobal(name);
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
    return FindGlobal(name);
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
        const cARRAY_CLASS_LIST<char>& list = g_globals.list;
        const char* name = s < list.count && s < list.capacity ? list.items[s] : nullptr;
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
        const cARRAY_CLASS_LIST<char>& list = g_instances.list;
        if (s < list.count && s < list.capacity && list.items[s]) return list.items[s];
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

int32_t Variable_InstanceNameCount() { return g_instances.list.count; }
int32_t Variable_GlobalNameCount() { return g_globals.list.count; }

void Variable_FreeNameTables() {
    ++g_tablesGeneration;
    ResetNames(g_globals, 0, false);
    ResetNames(g_instances, 0, false);
    g_arraysMade = false;
    FreeHash();
    FreeLocals();
    FreeCombined();
}
