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

// The walk word's bits of the count (STRING_UNITS_BITS): bit 59 when the text is counted, bit 58
// when it needs no units (ASCII, or no unit at all), bits 32 to 57 the count. A count too large
// for them is kept as a form without units in the table instead.
constexpr uint64_t kWordCounted = uint64_t(1) << 59;
constexpr uint64_t kWordBytes = uint64_t(1) << 58;
constexpr int kWordCountShift = 32;
constexpr uint64_t kWordCountMax = (uint64_t(1) << 26) - 1;
static_assert(((kWordCounted | kWordBytes | kWordCountMax << kWordCountShift | STRING_UNITS_KEPT) &
               ~STRING_UNITS_BITS) == 0,
              "the count lies in the form's bits of the walk word");

std::atomic_ref<uint64_t> WalkWord(RefCountedString* s)
{
    return std::atomic_ref<uint64_t>(s->walk);
}

using FormTable = OpenHashMap<const void*, StringUnits*>;

// The table never has fewer entries than this once made.
constexpr int kLeastCapacity = 64;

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

// Under the lock, after a removal: a table a quarter full at most after a fall below an eighth
// (never below the least), so that the table follows the forms kept down as it follows them up,
// and a removal costs its share of one copy of the entries left. A table that cannot be made
// smaller for want of memory stays as it is.
void ShrinkIfSparse(FormTable& table)
{
    const int capacity = table.Capacity();
    if (capacity <= kLeastCapacity || table.Count() * 8 >= capacity)
        return;
    int smaller = kLeastCapacity;
    while (smaller < table.Count() * 4)
        smaller *= 2;
    FormTable moved(smaller);
    if (!moved.Made())
        return;
    for (int i = 0; i < capacity; ++i) {
        const FormTable::Entry& e = table.EntryAt(i);
        // The smaller table holds at most 0.25 of its room: no insert grows it or is refused.
        if (e.hash != 0)
            moved.Insert(e.key, e.value);
    }
    table.Swap(moved);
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
    if (!(WalkWord(s).load(std::memory_order_relaxed) & STRING_UNITS_KEPT))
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

// Keeps a form of count units for the holder, of the kind, in place of the one kept before
// (replaced, freed here; or null), its units filled when it has them.
StringUnits* KeepForm(RefCountedString* s, int32_t count, int32_t kind, StringUnits* replaced)
{
    const size_t bytes = sizeof(StringUnits) + (kind == kUnitsFollow ? sizeof(uint16_t) * size_t(count) : 0);
    auto* form = static_cast<StringUnits*>(ScriptAlloc(bytes, __LINE__));
    if (!form)
        MemoryManager::OnRefused();
    form->count = count;
    form->kind = kind;
    if (kind == kUnitsFollow)
        Utf16_Fill(s->text, reinterpret_cast<uint16_t*>(form + 1), count);
    bool entered = false;
    {
        KeptForms& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.lock);
        entered = (kept.byHolder.Made() || kept.byHolder.Make(kLeastCapacity)) &&
                  kept.byHolder.Insert(KeyOf(s), form);
    }
    if (!entered) {
        // Outside the lock: the end of the run releases strings.
        ScriptFree(form);
        MemoryManager::OnRefused();
    }
    WalkWord(s).fetch_or(STRING_UNITS_KEPT, std::memory_order_relaxed);
    CacheOf(s) = {s, form};
    ScriptFree(replaced);
    return form;
}

// The count of the holder's units and whether it needs them (kUnitsAscii or kUnitsCounted),
// counted on first need and kept: in its walk word, or, for a count too large for it, in a form
// without units.
StringUnits CountOf(RefCountedString* s)
{
    const uint64_t w = WalkWord(s).load(std::memory_order_relaxed);
    if (w & kWordCounted)
        return {int32_t(w >> kWordCountShift & kWordCountMax), (w & kWordBytes) ? kUnitsAscii : kUnitsCounted};
    if (const StringUnits* form = KeptForm(s))
        return {form->count, form->kind == kUnitsAscii ? kUnitsAscii : kUnitsCounted};
    bool ascii = false;
    const int32_t count = Utf16_Count(s->text, &ascii);
    const int32_t kind = ascii || count == 0 ? kUnitsAscii : kUnitsCounted;
    if (uint64_t(count) <= kWordCountMax)
        // Or'ed in, keeping the bits the text built-ins may set meanwhile on another thread.
        WalkWord(s).fetch_or(kWordCounted | (kind == kUnitsAscii ? kWordBytes : 0) |
                                 uint64_t(count) << kWordCountShift,
                             std::memory_order_relaxed);
    else
        KeepForm(s, count, kind, nullptr);
    return {count, kind};
}

} // namespace

UnitView String_Units(const ScriptValue* value)
{
    RefCountedString* s = value->str;
    if (!s || !s->text)
        return UnitView{"", nullptr, 0};
    const StringUnits counted = CountOf(s);
    if (counted.kind == kUnitsAscii)
        return UnitView{s->text, nullptr, counted.count};
    StringUnits* form = KeptForm(s);
    if (!form || form->kind != kUnitsFollow)
        form = KeepForm(s, counted.count, kUnitsFollow, form);
    return UnitView{s->text, reinterpret_cast<const uint16_t*>(form + 1), form->count};
}

int32_t String_UnitCount(const ScriptValue* value)
{
    RefCountedString* s = value->str;
    if (!s || !s->text)
        return 0;
    return CountOf(s).count;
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
            ShrinkIfSparse(kept.byHolder);
        }
    }
    ScriptFree(form);
}

int32_t String_KeptForms()
{
    KeptForms& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    return kept.byHolder.Count();
}

int32_t String_KeptFormsCapacity()
{
    KeptForms& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    return kept.byHolder.Capacity();
}
