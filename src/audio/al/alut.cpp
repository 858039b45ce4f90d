// alutInit/alutExit and the WAV reader.
#include "audio/al/alut.h"

#include <cstring>

#include "audio/al/al_device.h"
#include "audio/al/al_objects.h"

namespace ale {

namespace {

bool g_initialised = false;
ALCcontext* g_context = nullptr;

// Reads and skips within the image; every step needs its bytes to be there.
struct MemoryReader
{
    const uint8_t* at;
    uint32_t left;

    bool Skip(uint32_t n)
    {
        if (n > left)
            return false;
        at += n;
        left -= n;
        return true;
    }
    bool U16(uint16_t* v)
    {
        if (left < 2)
            return false;
        *v = uint16_t(at[0] | at[1] << 8);
        return Skip(2);
    }
    bool U32(uint32_t* v)
    {
        if (left < 4)
            return false;
        *v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        return Skip(4);
    }
};

constexpr uint32_t Tag(const char* t)
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

int32_t FormatOf(uint16_t channels, uint16_t bits)
{
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

// A buffer over the data chunk: `declared` bytes as its header says, of which `length` lie in the
// image.
uint32_t MakeBuffer(const uint8_t* data, uint32_t declared, uint32_t length, uint16_t channels, uint16_t bits,
                    uint32_t rate)
{
    alGetError();
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR || buffer == 0)
        return 0;
    int32_t format = FormatOf(channels, bits);
    // The rate goes through a float on its way to the buffer; one beyond what an int holds is
    // refused rather than converted out of range.
    float asFloat = float(rate);
    int32_t frequency = asFloat < 2147483648.0f ? int32_t(asFloat) : 0;
    uint32_t frameSize = uint32_t(channels) * (bits / 8u);
    // Data that is not a whole number of frames is refused, as the buffer refuses it; a chunk that
    // runs past the image is cut to the whole frames the image holds.
    length = frameSize > 0 && declared % frameSize == 0 ? length - length % frameSize : 0;
    if (format != 0 && frequency >= 1 && length > 0 && length <= 0x7FFFFFFF) {
        alBufferData(buffer, format, data, int32_t(length), frequency);
        if (alGetError() == AL_NO_ERROR)
            return buffer;
    }
    // A failed parse leaves no empty buffer behind.
    alDeleteBuffers(1, &buffer);
    return 0;
}

} // namespace

bool alutInit(int* argc, char** argv)
{
    if (g_initialised || (argc == nullptr) != (argv == nullptr))
        return false;
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    if (!device)
        return false;
    ALCcontext* context = alcCreateContext(device);
    if (context && alcMakeContextCurrent(context)) {
        g_initialised = true;
        g_context = context;
        return true;
    }
    if (context)
        alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
}

bool alutExit()
{
    if (!g_initialised || !alcMakeContextCurrent(nullptr))
        return false;
    ALCdevice_struct* device = alcGetContextsDevice(g_context);
    // The device stops mixing first, so the context's sources are no longer read.
    device->StopPlayback();
    alcDestroyContext(g_context);
    g_context = nullptr;
    if (alcGetError(device) != 0 || !alcCloseDevice(device))
        return false;
    g_initialised = false;
    return true;
}

uint32_t alutCreateBufferFromFileImage(const void* image, int32_t length)
{
    if (!image || length < 0)
        return 0;
    MemoryReader r{static_cast<const uint8_t*>(image), uint32_t(length)};
    uint32_t tag = 0;
    if (!r.U32(&tag) || tag != Tag("RIFF") || !r.Skip(4) || !r.U32(&tag) || tag != Tag("WAVE"))
        return 0;
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    for (;;) {
        uint32_t id = 0, size = 0;
        if (!r.U32(&id) || !r.U32(&size))
            return 0;
        if (id == Tag("fmt ")) {
            uint16_t audioFormat = 0;
            if (size < 16 || !r.U16(&audioFormat) || !r.U16(&channels) || !r.U32(&rate) || !r.Skip(6) ||
                !r.U16(&bits) || !r.Skip(size - 16))
                return 0;
            if (audioFormat != 1)
                return 0;
            haveFormat = true;
        } else if (id == Tag("data")) {
            if (!haveFormat)
                return 0;
            uint32_t available = size < r.left ? size : r.left;
            return MakeBuffer(r.at, size, available, channels, bits, rate);
        } else if (!r.Skip(size)) {
            return 0;
        }
        if ((size & 1) && r.left > 0)
            r.Skip(1);
    }
}

} // namespace ale
