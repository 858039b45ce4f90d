// Steam cloud files, sharing, publishing a cloud file to the workshop, and screenshots the
// game takes itself when Steam's screenshot key is pressed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/system/console.h"
#include "core/streams/file_open.h"
#include "script/value.h"
#include "services/steam_builtins.h"
#include "services/steam_internal.h"
#include "vm/calls/arg_getters.h"

namespace {

// Moves whole files between the game and Steam's remote storage and answers the related script
// calls. Built-ins first check that Steam and the needed interface are there, giving -1 (or an
// empty text for a read) when they are not, and then use small helpers that call through the
// entry-point table. Sharing and publishing finish later in handlers: a publish shares its file
// and optional preview, and the last share to report starts the real publish call. That progress
// is kept in one global state, while screenshot requests are kept as a flag that scripts poll.
constexpr int32_t kAllPlatforms = -1;             // every platform bit set
// Equals 104857600 bytes, applied to reads and local uploads alike. It also keeps sizes well
// inside int32_t, which the casts below rely on.
constexpr int32_t kFileSizeMax = 100 * 1024 * 1024;

void* Storage()
{
    return g_SteamInterfaces.remoteStorage;
}

// One publish at a time, with copies of its four texts.
struct PublishState {
    // Set when a publish starts and cleared on failure, on the final result, or at start and
    // shut-down. While it is set, the texts below must not change.
    bool inProgress = false;
    bool failed = false;
    // Share answers still awaited: 2 with a preview, otherwise 1.
    int32_t sharesLeft = 0;
    std::string file, preview, title, description;
};
PublishState g_publish;

struct RemoteStorageCallbacks {
    SteamCallResult publish;
};
RemoteStorageCallbacks* g_storage = nullptr;

struct ScreenshotCallbacks {
    SteamCallback requested;
    // Several requests between two polls merge into one.
    bool screenshotRequested = false;
};
ScreenshotCallbacks* g_screenshots = nullptr;

void OnScreenshotRequested(void* owner, const void*)
{
    static_cast<ScreenshotCallbacks*>(owner)->screenshotRequested = true;
}

bool Exists(const char* name)
{
    return STEAM_HAS(remoteStorage, ISteamRemoteStorage_FileExists) &&
           g_SteamApi.ISteamRemoteStorage_FileExists(Storage(), name);
}

int32_t FileSize(const char* name)
{
    return STEAM_HAS(remoteStorage, ISteamRemoteStorage_GetFileSize)
               ? g_SteamApi.ISteamRemoteStorage_GetFileSize(Storage(), name)
               : 0;
}

// Forget, write, and on success keep on every platform.
bool WriteCloud(const char* name, const void* data, int32_t size)
{
    // FileWrite is required, while the forget and platform steps are skipped when the library
    // lacks them.
    if (!STEAM_HAS(remoteStorage, ISteamRemoteStorage_FileWrite))
        return false;
    if (g_SteamApi.ISteamRemoteStorage_FileForget)
        g_SteamApi.ISteamRemoteStorage_FileForget(Storage(), name);
    if (!g_SteamApi.ISteamRemoteStorage_FileWrite(Storage(), name, data, size))
        return false;
    // Comes after the write because it applies to an existing file. Its outcome does not affect
    // the result, as the data is already stored.
    if (g_SteamApi.ISteamRemoteStorage_SetSyncPlatforms)
        g_SteamApi.ISteamRemoteStorage_SetSyncPlatforms(Storage(), name, kAllPlatforms);
    return true;
}

SteamCall Share(const char* name)
{
    return STEAM_HAS(remoteStorage, ISteamRemoteStorage_FileShare)
               ? g_SteamApi.ISteamRemoteStorage_FileShare(Storage(), name)
               : 0;
}

void OnFileShared(SteamPending* p, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamFileShared*>(record);
    // Tested before the record is read, since a failed transfer leaves no valid result in it.
    if (ioFailure)
        DebugConsole->Output("File share failed : IO Failure\n");
    else if (r->result == 1)
        DebugConsole->Output("File share success\n");
    else
        DebugConsole->Output("File share failed with error: %d\n", r->result);
    SteamPending_Finish(p);
}

// Frees the slot for the next publish whether this one succeeded or not.
void OnPublishResult(void*, const void* record, bool ioFailure)
{
    const auto* r = static_cast<const SteamFilePublished*>(record);
    if (r->result == 1 && !ioFailure)
        DebugConsole->Output("workshop publish success\n");
    else
        DebugConsole->Output("Error publishing to workshop - error code %d\n", r->result);
    g_publish.inProgress = false;
}

void OnPublishFileShared(SteamPending* p, const void* record, bool ioFailure)
{
    // From here on p is not used, but the record still is, so finishing must not invalidate the
    // record.
    SteamPending_Finish(p);
    const auto* r = static_cast<const SteamFileShared*>(record);
    if (ioFailure || r->result != 1) {
        if (ioFailure)
            DebugConsole->Output("File share failed: IO Failure\n");
        else
            DebugConsole->Output("File share failed with error: %d\n", r->result);
        // Stays set for the rest of this publish, so one failed share stops it even if the other
        // succeeds.
        g_publish.failed = true;
    } else {
        DebugConsole->Output("File share success\n");
    }
    // With a preview the count goes from 2 to 1 and returns, then from 1 to 0 and continues.
    // Either share may answer first.
    if (--g_publish.sharesLeft > 0)
        return;
    // If the connection was closed in between, g_storage is null and nothing more is sent.
    if (g_publish.failed || !g_storage) {
        g_publish.inProgress = false;
        return;
    }
    SteamCall call = 0;
    if (STEAM_HAS(remoteStorage, ISteamRemoteStorage_PublishWorkshopFile))
        call = g_SteamApi.ISteamRemoteStorage_PublishWorkshopFile(
            Storage(), g_publish.file.c_str(), g_publish.preview.c_str(), Steam_AppId(), g_publish.title.c_str(),
            g_publish.description.c_str(), 0, nullptr, 0);
    // Tracked by the long-lived object and not as a pending entry, so that shut-down can cancel
    // it.
    g_storage->publish.Set(call, kSteamFilePublished, sizeof(SteamFilePublished), OnPublishResult, nullptr);
}

const char* Arg(ScriptValue* args, int i)
{
    const char* text = GetArgString(args, i);
    // Callers pass the text to strlen, std::string and %s, and read its first character, none of
    // which accept null.
    return text ? text : "";
}

}  // namespace

void Steam_RemoteStorage_Init()
{
    g_storage = new RemoteStorageCallbacks;
    g_publish.inProgress = false;
}

void Steam_RemoteStorage_Shutdown()
{
    if (g_storage) {
        // Cancelled before the delete, so that the library holds no pointer to a freed object.
        g_storage->publish.Cancel();
        delete g_storage;
        g_storage = nullptr;
    }
    g_publish = PublishState{};
}

void Steam_Screenshots_Init()
{
    g_screenshots = new ScreenshotCallbacks;
    // Registered before the hook below, so a handler exists by the time Steam hands screenshots
    // over to the game.
    g_screenshots->requested.Register(kSteamScreenshotRequested, sizeof(SteamScreenshotRequested),
                                      OnScreenshotRequested, g_screenshots);
    if (STEAM_HAS(screenshots, ISteamScreenshots_HookScreenshots))
        g_SteamApi.ISteamScreenshots_HookScreenshots(g_SteamInterfaces.screenshots, true);
}

void Steam_Screenshots_Shutdown()
{
    if (!g_screenshots)
        return;
    // Must come before the delete, because the registration points into this object.
    g_screenshots->requested.Unregister();
    delete g_screenshots;
    g_screenshots = nullptr;
}

// The whole local file into the cloud.
double Steam_FileWriteFromLocal(const char* cloudName, const char* localName)
{
    std::string path;
    if (!Steam_FindLocalFile(localName, path)) {
        DebugConsole->Output("Failed to find local file %s\n", localName);
        return 0;
    }
    FILE* f = GameFiles_OpenStreamForReading(path.c_str());
    if (!f) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return 0;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A negative size means ftell failed. A file of exactly the limit is still accepted.
    if (size < 0 || size > kFileSizeMax) {
        std::fclose(f);
        return 0;
    }
    // The extra byte keeps the buffer non-empty for a file of size 0.
    std::vector<char> block(size_t(size) + 1, 0);
    const size_t got = std::fread(block.data(), 1, size_t(size), f);
    std::fclose(f);
    return WriteCloud(cloudName, block.data(), int32_t(got)) ? 1 : 0;
}

// The whole cloud file, or false: it must exist, have a size, and read in full.
bool Steam_FileRead(const char* name, std::string& out)
{
    if (!Exists(name)) {
        DebugConsole->Output("File read failed: file does not exist\n");
        return false;
    }
    const int32_t size = FileSize(name);
    // An empty cloud file counts as a failed read.
    if (size <= 0 || size > kFileSizeMax || !g_SteamApi.ISteamRemoteStorage_FileRead)
        return false;
    std::vector<char> block(size_t(size) + 1, 0);
    if (g_SteamApi.ISteamRemoteStorage_FileRead(Storage(), name, block.data(), size) != size)
        return false;
    // The result is text and ends at the first zero byte: 10 bytes with a zero at index 4 give 4
    // characters.
    out.assign(block.data(), strnlen(block.data(), size_t(size)));
    return true;
}

double Steam_FileShare(const char* name)
{
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("File share failed: must be logged on\n");
        return 0;
    }
    if (!Exists(name)) {
        DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    DebugConsole->Output("Uploading %s to cloud...\n", name);
    SteamPending_Start(Share(name), kSteamFileShared, sizeof(SteamFileShared), OnFileShared, 0);
    // Means that the upload was started; the outcome is only written to the console.
    return 1;
}

double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description)
{
    if (g_publish.inProgress) {
        DebugConsole->Output("Workshop publish already in progress...\n");
        return 0;
    }
    if (!Exists(file)) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", file);
        return 0;
    }
    // An empty preview name means no preview and is not an error.
    if (preview[0] != '\0' && !Exists(preview)) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", preview);
        return 0;
    }
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    DebugConsole->Output("workshop publish - uploading to cloud...\n");
    g_publish.inProgress = true;
    g_publish.failed = false;
    // Set before any share starts, because the handler counts it down.
    g_publish.sharesLeft = preview[0] != '\0' ? 2 : 1;
    // Copied because they are used only after the shares have answered, when the script's
    // arguments may be gone.
    g_publish.file = file;
    g_publish.preview = preview;
    g_publish.title = title;
    g_publish.description = description;
    SteamPending_Start(Share(file), kSteamFileShared, sizeof(SteamFileShared), OnPublishFileShared, 0);
    if (preview[0] != '\0')
        SteamPending_Start(Share(preview), kSteamFileShared, sizeof(SteamFileShared), OnPublishFileShared, 0);
    return 1;
}

// Three outcomes: -1 when it cannot be asked, otherwise 0 or 1.
STEAM_BUILTIN(F_SteamIsCloudEnabledForApp)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(remoteStorage, ISteamRemoteStorage_IsCloudEnabledForApp))
        return SetReal(*result, -1);
    SetReal(*result, g_SteamApi.ISteamRemoteStorage_IsCloudEnabledForApp(Storage()) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamIsCloudEnabledForAccount)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(remoteStorage, ISteamRemoteStorage_IsCloudEnabledForAccount))
        return SetReal(*result, -1);
    SetReal(*result, g_SteamApi.ISteamRemoteStorage_IsCloudEnabledForAccount(Storage()) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamFilePersisted)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(remoteStorage, ISteamRemoteStorage_FilePersisted))
        return SetReal(*result, -1);
    SetReal(*result, g_SteamApi.ISteamRemoteStorage_FilePersisted(Storage(), Arg(args, 0)) ? 1 : 0);
}

namespace {

void Quota(ScriptValue* result, bool total)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(remoteStorage, ISteamRemoteStorage_GetQuota))
        return SetReal(*result, -1);
    // Start at 0 so that a call that writes nothing still gives a defined value. Doubles hold byte
    // counts exactly up to 2 to the power of 53.
    uint64_t all = 0, available = 0;
    g_SteamApi.ISteamRemoteStorage_GetQuota(Storage(), &all, &available);
    SetReal(*result, double(total ? all : available));
}

}  // namespace

STEAM_BUILTIN(F_SteamGetQuotaTotal) { Quota(result, true); }
STEAM_BUILTIN(F_SteamGetQuotaFree) { Quota(result, false); }

STEAM_BUILTIN(F_SteamFileWrite)
{
    if (!Steam_IsInitialised() || g_SteamInterfaces.remoteStorage == nullptr)
        return SetReal(*result, -1);
    const char* name = Arg(args, 0);
    const char* data = Arg(args, 1);
    int32_t size = GetArgInt32(args, 2);
    // Never past the text: the size is kept within 0 .. its length.
    const size_t length = strlen(data);
    // Has to come first: converted to size_t, -1 would be huge, and the next test would then write
    // the whole text instead of nothing.
    if (size < 0)
        size = 0;
    // For "hello" and a size of 10 this gives 5. The cast fits, as length is below a valid int32_t
    // here.
    if (size_t(size) > length)
        size = int32_t(length);
    SetReal(*result, WriteCloud(name, data, size) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamFileWriteFile)
{
    if (!Steam_IsInitialised() || g_SteamInterfaces.remoteStorage == nullptr)
        return SetReal(*result, -1);
    const char* cloud = Arg(args, 0);
    SetReal(*result, Steam_FileWriteFromLocal(cloud, Arg(args, 1)));
}

STEAM_BUILTIN(F_SteamFileRead)
{
    std::string text;
    // On any failure text stays empty, so a script cannot tell a missing file from one without
    // text.
    if (Steam_IsInitialised() && g_SteamInterfaces.remoteStorage != nullptr)
        Steam_FileRead(Arg(args, 0), text);
    Steam_SetText(result, text);
}

STEAM_BUILTIN(F_SteamFileDelete)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(remoteStorage, ISteamRemoteStorage_FileDelete))
        return SetReal(*result, -1);
    SetReal(*result, g_SteamApi.ISteamRemoteStorage_FileDelete(Storage(), Arg(args, 0)) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamFileExists)
{
    // Checked here as well as in Exists, so that an unavailable call gives -1 and not the 0 of a
    // missing file.
    if (!Steam_IsInitialised() || !STEAM_HAS(remoteStorage, ISteamRemoteStorage_FileExists))
        return SetReal(*result, -1);
    SetReal(*result, Exists(Arg(args, 0)) ? 1 : 0);
}

STEAM_BUILTIN(F_SteamFileSize)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(remoteStorage, ISteamRemoteStorage_GetFileSize))
        return SetReal(*result, -1);
    SetReal(*result, FileSize(Arg(args, 0)));
}

STEAM_BUILTIN(F_SteamFileShare)
{
    if (!Steam_IsInitialised() || g_SteamInterfaces.remoteStorage == nullptr)
        return SetReal(*result, -1);
    SetReal(*result, Steam_FileShare(Arg(args, 0)));
}

STEAM_BUILTIN(F_SteamPublishWorkshopFile)
{
    if (!Steam_IsInitialised() || g_SteamInterfaces.remoteStorage == nullptr)
        return SetReal(*result, -1);
    // Copied so that fetching the later arguments cannot affect the earlier texts.
    const std::string file = Arg(args, 0), preview = Arg(args, 1), title = Arg(args, 2);
    const char* description = Arg(args, 3);
    SetReal(*result, Steam_PublishWorkshopFile(file.c_str(), preview.c_str(), title.c_str(), description));
}

STEAM_BUILTIN(F_SteamIsScreenshotRequested)
{
    if (!Steam_IsInitialised())
        return SetReal(*result, -1);
    const bool requested = g_screenshots && g_screenshots->screenshotRequested;
    // Reading clears the flag, so each request is reported once.
    if (requested)
        g_screenshots->screenshotRequested = false;
    SetReal(*result, requested ? 1 : 0);
}

STEAM_BUILTIN(F_SteamSendScreenshot)
{
    if (!Steam_IsInitialised() || !STEAM_HAS(screenshots, ISteamScreenshots_AddScreenshotToLibrary))
        return SetReal(*result, -1);
    const char* name = Arg(args, 0);
    const int32_t width = GetArgInt32(args, 1);
    const int32_t height = GetArgInt32(args, 2);
    std::string path;
    if (!Steam_FindLocalFile(name, path)) {
        DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", name);
        return SetReal(*result, -1);
    }
    // Passes no thumbnail, and returns the library's screenshot handle as a number.
    SetReal(*result, double(g_SteamApi.ISteamScreenshots_AddScreenshotToLibrary(
                         g_SteamInterfaces.screenshots, path.c_str(), nullptr, width, height)));
}
