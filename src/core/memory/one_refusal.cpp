// The switches that refuse one request, and the count of requests and call sites. Everything
// here is made on the system heap: it runs inside the manager's own requests.
#include "core/memory/one_refusal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The switches read at start-up, waiting to be armed: 0 is off.
uint64_t g_nthRead = 0;
uint64_t g_siteRead = 0;
bool g_countRead = false;

// The armed switches and what they have counted since arming. Under the lock.
std::mutex g_lock;
uint64_t g_nth = 0;
uint64_t g_site = 0;
bool g_armed = false;
uint64_t g_requests = 0;
uint64_t g_sites = 0;

// The sites met since arming: an open-addressed set of keys (0 is an empty slot), kept at most
// half full.
uint64_t* g_keys = nullptr;
size_t g_capacity = 0;


// A site's key: its file's text and line, or its return address. A file is named by a text
// that a header included in several files repeats at several addresses, so the text counts.
uint64_t SiteKey(const RequestSite& site)
{
    uint64_t key = 1469598103934665603ull;
    if (site.address) {
        key ^= uint64_t(reinterpret_cast<uintptr_t>(site.address));
        key *= 1099511628211ull;
    } else {
        for (const char* c = site.file ? site.file : ""; *c; ++c)
            key = (key ^ uint8_t(*c)) * 1099511628211ull;
        key = (key ^ uint64_t(uint32_t(site.line))) * 1099511628211ull;
        key ^= key >> 29;
    }
    return key ? key : 1;
}

size_t SlotOf(uint64_t key, size_t capacity)
{
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (capacity - 1);
}

// Enters the key; true when it was not there yet. A set that cannot grow counts the site as
// met before, so that no request is refused for want of the switch's own memory.
bool AddSite(uint64_t key)
{
    if (2 * (g_sites + 1) > g_capacity) {
        const size_t capacity = g_capacity ? 2 * g_capacity : 4096;
        auto* keys = static_cast<uint64_t*>(calloc(capacity, sizeof(uint64_t)));
        if (!keys)
            return false;
        for (size_t i = 0; i < g_capacity; ++i) {
            if (!g_keys[i])
                continue;
            size_t at = SlotOf(g_keys[i], capacity);
            while (keys[at])
                at = (at + 1) & (capacity - 1);
            keys[at] = g_keys[i];
        }
        free(g_keys);
        g_keys = keys;
        g_capacity = capacity;
    }
    size_t at = SlotOf(key, g_capacity);
    while (g_keys[at]) {
        if (g_keys[at] == key)
            return false;
        at = (at + 1) & (g_capacity - 1);
    }
    g_keys[at] = key;
    ++g_sites;
    return true;
}

void PrintCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::fprintf(stderr, "Memory requests counted: %llu from %llu call sites\n", (unsigned long long)g_requests,
                 (unsigned long long)g_sites);
}

} // namespace

uint64_t TestSwitch_Number(const char* name)
{
    const char* text = getenv(name);
    if (!text)
        return 0;
    const long long value = strtoll(text, nullptr, 10);
    return value > 0 ? uint64_t(value) : 0;
}

void OneRefusal_Read()
{
    g_nthRead = TestSwitch_Number("RUNNER_TEST_REFUSE_NTH");
    g_siteRead = TestSwitch_Number("RUNNER_TEST_REFUSE_SITE");
    const bool count = TestSwitch_Number("RUNNER_TEST_COUNT_REQUESTS") != 0;
    static bool s_printing = false;
    if (count && !s_printing)
        s_printing = atexit(PrintCount) == 0;
    g_countRead = count;
}

bool OneRefusal_Arm()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_nth = g_nthRead;
    g_site = g_siteRead;
    g_armed = g_nth || g_site || g_countRead;
    g_nthRead = g_siteRead = 0;
    g_requests = g_sites = 0;
    if (g_keys)
        memset(g_keys, 0, g_capacity * sizeof(uint64_t));
    return g_armed;
}

bool OneRefusal_Off()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_nth = g_site = 0;
    g_nthRead = g_siteRead = 0;
    return g_armed && g_countRead;
}

bool OneRefusal_Counts(const RequestSite& site)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_armed)
        return false;
    ++g_requests;
    const bool newSite = AddSite(SiteKey(site));
    if (g_nth && g_requests == g_nth)
        return true;
    return g_site && newSite && g_sites == g_site;
}
