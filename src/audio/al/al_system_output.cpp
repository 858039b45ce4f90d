// The output device over the system library (four queued blocks of 800 frames refilled from
// its own mixing thread) and the capture device (1024-sample steps into a ring buffer).
#include "audio/al/al_system_output.h"

#include <ctime>
#include <cstdio>
#include <cstring>

#include "audio/al/al_device.h"
#include "audio/al/al_mixer.h"
#include "audio/al/al_system_library.h"
#include "core/memory/foreign_memory.h"
#include "core/system/clock.h"
#include "core/containers/ring_buffer.h"
#include "core/system/thread.h"

namespace ale {

namespace {

// Carries sound between the engine and the system library in both directions, with one thread for
// each device. For output, the thread takes back a played buffer, mixes the next block into it,
// queues it again and then advances the sources; if the library stops taking blocks, the same
// thread carries on with the null mixing loop. For capture, the thread moves recorded samples into
// a ring that the reading side empties. Each thread has to end before the objects it uses are
// released, and the close and stop methods keep that order.
constexpr int32_t kBlockFrames = 800;
// Two 16-bit channels make 4 bytes a frame, so a block is 3200 bytes and lasts about 16.7 ms at
// 48000 Hz.
constexpr int32_t kBlockBytes = kBlockFrames * 4;
constexpr int32_t kSysPlaying = 0x1012;
constexpr int32_t kSysConnected = 0x313;
constexpr int32_t kDirectChannels = 0x1033;
// Without a finished block for this long the device counts as no longer taking blocks.
constexpr int64_t kStallMicros = 2000000;

void SleepMicros(int64_t micros)
{
    // The nanosecond part has to stay below one second, hence the split: 2000 becomes 0 s and
    // 2000000 ns. A signal can end the sleep early, which is harmless to the polling loops here.
    timespec ts{time_t(micros / 1000000), long((micros % 1000000) * 1000)};
    nanosleep(&ts, nullptr);
}

// Owns the system device, its context, one source and four buffers. While the mixing thread runs,
// the source and buffers are its to use.
struct ALCdevice_openal : ALCdevice_struct
{
    ALsysLibrary* lib = nullptr;
    void* sysDevice = nullptr;
    void* sysContext = nullptr;
    uint32_t sysSource = 0;
    uint32_t sysBuffers[4] = {};
    bool made = false; // source and buffers exist in the library
    // One block of interleaved stereo for each queue position, used in rotation by Feed.
    int16_t staging[4][kBlockFrames * 2] = {};

    ~ALCdevice_openal() override
    {
        // The source and buffers are deleted while their context is still current, so playback
        // stops before ClosePlayback. This also cleans up after a start that failed halfway, since
        // each step checks what exists.
        StopPlayback();
        delete thread;
        thread = nullptr;
        ClosePlayback();
    }

    bool OpenPlayback(const char*) override
    {
        sysDevice = lib->alcOpenDevice ? CallForeign(lib->alcOpenDevice, nullptr) : nullptr;
        std::printf("g_device is %p\n", sysDevice);
        if (!sysDevice)
            return false;
        sysContext = lib->alcCreateContext ? CallForeign(lib->alcCreateContext, sysDevice, nullptr) : nullptr;
        std::printf("g_context is %p\n", sysContext);
        if (sysContext && lib->alcMakeContextCurrent && CallForeign(lib->alcMakeContextCurrent, sysContext)) {
            std::printf("g_context is set as current\n");
            return true;
        }
        // Reached with a device but no usable context; both are released here.
        ClosePlayback();
        return false;
    }

    void ClosePlayback() override
    {
        // The context is detached before it is destroyed, and the device closes last. Clearing the
        // pointers makes a second call, as from the destructor, do nothing.
        if (sysContext) {
            if (lib->alcMakeContextCurrent)
                CallForeign(lib->alcMakeContextCurrent, nullptr);
            if (lib->alcDestroyContext)
                CallForeign(lib->alcDestroyContext, sysContext);
            sysContext = nullptr;
        }
        if (sysDevice) {
            if (lib->alcCloseDevice)
                CallForeign(lib->alcCloseDevice, sysDevice);
            sysDevice = nullptr;
        }
    }

    // Reading the error also clears it, so the answer covers the calls made since the previous
    // read.
    bool Failed() { return lib->alGetError && CallForeign(lib->alGetError) != 0; }

    bool StartPlayback() override
    {
        // Feed calls these without testing them again, so a missing one has to stop the start
        // here.
        if (!lib->alGenBuffers || !lib->alGenSources || !lib->alBufferData || !lib->alSourceQueueBuffers ||
            !lib->alSourcePlay || !lib->alGetSourcei || !lib->alSourceUnqueueBuffers || !lib->alGetError)
            return false;
        // Drops any older error, so that the check below speaks for the two generating calls.
        CallForeign(lib->alGetError);
        CallForeign(lib->alGenBuffers, 4, sysBuffers);
        CallForeign(lib->alGenSources, 1, &sysSource);
        if (Failed()) {
            std::printf("Error generating sources + buffers\n");
            return false;
        }
        // From here on a failure leaves objects behind, and StopPlayback deletes them when the
        // device is destroyed.
        made = true;
        if (lib->alIsExtensionPresent && lib->alSourcei &&
            CallForeign(lib->alIsExtensionPresent, "AL_SOFT_direct_channels"))
            CallForeign(lib->alSourcei, sysSource, kDirectChannels, 1);
        // Four silent blocks give the source about 67 ms to play while the thread starts and mixes
        // its first block.
        for (int i = 0; i < 4; ++i) {
            std::memset(staging[i], 0, sizeof staging[i]);
            CallForeign(lib->alBufferData, sysBuffers[i], 0x1103, staging[i], kBlockBytes, 48000);
        }
        if (Failed()) {
            std::printf("Error buffering data\n");
            return false;
        }
        CallForeign(lib->alSourceQueueBuffers, sysSource, 4, sysBuffers);
        if (Failed()) {
            std::printf("Error queueing data\n");
            return false;
        }
        CallForeign(lib->alSourcePlay, sysSource);
        if (Failed()) {
            std::printf("Error playing data\n");
            return false;
        }
        thread = new CThread;
        // The thread is started last, when the source is playing and the queue is full, because it
        // begins to unqueue at once.
        return thread->Start(MixThread, this) == 1;
    }

    void StopPlayback() override
    {
        // The thread ends before the library's objects go: it is their only other user.
        if (thread)
            thread->Stop();
        // Once made is cleared, the stop in the destructor skips this part.
        if (made) {
            CallForeign(lib->alGetError);
            if (lib->alSourceStop)
                CallForeign(lib->alSourceStop, sysSource);
            // The source goes before the buffers: the library refuses to delete a buffer that is
            // still queued on a source.
            if (lib->alDeleteSources)
                CallForeign(lib->alDeleteSources, 1, &sysSource);
            if (lib->alDeleteBuffers)
                CallForeign(lib->alDeleteBuffers, 4, sysBuffers);
            if (Failed())
                std::printf("Error deleting sources + buffers\n");
            made = false;
        }
    }

    bool Connected()
    {
        // Without this call a lost device shows only through the stall time in Feed.
        if (!lib->alcGetIntegerv)
            return true;
        // Starting from 1 means that a library which does not know the query and leaves the value
        // alone counts as connected.
        int32_t connected = 1;
        CallForeign(lib->alcGetIntegerv, sysDevice, kSysConnected, 1, &connected);
        return connected != 0;
    }

    // Feeds the library until quit; false when it stops taking blocks or disconnects.
    bool Feed()
    {
        int64_t base = Timing_GetTime();
        int64_t lastTaken = base;
        int64_t fed = 0; // frames handed over since base
        int next = 0;
        int refilled = 0; // blocks queued since the library last ran dry
        while (!thread->IsQuitRequested()) {
            int32_t processed = 0;
            CallForeign(lib->alGetSourcei, sysSource, 0x1016, &processed);
            int64_t now = Timing_GetTime();
            // Never ahead of real time by more than the four queued blocks.
            bool ahead = fed > (now - base) * 48000 / 1000000 + 4 * kBlockFrames;
            // After 10 ms the bound is 480 + 3200 = 3680 frames, so with 4000 fed the next block
            // waits. lastTaken stands still meanwhile, so being held back counts towards the stall
            // time as well.
            if (processed < 1 || ahead) {
                if (!Connected() || now - lastTaken > kStallMicros)
                    return false;
                SleepMicros(2000);
                continue;
            }
            lastTaken = now;
            uint32_t buffer = 0;
            // Buffers come back in the order they were queued, beginning with sysBuffers[0], which
            // is why next starts at 0.
            CallForeign(lib->alSourceUnqueueBuffers, sysSource, 1, &buffer);
            // Set before each mix to the same rate and format that alBufferData is given below.
            frequency = 48000;
            format = 0x1103;
            listenerMask = 1;
            int16_t* block = staging[next];
            next = (next + 1) % 4;
            ALu_MixData(this, block, kBlockFrames);
            CallForeign(lib->alBufferData, buffer, 0x1103, block, kBlockBytes, 48000);
            CallForeign(lib->alSourceQueueBuffers, sysSource, 1, &buffer);
            // Counted before the error check, so a block that failed still uses up its share of
            // time.
            fed += kBlockFrames;
            if (Failed()) {
                if (!Connected())
                    return false;
                continue;
            }
            // A source that ran dry (its thread late on a loaded machine) starts over at the head
            // of its queue when played again: it plays again once each of the four blocks has
            // been refilled, so that no block it has played already is heard twice.
            int32_t state = 0;
            CallForeign(lib->alGetSourcei, sysSource, 0x1010, &state);
            if (state == kSysPlaying) {
                refilled = 0;
            } else if (++refilled == 4) {
                CallForeign(lib->alSourcePlay, sysSource);
                refilled = 0;
            }
            // Follows the mix of the same block and has to use the same frame count, or the
            // sources would drift from what was heard.
            ALu_AdvanceSources(this, kBlockFrames);
        }
        return true;
    }

    // The device arrives as the user data given to Start. After a failure the fallback loop runs
    // on this same thread, so StopPlayback still has just one thread to end.
    static int MixThread(CThread* t)
    {
        auto* device = static_cast<ALCdevice_openal*>(t->GetUserData());
        if (!device->Feed()) {
            // Sounds go on ending on time; the game runs silent.
            std::printf("Audio output device stopped taking sound: continuing without output.\n");
            ALCnull_MixLoop(device, t, Timing_GetTime(), nullptr, nullptr);
        }
        return 0;
    }
};

// The capture thread writes the ring and CaptureSamples reads it. The system device is opened by
// ALsys_OpenCaptureDevice and closed in the destructor, not in CloseCapture.
struct ALCdevice_capture_openal : ALCdevice_struct
{
    ALsysLibrary* lib = nullptr;
    void* sysCapture = nullptr;
    RingBuffer* ring = nullptr;
    // Atomic because StartCapture and StopCapture set it while the capture thread polls it.
    std::atomic<bool> capturing{false};
    bool open = false;

    ~ALCdevice_capture_openal() override
    {
        // Ends the thread first, as it still queries the system device that is closed below.
        if (open)
            CloseCapture();
        delete thread;
        if (sysCapture && lib->alcCaptureCloseDevice)
            CallForeign(lib->alcCaptureCloseDevice, sysCapture);
    }

    bool OpenCapture(int32_t, int32_t samples) override
    {
        open = true;
        ring = new RingBuffer;
        // Two bytes a sample: 32000 samples take 64000 bytes, two seconds at 16000 Hz.
        ring->Create(uint32_t(samples) * 2);
        thread = new CThread;
        return thread->Start(CaptureThread, this) == 1;
    }

    void CloseCapture() override
    {
        StopCapture();
        // CaptureThread writes to the ring without testing it for null, so the thread has to be
        // gone before the ring is.
        if (thread)
            thread->Stop();
        if (ring) {
            ring->Destroy();
            delete ring;
            ring = nullptr;
        }
        open = false;
    }

    void StartCapture() override
    {
        if (lib->alcCaptureStart)
            CallForeign(lib->alcCaptureStart, sysCapture);
        capturing = true;
    }

    void StopCapture() override
    {
        // Without a running capture the library is not called, so CloseCapture can call this at
        // any time.
        if (capturing && lib->alcCaptureStop)
            CallForeign(lib->alcCaptureStop, sysCapture);
        capturing = false;
    }

    void CaptureSamples(void* buffer, int32_t samples) override
    {
        // The ring counts bytes, the callers samples. After CloseCapture the buffer is left
        // untouched.
        if (ring)
            ring->Read(buffer, uint32_t(samples) * 2);
    }

    int32_t AvailableSamples() override { return ring ? int32_t(ring->GetAvailable() / 2) : 0; }

    static int CaptureThread(CThread* t)
    {
        auto* device = static_cast<ALCdevice_capture_openal*>(t->GetUserData());
        ALsysLibrary* lib = device->lib;
        int16_t local[1024];
        while (!t->IsQuitRequested()) {
            SleepMicros(10000);
            if (!device->capturing || !lib->alcGetIntegerv || !lib->alcCaptureSamples)
                continue;
            int32_t ready = 0;
            CallForeign(lib->alcGetIntegerv, device->sysCapture, 0x312, 1, &ready);
            // At 16000 Hz a 10 ms pass brings about 160 samples, so a full step is ready roughly
            // every seventh pass. Smaller amounts stay in the library until then.
            if (ready >= 1024) {
                CallForeign(lib->alcCaptureSamples, device->sysCapture, local, 1024);
                device->ring->Write(local, sizeof local);
            }
        }
        return 0;
    }
};

} // namespace

ALCdevice_struct* ALsys_OpenOutputDevice()
{
    ALsysLibrary* lib = ALsys_Library();
    if (!lib)
        return nullptr;
    auto* device = new ALCdevice_openal;
    device->lib = lib;
    bool ok = device->OpenPlayback(nullptr);
    if (ok) {
        // Panning and mix space are prepared before StartPlayback, because its thread mixes as
        // soon as a block is free.
        ALu_InitPanning(device);
        ok = device->ResetPlayback();
        ALu_ReserveMixSpace(device, kBlockFrames);
        // A failed reset skips the start, so no thread is running when the device is deleted
        // below.
        ok = ok && device->StartPlayback();
    }
    if (!ok) {
        delete device;
        std::printf("Could not initialize audio output device.  Falling back to use dummy output.\n");
        return nullptr;
    }
    return device;
}

ALCdevice_struct* ALsys_OpenCaptureDevice(const char* name)
{
    ALsysLibrary* lib = ALsys_Library();
    if (!lib || !lib->alcCaptureOpenDevice)
        return nullptr;
    // The library's own buffer holds 65536 samples, about four seconds, if the capture thread
    // falls behind. A null name asks for the default device.
    void* sysCapture = CallForeign(lib->alcCaptureOpenDevice, name, 16000, 0x1101, 65536);
    if (!sysCapture)
        return nullptr;
    auto* device = new ALCdevice_capture_openal;
    device->lib = lib;
    device->sysCapture = sysCapture;
    device->OpenCapture(16000, 32000);
    return device;
}

const char* ALsys_CaptureDeviceList()
{
    ALsysLibrary* lib = ALsys_Library();
    // The string belongs to the library and must not be freed. The result is null when the library
    // or this call is not there.
    return lib && lib->alcGetString ? CallForeign(lib->alcGetString, nullptr, 0x310) : nullptr;
}

} // namespace ale
