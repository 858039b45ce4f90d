// Capture devices and recorders.
#include "sound/recorders.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al/al_constants.h"
#include "audio/al/al_device.h"
#include "audio/al/al_objects.h"
#include "audio/engine/voice.h"
#include "core/system/console.h"
#include "data/buffer_table.h"
#include "data/ds_native.h"
#include "platform/system/async_request.h"

using namespace ale;

namespace {

// Device names go into one table, and a position in it picks the device to open; recorders live in
// a second table, and the slot there is the number a caller gets back. Audio_GetRecorderCount has
// to run first, because the other calls only look at the names it stored. Starting opens a capture
// device, the tick moves waiting samples into new buffers and posts them as events, and stopping
// closes the device and empties its slot. The tables have no lock, so one thread has to make these
// calls.
constexpr int32_t kRecordingEvent = 73;
constexpr int32_t kRate = 16000;
constexpr int32_t kBufferFast = eBuffer_Fast;
constexpr int32_t kBufferS16Type = 4;

struct CAudioRecorder {
    int32_t sampleRate = kRate;
    int32_t format = AL_FORMAT_MONO16;
    std::string deviceName;
    bool recording = false;
    ALCdevice_struct* device = nullptr;
};

std::vector<std::string> g_deviceNames;
// A closed recorder leaves null behind, so the numbers of the others do not shift.
std::vector<CAudioRecorder*> g_recorders;

// Capture stops before the device closes. The slot must hold a recorder; it is null afterwards and
// Audio_StartRecording can fill it again.
void Close(size_t slot)
{
    CAudioRecorder* r = g_recorders[slot];
    if (r->device) {
        alcCaptureStop(r->device);
        alcCaptureCloseDevice(r->device);
    }
    delete r;
    g_recorders[slot] = nullptr;
}

} // namespace

int32_t Audio_GetRecorderCount()
{
    g_deviceNames.clear();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated names ended by an empty one. With the names "Mic" and
    // "Line" the pointer moves on by 4, then by 5, and then stands on the empty name that ends the
    // loop.
    while (list && *list) {
        g_deviceNames.emplace_back(list);
        list += std::strlen(list) + 1;
    }
    return int32_t(g_deviceNames.size());
}

int32_t Audio_GetRecorderInfo(int32_t i)
{
    const int32_t n = int32_t(g_deviceNames.size());
    if (i < 0 || i > n) {
        DebugConsole->Output("audio_get_recorder_info: device %d not available\n", i);
        return -1;
    }
    // The position just past the end is caught here before the table is read, and so is any index
    // of 0 while no names are stored.
    if (i == n || g_deviceNames[size_t(i)].empty()) {
        DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", i);
        return -1;
    }
    return DsMap_CreateWithPairsOrEnd(5, "name", 0.0, g_deviceNames[size_t(i)].c_str(), "index", double(i), nullptr,
                                      "data_format", double(kBufferS16Type), nullptr, "sample_rate", double(kRate),
                                      nullptr, "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t i)
{
    const int32_t n = int32_t(g_deviceNames.size());
    if (i < 0 || i > n) {
        DebugConsole->Output("audio_start_recording: device %d out of range\n", i);
        return -1;
    }
    if (i == n || g_deviceNames[size_t(i)].empty()) {
        DebugConsole->Output("audio_start_recording: device %d not available\n", i);
        return -1;
    }
    const std::string& name = g_deviceNames[size_t(i)];
    size_t slot = g_recorders.size();
    for (size_t k = 0; k < g_recorders.size(); ++k)
        if (g_recorders[k] && g_recorders[k]->deviceName == name) {
            if (g_recorders[k]->recording) {
                DebugConsole->Output("audio_start_recording: device %d already recording\n", i);
                return -1;
            }
            slot = k;
        }
    if (slot == g_recorders.size()) {
        slot = 0;
        while (slot < g_recorders.size() && g_recorders[slot])
            ++slot;
        if (slot == g_recorders.size())
            g_recorders.push_back(nullptr);
        // The device keeps up to 32000 sample frames, two seconds at 16000 Hz, for the tick to
        // fetch.
        ALCdevice_struct* device = alcCaptureOpenDevice(name.c_str(), kRate, AL_FORMAT_MONO16, 32000);
        Audio_CheckALError("alcCaptureOpenDevice");
        // A slot added above stays null when opening fails, and the next start finds it again.
        if (!device) {
            DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        auto* r = new CAudioRecorder;
        r->device = device;
        r->deviceName = name;
        g_recorders[slot] = r;
    }
    alcCaptureStart(g_recorders[slot]->device);
    Audio_CheckALError("alcCaptureStart");
    g_recorders[slot]->recording = true;
    return int32_t(slot);
}

int32_t Audio_StopRecording(int32_t r)
{
    if (r < 0 || r >= int32_t(g_recorders.size()) || !g_recorders[size_t(r)] || !g_recorders[size_t(r)]->recording) {
        DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", r);
        return -1;
    }
    // Samples still waiting in the device are not posted.
    Close(size_t(r));
    return 0;
}

void Audio_RecorderTick()
{
    for (size_t slot = 0; slot < g_recorders.size(); ++slot) {
        CAudioRecorder* r = g_recorders[slot];
        if (!r || !r->recording)
            continue;
        // If the query writes nothing, -1 stays and the threshold skips this recorder.
        int32_t n = -1;
        alcGetIntegerv(r->device, ALC_CAPTURE_SAMPLES, 1, &n);
        // 16000 / 10 is 1600: with 1600 samples waiting the tick holds back, with 1601 it takes
        // them all.
        if (n <= r->sampleRate / 10)
            continue;
        // A sample takes two bytes, so 1601 samples need 3202 bytes.
        const int32_t index = Buffer_Create(2 * n, kBufferFast, 1);
        IBuffer* b = Buffer_Get(index);
        if (!b || !b->memory)
            continue;
        alcCaptureSamples(r->device, b->memory, n);
        b->used = std::min(2 * n, b->size);
        const int32_t map = DsMap_CreateWithPairsOrEnd(3, "buffer_id", double(index), nullptr, "channel_index",
                                                       double(slot), nullptr, "data_len", double(2 * n), nullptr);
        PostAsyncEventWithBuffer(map, index, kRecordingEvent);
    }
}

void Audio_QuitRecorders()
{
    for (size_t slot = 0; slot < g_recorders.size(); ++slot) {
        if (!g_recorders[slot])
            continue;
        if (!g_recorders[slot]->recording)
            DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", int32_t(slot));
        Close(slot);
    }
    g_recorders.clear();
    g_deviceNames.clear();
}
