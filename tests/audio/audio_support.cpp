#include "audio/audio_support.h"

#include <cmath>

#include "audio/al/al_mixer.h"

using namespace ale;

DrivenEngine::DrivenEngine()
{
    ALu_LastMixTime.store(0);
    g_AudioTickTime.store(0);
    ALu_InitPanning(&device);
    context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
}

DrivenEngine::~DrivenEngine()
{
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

std::vector<int16_t> DrivenEngine::Mix(int32_t frames, bool advance)
{
    std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
    ALu_MixData(&device, out.data(), frames);
    if (advance)
        ALu_AdvanceSources(&device, frames);
    return out;
}

std::vector<int16_t> SineMono16(int32_t frames, double hz, double level, int32_t rate)
{
    std::vector<int16_t> s(frames);
    for (int32_t i = 0; i < frames; ++i)
        s[i] = int16_t(std::lround(std::sin(2.0 * M_PI * hz * i / rate) * level * 32767.0));
    return s;
}

uint32_t PlayBuffer(const std::vector<int16_t>& samples, int32_t format, int32_t rate, bool looping,
                    uint32_t* bufferOut)
{
    uint32_t buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, samples.data(), int32_t(samples.size() * 2), rate);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, int32_t(buffer));
    alSourcei(source, AL_LOOPING, looping ? 1 : 0);
    alSourcePlay(source);
    if (bufferOut)
        *bufferOut = buffer;
    return source;
}
