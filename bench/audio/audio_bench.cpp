// The audio engine: mixing cost per output frame for 32 and 256 voices (and the real-time
// factor at 48 kHz), the longest game-thread alSourcef wait while a thread mixes 256 voices,
// Ogg decoding speed, voice start and stop, and the engine tick with 128 voices on 16 emitters.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "../allocation_count.h"
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include "audio/al/al_device.h"
#include "audio/al/al_mixer.h"
#include "audio/al/al_objects.h"
#include "audio/engine/emitter.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_decode.h"
#include "platform/system/command_line.h"
#include "world/gamefile/options.h"

using namespace ale;

namespace {

// An audio device with no output behind it: the benchmarks call the mixer themselves. The context
// must be current before the buffer is generated, and all sources share that one buffer of tone.
struct Driven
{
    ALCdevice_null device;
    ALCcontext* context;
    std::vector<int16_t> tone;
    uint32_t buffer = 0;

    Driven()
    {
        ALu_InitPanning(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
        tone.resize(48000);
        // A sine of 0.13 radians a sample, about 912 Hz at 44100, with a peak near a quarter of
        // full scale. The 48,000 samples last about 1.09 seconds.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(std::sin(i * 0.13) * 8000);
        alGenBuffers(1, &buffer);
        // The size is in bytes, two for each 16-bit sample.
        alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), int32_t(tone.size() * 2), 44100);
    }
    ~Driven()
    {
        // The context is released as current before it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    void Sources(int n)
    {
        for (int i = 0; i < n; ++i) {
            uint32_t s = 0;
            alGenSources(1, &s);
            alSourcei(s, AL_BUFFER, int32_t(buffer));
            // Looping keeps every voice playing however many blocks a benchmark mixes; a voice
            // that ended would make later blocks cheaper.
            alSourcei(s, AL_LOOPING, 1);
            // Spreads the voices over seven places, x from -3 to 3, so they do not all share one
            // direction.
            alSource3f(s, AL_POSITION, float(i % 7) - 3, 0, -2);
            alSourcePlay(s);
        }
    }
};

void BM_Mix(benchmark::State& state)
{
    Driven d;
    d.Sources(int(state.range(0)));
    std::vector<int16_t> out(800 * 2);
    ALu_MixData(&d.device, out.data(), 800); // warm: the working buffers grow once
    ALu_AdvanceSources(&d.device, 800);
    int64_t before = g_allocations.load();
    for (auto _ : state) {
        ALu_MixData(&d.device, out.data(), 800);
        // Mixing and advancing go in pairs, with the same frame count, as in the mixer thread
        // below.
        ALu_AdvanceSources(&d.device, 800);
    }
    double frames = double(state.iterations()) * 800;
    state.counters["ns/frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio made per second of work. A block of 800 frames is 1/60 second at 48 kHz, so
    // a block mixed in 1 ms would give about 16.7.
    state.counters["realtime_x"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
    state.counters["allocs/block"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_Mix)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_GameThreadWaitWhileMixing(benchmark::State& state)
{
    Driven d;
    d.Sources(256);
    std::atomic<bool> quit{false};
    std::thread mixer([&] {
        std::vector<int16_t> out(800 * 2);
        // Paced like the output device: one 800-frame block per 16.7 ms.
        while (!quit) {
            ALu_MixData(&d.device, out.data(), 800);
            ALu_AdvanceSources(&d.device, 800);
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the mixer is under way
    double longest = 0;
    for (auto _ : state) {
        // The pause spreads the calls over the mixer's blocks. It lies outside the clock readings
        // below but inside the benchmark's own time, so longest_us is the figure to read, not the
        // time per iteration.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        auto start = std::chrono::steady_clock::now();
        // Sources does not hand back the names it generates; this call relies on 1 being one of
        // them.
        alSourcef(1, AL_GAIN, 0.5f);
        longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // The thread uses d and quit by reference, so it must be joined before they go out of scope.
    // The join can wait out a sleep of 16.7 ms.
    quit = true;
    mixer.join();
    state.counters["longest_us"] = longest;
}
// A fixed count: 4000 pauses of 50 microseconds take at least 0.2 seconds, about twelve of the
// mixer's periods.
BENCHMARK(BM_GameThreadWaitWhileMixing)->Iterations(4000);

std::string Fixture()
{
    std::ifstream in(std::string(RUNNER_BENCH_SOURCE_DIR) + "/tests/games/sounds/sine_500_stereo.ogg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_OggDecodeWhole(benchmark::State& state)
{
    Driven d;
    std::string bytes = Fixture();
    CSound sound;
    sound.compressed = 1;
    // The sound points into bytes, which must stay alive and unchanged while the loop decodes.
    sound.compressedData = reinterpret_cast<const uint8_t*>(bytes.data());
    sound.compressedLength = int32_t(bytes.size());
    int64_t pcm = 0;
    // Each decode logs a line: the log goes to /dev/null while the loop runs.
    std::fflush(stdout);
    // Keeps a second descriptor for the real standard output, so it can be put back after the
    // loop.
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state) {
        uint32_t b = DecompressOgg(&sound);
        int32_t size = 0;
        alGetBufferi(b, AL_SIZE, &size);
        // Counts decoded bytes, so the reported speed is that of PCM produced and not of Ogg data
        // read.
        pcm += size;
        alBufferOwnData(b);
        alDeleteBuffers(1, &b);
    }
    // Lines still buffered must be flushed before descriptor 1 is restored, or they would appear
    // on the real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    state.SetBytesProcessed(pcm);
}
BENCHMARK(BM_OggDecodeWhole)->Unit(benchmark::kMillisecond);

void BM_OggDecodeBlocks(benchmark::State& state)
{
    std::string bytes = Fixture();
    std::vector<char> block(16384);
    int64_t pcm = 0;
    for (auto _ : state) {
        // A new reader starting at position 0 makes each pass decode the whole file again.
        OggMemoryReader reader{reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), 0};
        OggVorbis_File file;
        Ogg_OpenMemory(&file, &reader);
        int bitstream = 0;
        for (;;) {
            // Asks for little-endian, signed 16-bit samples. ov_read may return fewer bytes than
            // the block holds, so the loop goes on until 0, the end, or a negative error.
            long n = ov_read(&file, block.data(), int(block.size()), 0, 2, 1, &bitstream);
            if (n <= 0)
                break;
            pcm += n;
        }
        ov_clear(&file);
    }
    state.SetBytesProcessed(pcm);
}
BENCHMARK(BM_OggDecodeBlocks)->Unit(benchmark::kMillisecond);

// The sound engine on top of Driven. The member al is built before the constructor's body and
// destroyed after the destructor's, so the context is current for both Audio_Init and Audio_Quit.
struct Engine
{
    Driven al;
    int32_t sound = 0;
    Engine()
    {
        g_CommandLine.audio = true;
        g_GameOptions.newAudioEngine = true;
        Audio_Init();
        auto* s = new CSound;
        s->alBuffer = int32_t(al.buffer);
        // The sound and its name entry are added together to keep the two lists in step; the
        // sound's index is then the last one.
        g_Sounds.push_back(s);
        g_SoundNames.push_back(nullptr);
        sound = int32_t(g_Sounds.size() - 1);
    }
    ~Engine()
    {
        al.buffer = 0;
        Audio_Quit();
    }
};

void BM_VoiceStartStop(benchmark::State& state)
{
    Engine e;
    // Four starts and stops before the count let the engine make its first-use allocations.
    for (int i = 0; i < 4; ++i)
        Audio_StopVoice(Audio_FindVoice(Audio_PlaySimpleSound(e.sound, 1, 1)), true);
    int64_t before = g_allocations.load();
    for (auto _ : state) {
        int32_t v = Audio_PlaySimpleSound(e.sound, 1, 1);
        // Stopping the voice in the same iteration keeps playing voices from piling up. The value
        // returned by the play call is turned into a voice by Audio_FindVoice first.
        Audio_StopVoice(Audio_FindVoice(v), true);
    }
    state.counters["allocs/op"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_VoiceStartStop);

void BM_TickWithEmitters(benchmark::State& state)
{
    Engine e;
    std::vector<int32_t> emitters;
    for (int i = 0; i < 16; ++i)
        emitters.push_back(Audio_EmitterCreate());
    // Eight voices on each of the 16 emitters.
    for (int i = 0; i < 128; ++i)
        Audio_PlaySound(emitters[size_t(i % 16)], e.sound, 1, 1);
    int step = 0;
    for (auto _ : state) {
        // Every emitter gets a new x before each tick, running from 0 to 99 and round again, so
        // the tick always has changed positions to deal with.
        for (size_t i = 0; i < emitters.size(); ++i)
            Audio_EmitterSetPosition(emitters[i], float(step % 100), float(i), 0);
        Audio_Tick();
        ++step;
    }
}
BENCHMARK(BM_TickWithEmitters)->Unit(benchmark::kMicrosecond);

} // namespace
