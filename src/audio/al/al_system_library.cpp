// Opening the system OpenAL library and looking up its calls.
#include "audio/al/al_system_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "audio/al/al_system_output.h"
#include "core/memory/foreign_memory.h"

#if defined(__SANITIZE_ADDRESS__)
// Loads the system library on the first call and fills one shared table with the addresses of its
// functions. Later calls get the same table, or null if that first attempt failed. A mutex covers
// the whole attempt, so threads arriving together wait for one result. Entries whose symbol is
// absent are null, so callers test an entry before they rely on it.
#define RUNNER_PIN_AUDIO_LIBRARY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_PIN_AUDIO_LIBRARY 1
#endif
#endif

namespace ale {

// Read during the first ALsys_Library call, so other names have to be in place before it. A null
// entry is skipped.
const char* g_ALsysLibraryNames[2] = {"libopenal.so", "libopenal.so.1"};

namespace {

ALsysLibrary g_library;
bool g_tried = false;
std::mutex g_loadMutex;

template <typename F>
void Find(void* handle, F& slot, const char* name)
{
    // dlsym gives null for an unknown name; the load goes on and the printed line shows the gap.
    slot = reinterpret_cast<F>(dlsym(handle, name));
    std::printf("%s : %p\n", name, reinterpret_cast<void*>(slot));
}

} // namespace

ALsysLibrary* ALsys_Library()
{
    std::lock_guard<std::mutex> lock(g_loadMutex);
    // A failed load is remembered too: the names are not tried again.
    if (g_tried)
        return g_library.handle ? &g_library : nullptr;
    g_tried = true;
    // RTLD_NOW resolves the library's functions at once, so a broken library fails here, where the
    // next name can still be tried.
    int flags = RTLD_NOW;
#ifdef RUNNER_PIN_AUDIO_LIBRARY
    // The leak checker reads the library's blocks at exit: it must still be mapped then.
    flags |= RTLD_NODELETE;
#endif
    void* handle = nullptr;
    // The library's own start-up runs in dlopen and asks for memory of its own.
    for (const char* name : g_ALsysLibraryNames)
        if (name && (handle = CallForeign(dlopen, name, flags)) != nullptr)
            break;
    if (!handle) {
        std::printf("dlopen failed to open libopenal.so, there will be no sound!\n");
        return nullptr;
    }
    std::printf("Opened libopenal.so...\n");
    ALsysLibrary& l = g_library;
    // The handle is what later calls test to tell a loaded library from a failed attempt.
    l.handle = handle;
    Find(handle, l.alcCreateContext, "alcCreateContext");
    Find(handle, l.alcOpenDevice, "alcOpenDevice");
    Find(handle, l.alcMakeContextCurrent, "alcMakeContextCurrent");
    Find(handle, l.alGenBuffers, "alGenBuffers");
    Find(handle, l.alGenSources, "alGenSources");
    Find(handle, l.alGetError, "alGetError");
    Find(handle, l.alBufferData, "alBufferData");
    Find(handle, l.alSourceQueueBuffers, "alSourceQueueBuffers");
    Find(handle, l.alSourcePlay, "alSourcePlay");
    Find(handle, l.alSourceStop, "alSourceStop");
    Find(handle, l.alGetSourcei, "alGetSourcei");
    Find(handle, l.alSourceUnqueueBuffers, "alSourceUnqueueBuffers");
    Find(handle, l.alDeleteSources, "alDeleteSources");
    Find(handle, l.alDeleteBuffers, "alDeleteBuffers");
    Find(handle, l.alcDestroyContext, "alcDestroyContext");
    Find(handle, l.alcCloseDevice, "alcCloseDevice");
    Find(handle, l.alcGetString, "alcGetString");
    Find(handle, l.alcGetIntegerv, "alcGetIntegerv");
    Find(handle, l.alcCaptureOpenDevice, "alcCaptureOpenDevice");
    Find(handle, l.alcCaptureCloseDevice, "alcCaptureCloseDevice");
    Find(handle, l.alcCaptureStart, "alcCaptureStart");
    Find(handle, l.alcCaptureStop, "alcCaptureStop");
    Find(handle, l.alcCaptureSamples, "alcCaptureSamples");
    // These two are looked up without a printed line; playback starts without them as well.
    l.alIsExtensionPresent = reinterpret_cast<uint8_t (*)(const char*)>(dlsym(handle, "alIsExtensionPresent"));
    l.alSourcei = reinterpret_cast<void (*)(uint32_t, int32_t, int32_t)>(dlsym(handle, "alSourcei"));
    return &g_library;
}

} // namespace ale
