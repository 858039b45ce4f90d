// The UTF-16 form kept with a string holder, and the UTF-8 decoding it is made by.
#include "script/string_units.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "core/containers/open_hash_map.h"
#include "core/memory/memory.h"
#include "script/script_memory.h"

uint32_t Utf8_NextCodePoint(const unsigned char** p)
{
    const unsigned char* s = *p;
    const uint32_t b = s[0];
    if (b == 0)
        return 0;
    const int extra = b < 0x80 ? 0 : (b & 0xF8) == 0xF0 ? 3 : (b & 0xF0) == 0xE0 ? 2 : 1;
    uint32_t cp = extra == 0 ? b : extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : (b & 0x1F);
    for (int i = 1; i <= extra; ++i) {
        if (s[i] == 0) {
            *p = s + i;
            return 0;
        }
        cp = cp << 6 | (s[i] & 0x3F);
    }
    *p = s + 1 + extra;
    return cp;
}

int32_t Utf16_Count(const char* text, bool* ascii)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    int32_t count = 0;
    bool single = true;
    for (;;) {
        if (*p >= 0x80)
            single = false;
        const uint32_t cp = Utf8_NextCodePoint(&p);
        if (cp == 0)
            break;
        count += cp > 0xFFFF ? 2 : 1;
    }
    *ascii = single;
    return count;
}

void Utf16_Fill(const char* text, uint16_t* units, int32_t count)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (int32_t at = 0; at < count;) {
        const uint32_t cp = Utf8_NextCodePoint(&p);
        if (cp == 0)
            break;
        if (cp > 0xFFFF) {
            units[at++] = uint16_t(0xD800 | ((cp - 0x10000) >> 10 & 0x3FF));
            if (at < count)
                units[at++] = uint16_t(0xDC00 | (cp & 0x3FF));
        } else {
            units[at++] = uint16_t(cp);
        }
    }
}

namespace {

using FormTable = OpenHashMap<const void*, StringUnits*>;

// The forms kept, by holder. Forms are made on the main thread and freed on whichever thread
// releases their holder, so the table is locked. It is never destroyed: holders are released
// until the process ends.
struct KeptForms {
    std::mutex lock;
    FormTable byHolder{FormTable::Unmade{}};
};

KeptForms& Kept()
{
    alignas(KeptForms) static unsigned char storage[sizeof(KeptForms)];
    static KeptForms* kept = new (storage) KeptForms;
    return *kept;
}

// The table hashes an address by its bits above the eighth, which eight holders side by side
// share: the key is the address times an odd number (one key for each address), whose bits
// there differ from holder to holder.
const void* KeyOf(const RefCountedString* s)
{
    return reinterpret_cast<const void*>(uintptr_t(s) * 0x9E3779B97F4A7C15ull);
}

// The form last found for a holder of each of 256 address slots, so that a walk over a text, or
// over two in turn, finds its form without the lock. Main thread only, as forms are made: an
// entry is never cleared, since a holder made later at its address has STRING_UNITS_KEPT only
// once its own form was made, which replaced the entry.
struct CachedForm {
    const RefCountedString* holder;
    StringUnits* form;
};
CachedForm s_cache[256];

CachedForm& CacheOf(const RefCountedString* s)
{
    return s_cache[(uintptr_t(s) / sizeof(RefCountedString)) % 256];
}

StringUnits* KeptForm(RefCountedString* s)
{
    if (!(std::atomic_ref<uint64_t>(s->walk).load(std::memory_order_relaxed) & STRING_UNITS_KEPT))
        return nullptr;
    CachedForm& cached = CacheOf(s);
    if (cached.holder == s)
        return cached.form;
    StringUnits* form = nullptr;
    {
        KeptForms& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.lock);
        if (StringUnits* const* found = kept.byHolder.Find(KeyOf(s)))
            form = *found;
    }
    if (form)
        cached = {s, form};
    return form;
}

// Makes the holder's form and keeps it, in place of the count kept before (counted, freed here;
// or null): the count alone, unless withUnits asks for the units of a text that is not ASCII.
StringUnits* MakeForm(RefCountedString* s, StringUnits* counted, bool withUnits)
{
    bool ascii = false;
    const int32_t count = counted ? counted->count : Utf16_Count(s->text, &ascii);
    const bool units = withUnits && !ascii;
    const size_t bytes = sizeof(StringUnits) + (units ? sizeof(uint16_t) * size_t(count) : 0);
    auto* form = static_cast<StringUnits*>(ScriptAlloc(bytes, __LINE__));
    if (!form)
        MemoryManager::OnRefused();
    form->count = count;
    form->kind = ascii ? kUnitsAscii : units ? kUnitsFollow : kUnitsCounted;
    if (units)
        Utf16_Fill(s->text, reinterpret_cast<uint16_t*>(form + 1), count);
    bool entered = false;
    {
        KeptForms& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.lock);
        entered = (kept.byHolder.Made() || kept.byHolder.Make(64)) && kept.byHolder.Insert(KeyOf(s), form);
    }
    if (!entered) {
        // Outside the lock: the end of the run releases strings.
        ScriptFree(form);
        MemoryManager::OnRefused();
    }
    std::atomic_ref<uint64_t>(s->walk).fetch_or(STRING_UNITS_KEPT, std::memory_order_relaxed);
    CacheOf(s) = {s, form};
    ScriptFree(counted);
    return form;
}

} // namespace

UnitView String_Units(const ScriptValue* value)
{
    RefCountedString* s = value->str;
    if (!s || !s->text)
        return UnitView{"", nullptr, 0};
    StringUnits* form = KeptForm(s);
    if (!form || form->kind == kUnitsCounted)
        form = MakeForm(s, form, true);
    return UnitView{s->text, form->kind == kUnitsAscii ? nullptr : reinterpret_cast<const uint16_t*>(form + 1),
                    form->count};
}

int32_t String_UnitCount(const ScriptValue* value)
{
    RefCountedString* s = value->str;
    if (!s || !s->text)
        return 0;
    const StringUnits* form = KeptForm(s);
    return (form ? form : MakeForm(s, nullptr, false))->count;
}

void String_DropUnits(const RefCountedString* holder)
{
    StringUnits* form = nullptr;
    {
        KeptForms& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.lock);
        if (StringUnits* const* found = kept.byHolder.Find(KeyOf(holder))) {
            form = *found;
            kept.byHolder.Remove(KeyOf(holder));
        }
    }
    ScriptFree(form);
}
