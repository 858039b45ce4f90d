// The callback and call-result objects the Steam library calls back, the one-call result
// handlers kept until their answer, and the helpers every Steam handler group shares.
#include <cstring>

#include "platform/system/async_request.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "services/steam_internal.h"

// Starts with every pointer null, so STEAM_HAS is false until Steam_Init fills it in.
// Steam_Shutdown puts it back to this state.
SteamInterfaces g_SteamInterfaces{};

void SteamCallback::Register(int32_t id, int32_t size, Fn fn, void* owner)
{
    // Drops an earlier registration first, while callbackId still holds the id it was made with.
    Unregister();
    callbackId = id;
    m_size = size;
    m_fn = fn;
    m_owner = owner;
    if (g_SteamApi.SteamAPI_RegisterCallback) {
        g_SteamApi.SteamAPI_RegisterCallback(this, id);
        // Set only when the library has the call, so Unregister does nothing for an object that
        // was never registered.
        m_registered = true;
    }
}

void SteamCallback::Unregister()
{
    if (m_registered && g_SteamApi.SteamAPI_UnregisterCallback)
        g_SteamApi.SteamAPI_UnregisterCallback(this);
    m_registered = false;
}

void SteamCallback::Run(void* record)
{
    if (m_fn && record)
        m_fn(m_owner, record);
}

void SteamCallback::Run(void* record, bool, SteamCall)
{
    // Notifications answer no particular call, so the failure flag and the call handle are
    // ignored.
    Run(record);
}

void SteamCallResult::Set(SteamCall call, int32_t id, int32_t size, Fn fn, void* owner)
{
    Cancel();
    callbackId = id;
    m_size = size;
    m_fn = fn;
    m_owner = owner;
    // With a handle of 0, m_call stays 0 after the Cancel above, and Run then drops whatever
    // arrives.
    if (call != 0 && g_SteamApi.SteamAPI_RegisterCallResult) {
        m_call = call;
        g_SteamApi.SteamAPI_RegisterCallResult(this, call);
    }
}

void SteamCallResult::Cancel()
{
    if (m_call != 0 && g_SteamApi.SteamAPI_UnregisterCallResult)
        g_SteamApi.SteamAPI_UnregisterCallResult(this, m_call);
    m_call = 0;
}

void SteamCallResult::Run(void* record)
{
    Run(record, false, m_call);
}

// Answers only the handle it is armed with: armed for 7, a result for 9 is dropped. m_call is not
// cleared here, so the handler ends the wait itself through SteamPending_Finish or
// SteamPending_Rearm.
void SteamCallResult::Run(void* record, bool ioFailure, SteamCall call)
{
    // The handler may delete this object: nothing of it is touched after the call.
    if (m_call == 0 || call != m_call || !m_fn || !record)
        return;
    m_fn(m_owner, record, ioFailure);
}

namespace {

// Head of a doubly linked list of the waiting handlers, newest first. The list owns them.
SteamPending* g_pending = nullptr;

void PendingResult(void* owner, const void* record, bool ioFailure)
{
    auto* p = static_cast<SteamPending*>(owner);
    p->onResult(p, record, ioFailure);
}

}  // namespace

// Links the handler in before arming it, so SteamPending_FreeAll reaches it even when call is 0.
// Passing 0 lets a caller fill in further fields first and arm later with SteamPending_Rearm.
SteamPending* SteamPending_Start(SteamCall call, int32_t callbackId, int32_t recordSize, SteamPendingFn fn,
                                 int32_t id)
{
    auto* p = new SteamPending;
    p->onResult = fn;
    p->callbackId = callbackId;
    p->recordSize = recordSize;
    p->id = id;
    p->next = g_pending;
    if (g_pending)
        g_pending->prev = p;
    g_pending = p;
    SteamPending_Rearm(p, call);
    return p;
}

void SteamPending_Rearm(SteamPending* p, SteamCall call)
{
    p->result.Set(call, p->callbackId, p->recordSize, PendingResult, p);
}

void SteamPending_Finish(SteamPending* p)
{
    // The library keeps a pointer to p->result while it is armed, so this comes before the delete.
    // The caller must not use p afterwards.
    p->result.Cancel();
    if (p->prev)
        p->prev->next = p->next;
    else
        g_pending = p->next;
    if (p->next)
        p->next->prev = p->prev;
    delete p;
}

void SteamPending_FreeAll()
{
    // Each Finish moves g_pending on to the next handler, which ends the loop. The onResult
    // functions are not called.
    while (g_pending)
        SteamPending_Finish(g_pending);
}

std::string Steam_Text(const char* text, size_t max)
{
    if (!text)
        return {};
    // Looking one byte past max tells a text that just fits from one that is too long, without
    // scanning the rest.
    size_t n = strnlen(text, max + 1);
    if (n > max) {
        // For the bytes 61 62 63 C3 A9 and a max of 4, byte 4 is a continuation byte, so n drops
        // to 3 and the text ends before the split character.
        n = max;
        // Back off continuation bytes so that a character is not cut in two.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    return std::string(text, n);
}

std::string Steam_Field(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

int32_t Steam_TakeRequestId()
{
    // The counter is shared with the HTTP requests, so it is read and advanced under their lock.
    HttpMutexHold hold;
    return g_HttpRequestCount++;
}

void Steam_PostEvent(int32_t map)
{
    PostAsyncEvent(map, kEvSteam);
}

uint32_t Steam_AppId()
{
    return STEAM_HAS(utils, ISteamUtils_GetAppID) ? g_SteamApi.ISteamUtils_GetAppID(g_SteamInterfaces.utils) : 0;
}

bool Steam_LoggedOn()
{
    return STEAM_HAS(user, ISteamUser_BLoggedOn) && g_SteamApi.ISteamUser_BLoggedOn(g_SteamInterfaces.user);
}

uint64_t Steam_UserId()
{
    return STEAM_HAS(user, ISteamUser_GetSteamID) ? g_SteamApi.ISteamUser_GetSteamID(g_SteamInterfaces.user) : 0;
}

bool Steam_FindLocalFile(const char* name, std::string& path)
{
    // The save area is tried first, so a saved copy hides a bundled file of the same name.
    if (LoadSave_SaveFileExists(name))
        return LoadSave_SavePath(path, name);
    if (LoadSave_BundleFileExists(name))
        return LoadSave_BundlePath(path, name);
    return false;
}

void Steam_SetInt64(ScriptValue* result, int64_t value)
{
    result->i64 = value;
    result->flags = 0;
    result->kind = VALUE_INT64;
}

void Steam_SetText(ScriptValue* result, const std::string& text)
{
    SetValueString(result, text.c_str());
}
