/*
 * Sets up audio engines that tests step by hand, and makes the sounds they play. DrivenEngine puts
 * a current context on a null device, and its Mix first renders a block and then moves the sources
 * on by the same number of frames. EngineFixture starts the newer engine on top of that, so its
 * constructor can already rely on a current context. Buffers refer to the caller's samples, so the
 * fixture keeps the sample and Ogg bytes itself.
 */
#include "audio/audio_support.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>

#include "audio/al/al_mixer.h"

using namespace ale;

DrivenEngine::DrivenEngine()
{
    // These clocks are global and would otherwise carry the previous test's time into a new
    // engine.
    ALu_LastMixTime.store(0);
    g_AudioTickTime.store(0);
    ALu_InitPanning(&device);
    context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
}

DrivenEngine::~DrivenEngine()
{
    // The context stops being current before it is destroyed, so no later call can reach a dead
    // one.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

std::vector<int16_t> DrivenEngine::Mix(int32_t frames, bool advance)
{
    // Two samples per frame, for stereo. The 0x5555 filling makes samples the mixer failed to
    // write stand out from silence.
    std::vector<int16_t> out(size_t(frames) * 2, 0x5555);
    ALu_MixData(&device, out.data(), frames);
    if (advance)
        ALu_AdvanceSources(&device, frames);
    return out;
}

// Rounds to the nearest step: at level 0.5 the peak is 0.5 * 32767 = 16383.5, stored as 16384.
// Levels above 1 would leave the 16-bit range.
std::vector<int16_t> SineMono16(int32_t frames, double hz, double level, int32_t rate)
{
    std::vector<int16_t> s(frames);
    for (int32_t i = 0; i < frames; ++i)
        s[i] = int16_t(std::lround(std::sin(2.0 * M_PI * hz * i / rate) * level * 32767.0));
    return s;
}

std::vector<uint8_t> ReadSoundFile(const char* name)
{
    std::ifstream in(std::string(TEST_GAMES_DIR) + "/sounds/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "platform/system/command_line.h"
#include "world/gamefile/options.h"

EngineFixture::EngineFixture()
{
    // The options and limits have to be in place before Audio_Init, and emitters left by an
    // earlier user of the global state are freed first.
    g_CommandLine.audio = true;
    g_GameOptions.newAudioEngine = true;
    g_Audio.voiceLimit = 127;
    g_Audio.sourceCount = 128;
    g_Audio.defaultListenerMask = 1;
    g_Audio.falloffModel = 0;
    for (CAudioEmitter* e : g_Audio.emitters)
        delete e;
    g_Audio.emitters.clear();
    Audio_Init();
}

EngineFixture::~EngineFixture()
{
    Audio_Quit();
    g_Audio.newAudio = false;
    // Emitters outlive the engine's shut-down; the fixture made them, so it frees them.
    for (CAudioEmitter* e : g_Audio.emitters)
        delete e;
    g_Audio.emitters.clear();
}

int32_t EngineFixture::AddSound(std::vector<int16_t> data, int32_t rate, int32_t format)
{
    // Growing the outer vector moves the inner ones without moving their heap memory, so pointers
    // given to earlier buffers stay valid. AddCompressed relies on the same for `oggs`.
    samples.push_back(std::move(data));
    const std::vector<int16_t>& kept = samples.back();
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, kept.data(), int32_t(kept.size() * 2), rate);
    auto* sound = new CSound;
    sound->alBuffer = int32_t(buffer);
    sound->length = -1.0f;
    g_Sounds.push_back(sound);
    // Both tables grow together, so one id indexes either.
    g_SoundNames.push_back(nullptr);
    return int32_t(g_Sounds.size() - 1);
}

int32_t EngineFixture::AddCompressed(const char* name, float gain)
{
    oggs.push_back(ReadSoundFile(name));
    auto* sound = new CSound;
    sound->compressed = 1;
    sound->compressedData = oggs.back().data();
    sound->compressedLength = int32_t(oggs.back().size());
    sound->gain = gain;
    g_Sounds.push_back(sound);
    g_SoundNames.push_back(nullptr);
    return int32_t(g_Sounds.size() - 1);
}

std::vector<int16_t> EngineFixture::TickAndMix(int32_t frames)
{
    // The tick comes first so that its changes are heard in the block mixed right after.
    Audio_Tick();
    return al.Mix(frames);
}

int32_t VoiceSourceState(int32_t voiceId)
{
    for (CAudioVoice* v : g_Audio.voices)
        if (v->voiceId == voiceId) {
            int32_t state = 0;
            alGetSourcei(Voice_Source(v), AL_SOURCE_STATE, &state);
            return state;
        }
    // No voice has this id; 0 is none of the AL source states.
    return 0;
}
