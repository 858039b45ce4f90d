/*
 * Opens shared libraries from the game's bundle and binds their functions to definitions in
 * g_ExternalTable. A define resolves the library name to a path inside the bundle, reuses a handle
 * the table already holds for that path or calls dlopen, looks the function up and adds a
 * definition. The table is the only record of open handles, so freeing works by searching it for a
 * path and clearing the handles found. g_ExternalCallbacks has to be filled before a function
 * named like "RegisterCallbacks" is defined, because its pointers are handed over during that
 * define.
 */
#include "platform/system/external_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "core/system/console.h"
#include "platform/system/async_request.h"
#include "platform/files/bundle.h"
#include "vm/calls/external_call.h"

ExternalCallbacks g_ExternalCallbacks = {nullptr, nullptr, nullptr};

namespace {

// Tried in this order when the name as given does not load; "foo.dll" leads to foo.so, libfoo.so,
// foo_linux.so and libfoo_linux.so.
const char* const kRetryForms[] = {"%s.so", "lib%s.so", "%s_linux.so", "lib%s_linux.so"};

void LogFailure(const char* path, const char* why)
{
    DebugConsole->Output("error trying to load %s - %s\n", path, why);
}

// The real path of p, or "" when it does not exist.
std::string RealPath(const char* p)
{
    char buffer[PATH_MAX];
    return realpath(p, buffer) ? std::string(buffer) : std::string();
}

// Where a library name leads: the full path of its bundle file when that exists inside the
// bundle, else its bundle path (which the loader then fails to open). False, with why, for a
// name that cannot be in the bundle or a file that lies outside it.
bool Resolve(const char* name, std::string& out, const char*& why)
{
    std::string mapped;
    if (!LoadSave_BundlePath(mapped, name)) {
        why = "the name leads outside the game's bundle";
        return false;
    }
    const std::string real = RealPath(mapped.c_str());
    if (real.empty()) {
        out = mapped;
        return true;
    }
    const std::string bundle = RealPath(GetBundlePrefix());
    // Both paths are real paths, so symbolic links and ".." are resolved before the comparison.
    // The added slash keeps out a sibling: with the bundle /a/game, the file /a/game2/x.so
    // compares "/a/game2" with "/a/game/" and is refused. An empty bundle path must be refused
    // first, since the prefix would then be "/" and match every absolute path.
    if (bundle.empty() || real.compare(0, bundle.size() + 1, bundle + "/") != 0) {
        why = "the file lies outside the game's bundle";
        return false;
    }
    out = real;
    return true;
}

// The handle of the last definition opened from path, or null.
void* OpenHandle(const std::string& path)
{
    // Newest first: after a free and a new define of the same path, the older definitions still
    // hold null while the latest holds the open handle.
    for (int32_t i = g_ExternalTable.count - 1; i >= 0; --i) {
        const ExternalFunctionDef* def = g_ExternalTable.defs[i];
        if (def->libraryPath == path)
            return def->handle;
    }
    return nullptr;
}

using RegisterCallbacksFn = void (*)(void*, void*, void*, void*);

void HandCallbacks(void* function)
{
    const ExternalCallbacks& c = g_ExternalCallbacks;
    reinterpret_cast<RegisterCallbacksFn>(function)(reinterpret_cast<void*>(&PostAsyncEvent),
                                                    reinterpret_cast<void*>(c.mapCreateWithPairs),
                                                    reinterpret_cast<void*>(c.mapInsertReal),
                                                    reinterpret_cast<void*>(c.mapInsertString));
}

}  // namespace

void* External_LoadLibrary(const char* name, char* path, int32_t size)
{
    // A name that Resolve refuses thus leaves an empty path, while a failed dlopen leaves the path
    // that was tried.
    if (size > 0)
        path[0] = '\0';
    std::string resolved;
    const char* why = "";
    if (!Resolve(name, resolved, why)) {
        LogFailure(name ? name : "", why);
        return nullptr;
    }
    if (size > 0)
        std::snprintf(path, size_t(size), "%s", resolved.c_str());
    // Sharing the handle keeps one dlopen per library however many functions are defined from it,
    // which is why External_Free closes it once.
    if (void* handle = OpenHandle(resolved))
        return handle;
    void* handle = dlopen(resolved.c_str(), RTLD_LAZY);
    if (handle == nullptr) {
        const char* error = dlerror();
        LogFailure(resolved.c_str(), error ? error : "unknown error");
    }
    return handle;
}

int32_t External_Define(const char* library, const char* function, int32_t convention, int32_t argCount,
                        const int32_t* argTypes, int32_t resultIsString)
{
    if (library == nullptr || function == nullptr || argCount < 0 || argCount > kExternalMaxArgs)
        return -1;
    // A single argument of nonzero type lowers the limit for the whole call to
    // kExternalMaxMixedArgs.
    for (int32_t i = 0; i < argCount; ++i)
        if (argTypes[i] != 0 && argCount > kExternalMaxMixedArgs)
            return -1;
    char path[1024];
    void* handle = External_LoadLibrary(library, path, sizeof path);
    if (handle == nullptr) {
        const char* dot = std::strrchr(library, '.');
        if (dot == nullptr)
            return -1;
        const std::string base(library, size_t(dot - library));
        for (const char* form : kRetryForms) {
            char name[1024];
            std::snprintf(name, sizeof name, form, base.c_str());
            // Each attempt overwrites path, so after the loop it names the form that opened; the
            // definition stores it for later reuse and freeing.
            if ((handle = External_LoadLibrary(name, path, sizeof path)) != nullptr)
                break;
        }
        if (handle == nullptr)
            return -1;
    }
    void* address = dlsym(handle, function);
    if (address == nullptr) {
        // A library opened for this definition alone is closed again rather than left open
        // with nothing to free it by.
        bool held = false;
        for (int32_t i = 0; i < g_ExternalTable.count && !held; ++i)
            held = g_ExternalTable.defs[i]->handle == handle;
        if (!held)
            dlclose(handle);
        return -1;
    }
    auto* def = new ExternalFunctionDef;
    def->libraryPath = path;
    def->handle = handle;
    def->functionName = function;
    def->function = address;
    def->convention = convention;
    def->argCount = argCount;
    for (int32_t i = 0; i < argCount; ++i)
        def->argTypes[i] = argTypes[i] != 0 ? 1 : 0;
    def->resultIsString = resultIsString != 0 ? 1 : 0;
    if (!External_PrepareShape(def)) {
        delete def;
        return -1;
    }
    const int32_t index = ExternalTable_Add(def);
    // A name containing this text is enough. The function is called at once with the four callback
    // pointers, whatever argument types were declared for it.
    if (std::strstr(function, "RegisterCallbacks") != nullptr)
        HandCallbacks(address);
    return index;
}

void External_Free(const char* name)
{
    if (name == nullptr)
        return;
    std::string resolved;
    const char* why = "";
    if (!Resolve(name, resolved, why))
        resolved.clear();
    bool closed = false;
    for (int32_t i = 0; i < g_ExternalTable.count; ++i) {
        ExternalFunctionDef* def = g_ExternalTable.defs[i];
        // The name is compared both as given and resolved, so a caller may pass the library's
        // original name or the stored path, as External_UnloadAll does.
        if (def->handle == nullptr || (def->libraryPath != name && def->libraryPath != resolved))
            continue;
        // Definitions of one library share its handle: with three functions defined, the first
        // match closes it and all three handles become null. The definitions stay in the table, so
        // indexes already given out do not shift.
        if (!closed)
            dlclose(def->handle);
        closed = true;
        def->handle = nullptr;
    }
}

void External_UnloadAll()
{
    for (int32_t i = 0; i < g_ExternalTable.count; ++i) {
        ExternalFunctionDef* def = g_ExternalTable.defs[i];
        if (def->handle != nullptr) {
            const std::string path = def->libraryPath;
            // This clears the handle of every definition with the same path, so later rounds skip
            // them and no library is closed twice.
            External_Free(path.c_str());
        }
    }
}
