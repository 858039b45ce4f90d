// One fuzzing input through the WAV reader: the bytes are a file image; when they make a
// buffer, a source plays it and one block is mixed over it on a silent device driven here.
// Shared by the libFuzzer target and the test that replays the corpus in the normal build.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/al/al_device.h"
#include "audio/al/al_mixer.h"
#include "audio/al/al_objects.h"
#include "audio/al/alut.h"

namespace wav_fuzz {

inline ale::ALCdevice_null* Device()
{
    static ale::ALCdevice_null* device = [] {
        auto* d = new ale::ALCdevice_null;
        ale::ALu_InitPanning(d);
        return d;
    }();
    return device;
}

inline void RunOne(const uint8_t* data, size_t size)
{
    using namespace ale;
    ALCcontext* previous = alcGetCurrentContext();
    ALCcontext* context = alcCreateContext(Device());
    alcMakeContextCurrent(context);
    // The reader keeps pointing into the image: a copy of exactly the input's bytes lets the
    // sanitizer see any read past its end.
    std::vector<uint8_t> image(data, data + size);
    uint32_t buffer = alutCreateBufferFromFileImage(image.data(), int32_t(image.size()));
    if (buffer != 0) {
        uint32_t source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, int32_t(buffer));
        alSourcei(source, AL_LOOPING, size % 2 == 0);
        alSourcef(source, AL_PITCH, float(size % 7) * 0.5f);
        alSourcePlay(source);
        std::vector<int16_t> out(800 * 2);
        ALu_MixData(Device(), out.data(), 800);
        ALu_AdvanceSources(Device(), 800);
    }
    alcMakeContextCurrent(previous);
    alcDestroyContext(context);
}

} // namespace wav_fuzz
