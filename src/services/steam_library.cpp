// Loads the Steam client library at run time and looks its entry points up by name.
#include "services/steam_library.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "core/system/console.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"

// Fills one global table of function pointers from a library opened at run time, so that other
// code calls Steam through g_SteamApi instead of linking against it. LoadSteamLib takes the table
// from a preset or from dlsym and then checks both in the same pass. Steam_GetInterfaces calls
// through the filled table, so it belongs after a successful load. UnloadSteamLib empties the
// table and closes the library.
SteamApiTable g_SteamApi{};

namespace {

constexpr const char* kLibraryName = "libsteam_api.so";
constexpr const char* kLoadFailed = "Error loading libsteam_api.so";

void* g_library = nullptr;
bool g_usePreset = false;
SteamApiTable g_preset{};

// The offset lets one loop fill and check slots of many different function types. A missing entry
// that is not needed is only logged, and its slot stays null for callers to test.
struct EntryName {
    const char* name;
    size_t offset;
    bool needed;
};

// Every entry point in table order; the start needs the library's own ones.
const EntryName kEntries[] = {
#define STEAM_NAME_ENTRY(result, name, params) {#name, offsetof(SteamApiTable, name), true},
    STEAM_ENTRY_POINTS(STEAM_NAME_ENTRY)
#undef STEAM_NAME_ENTRY
#define STEAM_NAME_CALL(result, iface, call, params) \
    {"SteamAPI_" #iface "_" #call, offsetof(SteamApiTable, iface##_##call), false},
    STEAM_INTERFACE_CALLS(STEAM_NAME_CALL)
#undef STEAM_NAME_CALL
};

void* OpenLibrary()
{
    // The folder the game ships in first (where steam_appid.txt goes), never the save area.
    const std::string& exe = GetExecutablePath();
    if (!exe.empty()) {
        const std::string path = File_GetDirectory(exe) + "/" + kLibraryName;
        // A failure here is not logged; the bare name is tried next, and dlerror then tells of
        // that last attempt.
        if (void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL))
            return h;
    }
    return dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
}

// Most getters take the user and the pipe; utils takes the pipe only.
void* Fetch(void* (*getter)(void*, SteamUser, SteamPipe, const char*), void* client, SteamUser user,
            SteamPipe pipe, const char* version)
{
    return getter(client, user, pipe, version);
}
// The getter's type selects the overload, so STEAM_FETCH can pass the same five arguments to
// either one; the user is dropped here.
void* Fetch(void* (*getter)(void*, SteamPipe, const char*), void* client, SteamUser, SteamPipe pipe,
            const char* version)
{
    return getter(client, pipe, version);
}

}  // namespace

void SteamLib_SetPreset(const SteamApiTable* table)
{
    // The table is copied, so the caller's may go away afterwards. Null goes back to loading the
    // real library.
    g_usePreset = table != nullptr;
    g_preset = table ? *table : SteamApiTable{};
}

bool LoadSteamLib(const char** reason)
{
    *reason = nullptr;
    // The loader's own words for each entry point it could not find; a table handed in by
    // SteamLib_SetPreset has no loader behind it.
    std::string errors[std::size(kEntries)];
    if (g_usePreset) {
        g_SteamApi = g_preset;
    } else {
        g_library = OpenLibrary();
        if (!g_library) {
            const char* error = dlerror();
            DebugConsole->Output("Error: Failed to load libsteam_api.so: %s\n", error ? error : "");
            *reason = kLoadFailed;
            return false;
        }
        g_SteamApi = SteamApiTable{};
        for (size_t i = 0; i < std::size(kEntries); ++i) {
            // Clears any older error, so that the text read after dlsym belongs to this name.
            dlerror();
            void* fn = dlsym(g_library, kEntries[i].name);
            // Copies the pointer's bytes, since the slots have differing function types and a void
            // pointer is not assignable to them.
            std::memcpy(reinterpret_cast<char*>(&g_SteamApi) + kEntries[i].offset, &fn, sizeof fn);
            if (const char* error = fn ? nullptr : dlerror())
                errors[i] = error;
        }
    }
    bool complete = true;
    // A preset is checked here too, and the loop goes on past a missing entry so that the log
    // names all of them.
    for (size_t i = 0; i < std::size(kEntries); ++i) {
        const EntryName& e = kEntries[i];
        void* fn = nullptr;
        std::memcpy(&fn, reinterpret_cast<const char*>(&g_SteamApi) + e.offset, sizeof fn);
        if (fn)
            continue;
        DebugConsole->Output("ERROR: Failed to find function %s :error %s\n", e.name,
                             errors[i].empty() ? "not found" : errors[i].c_str());
        if (e.needed)
            complete = false;
    }
    if (!complete)
        *reason = kLoadFailed;
    return complete;
}

void UnloadSteamLib()
{
    // Emptied before dlclose, so the table never points into code that is already unmapped.
    g_SteamApi = SteamApiTable{};
    if (g_library) {
        dlclose(g_library);
        g_library = nullptr;
    }
}

void Steam_GetInterfaces(SteamInterfaces* out)
{
    *out = SteamInterfaces{};
    void* client = g_SteamApi.SteamClient();
    if (!client)
        return;
    const SteamUser user = g_SteamApi.SteamAPI_GetHSteamUser();
    const SteamPipe pipe = g_SteamApi.SteamAPI_GetHSteamPipe();
// The return leaves the whole function, so later fields keep the null they were given above.
#define STEAM_FETCH(field, getter, version)                                         \
    if (!g_SteamApi.ISteamClient_##getter)                                          \
        return;                                                                     \
    out->field = Fetch(g_SteamApi.ISteamClient_##getter, client, user, pipe, version); \
    if (!out->field)                                                                \
        return;
    STEAM_INTERFACE_GETTERS(STEAM_FETCH)
#undef STEAM_FETCH
}
