// The device base, the silent null device and its real-time mixing loop, and the device entry
// points: an output device falls back to the null device when the system one cannot run.
#include "audio/al/al_device.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "audio/al/al_mixer.h"
#include "audio/al/al_system_output.h"
#include "core/system/clock.h"
#include "core/system/thread.h"

namespace ale {

ALCdevice_struct::ALCdevice_struct() = default;

ALCdevice_struct::~ALCdevice_struct() = default;

namespace {

void SleepMicros(int64_t micros)
{
    timespec ts{time_t(micros / 1000000), long((micros % 1000000) * 1000)};
    nanosleep(&ts, nullptr);
}

int NullThreadMain(CThread* thread)
{
    auto* device = static_cast<ALCdevice_null*>(thread->GetUserData());
    ALCnull_MixLoop(device, thread, Timing_GetTime(), device->sink, device->sinkUser);
    return 0;
}

} // namespace

void ALCnull_MixLoop(ALCdevice_struct* device, CThread* thread, int64_t base,
                     void (*sink)(const int16_t*, int32_t, void*), void* user)
{
    int32_t update = device->updateSize > 0 ? device->updateSize : 1600;
    int32_t frequency = device->frequency > 0 ? device->frequency : 48000;
    while (!thread->IsQuitRequested()) {
        int64_t due = (Timing_GetTime() - base) * int64_t(frequency) / 1000000;
        if (due < update) {
            // Sleep until the next block is due (at most 1 ms), never mixing ahead of time.
            int64_t wait = (int64_t(update) - due) * 1000000 / frequency;
            SleepMicros(wait < 1000 ? (wait > 0 ? wait : 1) : 1000);
            continue;
        }
        while (due >= update && !thread->IsQuitRequested()) {
            // The block was sized when the device opened; while memory refuses it, sources go
            // on in time and nothing is mixed.
            if (ALu_ReserveMixSpace(device, update)) {
                int16_t* block = device->outputBlock.data();
                ALu_MixData(device, block, update);
                ALu_AdvanceSources(device, update);
                if (sink)
                    sink(block, update, user);
            } else {
                ALu_AdvanceSources(device, update);
            }
            due -= update;
            base += int64_t(update) * 1000000 / frequency;
        }
    }
}

ALCdevice_null::~ALCdevice_null()
{
    if (thread) {
        thread->Stop();
        delete thread;
        thread = nullptr;
    }
}

bool ALCdevice_null::StartPlayback()
{
    if (!thread)
        thread = new CThread;
    return thread->Start(NullThreadMain, this) == 1;
}

void ALCdevice_null::StopPlayback()
{
    if (thread)
        thread->Stop();
}

ALCdevice_struct* alcOpenDevice(const char*)
{
    // Without the system library, its device or its start, the silent device stands in (the
    // reason was printed as one line).
    if (ALCdevice_struct* output = ALsys_OpenOutputDevice())
        return output;
    auto* device = new ALCdevice_null;
    device->OpenPlayback(nullptr);
    ALu_InitPanning(device);
    device->ResetPlayback();
    ALu_ReserveMixSpace(device, device->updateSize);
    device->StartPlayback();
    return device;
}

bool alcCloseDevice(ALCdevice_struct* device)
{
    if (!device)
        return false;
    device->StopPlayback();
    device->ClosePlayback();
    delete device;
    return true;
}

ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t, int32_t, int32_t)
{
    return ALsys_OpenCaptureDevice(name);
}

bool alcCaptureCloseDevice(ALCdevice_struct* device)
{
    if (!device)
        return false;
    device->StopCapture();
    device->CloseCapture();
    delete device;
    return true;
}

void alcCaptureStart(ALCdevice_struct* device)
{
    if (device)
        device->StartCapture();
}

void alcCaptureStop(ALCdevice_struct* device)
{
    if (device)
        device->StopCapture();
}

void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples)
{
    if (device && buffer && samples > 0)
        device->CaptureSamples(buffer, samples);
}

} // namespace ale
