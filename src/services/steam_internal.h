// What the Steam handler groups share: the interfaces in use, the callback and call-result
// objects that bind a handler to the library, the one-call result handlers kept until their
// answer, and small helpers for the library's texts, request ids and events.
#pragma once

#include <cstdint>
#include <string>

#include "services/steam_api.h"
#include "services/steam_library.h"

struct ScriptValue;
class CInstance;

#define STEAM_BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)

// Event subtype of every Steam result.
constexpr int32_t kEvSteam = 69;

extern SteamInterfaces g_SteamInterfaces;

// True when the interface was given and the library has the call.
#define STEAM_HAS(iface, call) (g_SteamInterfaces.iface != nullptr && g_SteamApi.call != nullptr)

// A notification handler: fn(owner, record) for every notification of its id while registered.
class SteamCallback final : public SteamCallbackBase {
public:
    using Fn = void (*)(void* owner, const void* record);
    void Register(int32_t id, int32_t size, Fn fn, void* owner);
    void Unregister();
    void Run(void* record) override;
    void Run(void* record, bool ioFailure, SteamCall call) override;
    int32_t GetCallbackSizeBytes() override { return m_size; }

private:
    Fn m_fn = nullptr;
    void* m_owner = nullptr;
    int32_t m_size = 0;
    bool m_registered = false;
};

// A call result: fn(owner, record, IO failure) once, for the one call handle it is armed with.
class SteamCallResult final : public SteamCallbackBase {
public:
    using Fn = void (*)(void* owner, const void* record, bool ioFailure);
    // Arms for a new call, unregistering the handle held before; a handle of 0 arms nothing.
    void Set(SteamCall call, int32_t id, int32_t size, Fn fn, void* owner);
    void Cancel();
    void Run(void* record) override;
    void Run(void* record, bool ioFailure, SteamCall call) override;
    int32_t GetCallbackSizeBytes() override { return m_size; }
    SteamCall Call() const { return m_call; }

private:
    Fn m_fn = nullptr;
    void* m_owner = nullptr;
    SteamCall m_call = 0;
    int32_t m_size = 0;
};

// A handler of one asynchronous call, alive from the call until its answer (or shut-down).
struct SteamPending;
using SteamPendingFn = void (*)(SteamPending* pending, const void* record, bool ioFailure);
struct SteamPending {
    SteamCallResult result;
    SteamPendingFn onResult = nullptr;
    int32_t callbackId = 0;
    int32_t recordSize = 0;
    int32_t id = 0;            // request id or post id
    std::string text;          // leaderboard or destination name
    int32_t sort = 0;
    int32_t display = 0;
    bool create = false;
    SteamPending* prev = nullptr;
    SteamPending* next = nullptr;
};
SteamPending* SteamPending_Start(SteamCall call, int32_t callbackId, int32_t recordSize, SteamPendingFn fn,
                                 int32_t id);
void SteamPending_Rearm(SteamPending* pending, SteamCall call);
// Unregisters and deletes the handler.
void SteamPending_Finish(SteamPending* pending);
void SteamPending_FreeAll();

// A text of the library: empty for null, else at most max bytes, cut on a character boundary.
std::string Steam_Text(const char* text, size_t max);
// A fixed-size text field of a record, terminated or not.
std::string Steam_Field(const char* field, size_t size);
// Takes the next asynchronous request id.
int32_t Steam_TakeRequestId();
void Steam_PostEvent(int32_t map);
// Utils' application id (0 without it) and user's logged-on state and Steam id.
uint32_t Steam_AppId();
bool Steam_LoggedOn();
uint64_t Steam_UserId();
// A local file: the save-area copy first, else the bundle's; false when neither exists.
bool Steam_FindLocalFile(const char* name, std::string& path);

// The handler groups' start and stop.
void Steam_UserStats_Init();
void Steam_UserStats_StorePending();
void Steam_UserStats_Shutdown();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
void Steam_UGC_AddToWhitelist(uint64_t published);

bool Steam_IsInitialised();
bool Steam_OverlayActive();
int32_t Steam_RequestUserPersonaName(uint64_t id);

// Result setters of the built-ins.
void Steam_SetInt64(ScriptValue* result, int64_t value);
void Steam_SetText(ScriptValue* result, const std::string& text);

// The leaderboard table and request queue, made and freed with the statistics.
void Steam_Leaderboards_Init();
void Steam_Leaderboards_Shutdown();
