// The constant table: appending, name checks, the lookups and freeing.
#include "vm/values/constants.h"

#include <cstdio>
#include <cstring>

#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/script.h"

// State shared by the functions below, empty until the first append. The two arrays run in
// parallel, names[i] belonging to values[i], and slots 0 to count - 1 are in use. Appends go
// through Grow, which may move both arrays.
ConstantTable g_Constants = {nullptr, nullptr, 0, 0};

int32_t (*g_ConstantResourceFind[RESOURCE_KIND_COUNT])(const char* name) = {};
void (*g_InitOSConstants)(bool version2Game) = nullptr;

namespace {

constexpr const char* kTag = "Files/Code/Code_Constant";

// Room for one more entry. Arrays owned by their slot follow the slot when the values move.
bool Grow()
{
    ConstantTable& t = g_Constants;
    if (t.count < t.capacity)
        return true;
    // The first allocation takes 600 entries and later ones double it: 1200, then 2400.
    const int32_t capacity = t.capacity ? t.capacity * 2 : 600;
    auto* names = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * size_t(capacity), kTag, __LINE__, true));
    auto* values = static_cast<ScriptValue*>(
        MemoryManager::Alloc(sizeof(ScriptValue) * size_t(capacity), kTag, __LINE__, true));
    if (!names || !values) {
        MemoryManager::Free(names);
        MemoryManager::Free(values);
        return false;
    }
    // Copying the bits hands the references over without counting them again, so the old blocks
    // are freed below without releasing their values. Arrays must be reowned while the old slots
    // still exist, since their owner is known by slot address.
    if (t.count) {
        std::memcpy(names, t.names, sizeof(char*) * size_t(t.count));
        std::memcpy(values, t.values, sizeof(ScriptValue) * size_t(t.count));
        for (int32_t i = 0; i < t.count; ++i)
            if (ValueKind(values[i]) == VALUE_ARRAY)
                ReownArray(&values[i], &t.values[i]);
    }
    MemoryManager::Free(t.names);
    MemoryManager::Free(t.values);
    t.names = names;
    t.values = values;
    t.capacity = capacity;
    return true;
}

bool ValidName(const char* name)
{
    // The ASCII ranges are spelled out so that the answer cannot change with the locale. An empty
    // name fails too, its first character being the terminator.
    auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!name || !letter(static_cast<unsigned char>(name[0])))
        return false;
    for (const char* p = name + 1; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = uint8_t(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = uint8_t(y + 32);
        if (x != y)
            return false;
        // Both characters are equal here, so one zero means both strings ended together; "ab"
        // against "abc" has already failed on 0 against 'c'.
        if (!x)
            return true;
    }
}

} // namespace

void Constant_Add(const char* name, const ScriptValue* value)
{
    if (!name || !Grow())
        return;
    ConstantTable& t = g_Constants;
    t.names[t.count] = DuplicateString(name);
    ScriptValue& slot = t.values[t.count];
    CopyValue(slot, *value);
    ++t.count;
}

void Constant_AddReal(const char* name, double value)
{
    ScriptValue v;
    SetReal(v, value);
    Constant_Add(name, &v);
}

bool Constant_Define(const char* name)
{
    if (!ValidName(name)) {
        char message[1024];
        std::snprintf(message, sizeof message, "Constant name %s  is not valid.", name ? name : "");
        g_ShowMessage(message);
        return false;
    }
    Constant_AddReal(name, 0.0);
    return true;
}

bool Code_Constant_Prepare(int32_t count, const char* const* names)
{
    // Names defined before an invalid one stay in the table; nothing is rolled back.
    for (int32_t i = 0; i < count; ++i)
        if (!Constant_Define(names[i]))
            return false;
    return true;
}

bool Constant_Lookup(const char* name, ScriptValue* out)
{
    // The old content is released first, so out must already hold a valid value.
    ReleaseValue(*out);
    SetReal(*out, -1.0);
    if (!name)
        return false;
    for (int kind = 0; kind < RESOURCE_KIND_COUNT; ++kind) {
        int32_t (*find)(const char*) = kind == RESOURCE_SCRIPT && !g_ConstantResourceFind[kind]
                                           ? Script_FindByName
                                           : g_ConstantResourceFind[kind];
        if (!find)
            continue;
        const int32_t index = find(name);
        // Index 0 is a found resource; a negative answer passes the search on to the next kind.
        if (index >= 0) {
            SetReal(*out, double(index));
            return true;
        }
    }
    const ConstantTable& t = g_Constants;
    for (int32_t i = t.count - 1; i >= 0; --i) {
        if (std::strcmp(t.names[i], name) == 0) {
            ReleaseValue(*out);
            CopyValue(*out, t.values[i]);
            return true;
        }
    }
    return false;
}

// The result points into the table itself, so it holds only until an append makes Grow move the
// values or Constant_Free runs. Unlike Constant_Lookup, this does not ask the resource tables.
ScriptValue* Constant_Find(const char* name)
{
    if (!name)
        return nullptr;
    ConstantTable& t = g_Constants;
    for (int32_t i = t.count - 1; i >= 0; --i)
        if (EqualNoCase(t.names[i], name))
            return &t.values[i];
    return nullptr;
}

void Constant_Free()
{
    ConstantTable& t = g_Constants;
    for (int32_t i = 0; i < t.count; ++i) {
        MemoryManager::Free(t.names[i]);
        ReleaseValue(t.values[i]);
    }
    MemoryManager::Free(t.names);
    MemoryManager::Free(t.values);
    // With count and capacity back at zero, the next append allocates anew instead of writing
    // through freed arrays.
    t = {nullptr, nullptr, 0, 0};
}
