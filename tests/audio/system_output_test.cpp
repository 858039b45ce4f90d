// The output device over the system OpenAL library: what it writes through the library's wave
// driver, and the fall-back to the silent device when the library, its device or its output
// fails. Each case runs in a child process, since the library reads its settings once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "audio/al/al_system_output.h"
#include "audio/al/alut.h"
#include "audio/audio_support.h"
#include "wait_until.h"

using namespace ale;

namespace {

std::string TempDir()
{
    char path[] = "/tmp/audio_out_XXXXXX";
    return mkdtemp(path) ? path : "/tmp";
}

// Points the library at a settings file holding `text`.
void UseSettings(const std::string& dir, const std::string& text)
{
    std::ofstream(dir + "/alsoft.conf") << text;
    unsetenv("ALSOFT_DRIVERS");
    setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
}

std::string WaveSettings(const std::string& file)
{
    return "drivers = wave\nfrequency = 48000\nchannels = stereo\nsample-type = int16\ndither = false\n"
           "[wave]\n" +
           (file.empty() ? std::string() : "file = " + file + "\n");
}

// Starts the engine on the library's wave driver, which writes `dir`/out.wav, with standard
// output captured; false when it does not start.
bool StartWaveOutput(const std::string& dir)
{
    UseSettings(dir, WaveSettings(dir + "/out.wav"));
    testing::internal::CaptureStdout();
    return alutInit(nullptr, nullptr);
}

// Waits until `source` stops, as long as a test waits for what it expects: a loaded machine may
// mix a half-second sound for seconds.
void WaitForStop(uint32_t source)
{
    WaitUntil([&] {
        int32_t state = AL_PLAYING;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state != AL_PLAYING;
    }, kExpectWithinMs, 2);
}

// Plays `source` and waits until it stops: the wait it took in seconds, or -1 when it never did.
double PlayToEnd(uint32_t source)
{
    const auto start = std::chrono::steady_clock::now();
    alSourcePlay(source);
    WaitForStop(source);
    int32_t state = AL_PLAYING;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING ? -1.0 : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `body` in a child process; the child's failure text (empty: success) fails the test.
void InChild(const std::function<std::string()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string failure = body();
            std::fprintf(stderr, "%s", failure.c_str());
            std::fflush(nullptr);
            _exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), testing::_);
}

struct Channel
{
    double rms = 0;
    double hz = 0;
};

// Level and frequency of one channel of interleaved stereo over [from, to).
Channel Measure(const std::vector<int16_t>& s, size_t from, size_t to, int channel)
{
    Channel c;
    double sum = 0, firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (size_t i = from; i < to; ++i) {
        double v = s[i * 2 + channel];
        sum += v * v;
        double previous = i > from ? s[(i - 1) * 2 + channel] : 0;
        if (i > from && previous < 0 && v >= 0) {
            // Where the line between the two samples crosses zero.
            double at = double(i) - v / (v - previous);
            if (firstCrossing < 0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    c.rms = std::sqrt(sum / double(to - from));
    c.hz = crossings > 1 ? (crossings - 1) * 48000.0 / (lastCrossing - firstCrossing) : 0;
    return c;
}

// Medians of level and frequency over six 2400-frame windows from `from`.
Channel Median(const std::vector<int16_t>& s, size_t from, int channel)
{
    std::vector<double> rms, hz;
    for (size_t w = 0; w < 6; ++w) {
        Channel c = Measure(s, from + w * 2400, from + (w + 1) * 2400, channel);
        rms.push_back(c.rms);
        hz.push_back(c.hz);
    }
    std::sort(rms.begin(), rms.end());
    std::sort(hz.begin(), hz.end());
    return Channel{(rms[2] + rms[3]) / 2, (hz[2] + hz[3]) / 2};
}

std::vector<int16_t> ReadWaveSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = bytes.find("data");
    if (at == std::string::npos)
        return {};
    std::vector<int16_t> s((bytes.size() - at - 8) / 2);
    std::memcpy(s.data(), bytes.data() + at + 8, s.size() * 2);
    return s;
}

// What the process has printed while its standard output is captured: the file behind it.
// Only standard output is flushed, so that no other stream (the library's output file) is
// written early.
std::string PrintedSoFar()
{
    std::fflush(stdout);
    std::ifstream in("/proc/self/fd/1");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The interleaved stereo frames of sound, in order, with each silent stretch of more than one
// frame cut out: the sounds as they were mixed, without the silence before and between them nor
// the gaps the library leaves when a loaded machine keeps its blocks from it. A lone silent frame
// is a tone's zero crossing and stays.
std::vector<int16_t> Played(const std::vector<int16_t>& s)
{
    const size_t frames = s.size() / 2;
    auto silent = [&](size_t i) { return i < frames && s[i * 2] == 0 && s[i * 2 + 1] == 0; };
    std::vector<int16_t> played;
    for (size_t i = 0; i < frames; ++i) {
        if (silent(i) && (silent(i + 1) || (i > 0 && silent(i - 1)) || played.empty()))
            continue;
        played.push_back(s[i * 2]);
        played.push_back(s[i * 2 + 1]);
    }
    return played;
}

// The first frame where the right channel sounds and the left is silent: the onset of a tone on
// the right alone after a centred one, in which both channels sound and fall silent together
// (the count of frames when there is none).
size_t RightOnset(const std::vector<int16_t>& s)
{
    size_t frames = s.size() / 2, at = 0;
    while (at < frames && !(s[at * 2] == 0 && s[at * 2 + 1] != 0))
        ++at;
    return at;
}

} // namespace

TEST(SystemOutput, WaveFileHoldsTheToneAndItsBalance)
{
    InChild([]() -> std::string {
        std::string dir = TempDir();
        if (!StartWaveOutput(dir))
            return "alutInit failed";
        std::vector<int16_t> tone = SineMono16(24000, 1000, 0.5, 48000);
        // Started once (a start and stop before it would leave the blocks mixed in between in the
        // file ahead of the tone), and heard to its end before the right-hand tone starts.
        uint32_t centre = PlayBuffer(tone, AL_FORMAT_MONO16, 48000);
        WaitForStop(centre);
        uint32_t right = 0;
        alGenSources(1, &right);
        alSourcei(right, AL_BUFFER, int32_t(ALc_FindSource(alcGetCurrentContext(), centre)->buffer->name));
        alSourcei(right, AL_SOURCE_RELATIVE, 1);
        alSource3f(right, AL_POSITION, 1, 0, 0);
        alSourcei(right, AL_DISTANCE_MODEL, AL_NONE);
        alSourcePlay(right);
        WaitForStop(right);
        // Each tone is measured from its own onset in what was played, over six 50 ms windows
        // from 100 ms in, away from its edges.
        auto measured = [](const std::vector<int16_t>& played) {
            return RightOnset(played) + 4800 + 6 * 2400 <= played.size() / 2;
        };
        // The library plays the blocks it was handed in real time, behind the sources' end: the
        // file holds what is measured once the second tone's windows have been written.
        WaitUntil([&] { return measured(Played(ReadWaveSamples(dir + "/out.wav"))); }, kExpectWithinMs, 20);
        alSourcei(centre, AL_BUFFER, 0);
        alSourcei(right, AL_BUFFER, 0);
        if (!alutExit())
            return "alutExit failed";
        std::string printed = testing::internal::GetCapturedStdout();
        if (printed.find("Opened libopenal.so...") == std::string::npos || printed.find("Falling back") != std::string::npos)
            return "not played through the library:\n" + printed;

        std::vector<int16_t> s = Played(ReadWaveSamples(dir + "/out.wav"));
        if (!measured(s))
            return "too little sound in " + dir + "/out.wav: " + std::to_string(s.size() / 2) +
                   " frames played, the right-hand tone from " + std::to_string(RightOnset(s)) + "; printed:\n" + printed;
        // The centre tone's onset is the first frame played, the right-hand one's the first where
        // the right channel sounds alone.
        const size_t rightOnset = RightOnset(s);
        Channel cl = Median(s, 4800, 0), cr = Median(s, 4800, 1);
        Channel pl = Median(s, rightOnset + 4800, 0), pr = Median(s, rightOnset + 4800, 1);
        double centreRms = 0.5 * 0.70710678 * 32767 / std::sqrt(2.0);
        double rightRms = 0.5 * 32767 / std::sqrt(2.0);
        auto db = [](double a, double b) { return std::fabs(20 * std::log10(a / b)); };
        std::string failure;
        if (std::fabs(cl.hz - 1000) > 10 || std::fabs(cr.hz - 1000) > 10)
            failure += "centre frequency " + std::to_string(cl.hz) + "/" + std::to_string(cr.hz) + "\n";
        if (db(cl.rms, centreRms) > 0.5 || db(cr.rms, centreRms) > 0.5)
            failure += "centre level " + std::to_string(cl.rms) + "/" + std::to_string(cr.rms) + "\n";
        if (db(pr.rms, rightRms) > 0.5 || pl.rms > 2.0 || std::fabs(pr.hz - 1000) > 10)
            failure += "right balance " + std::to_string(pl.rms) + "/" + std::to_string(pr.rms) + "\n";
        return failure;
    });
}

// The mixing thread held up for 300 ms mid-sound, far longer than the four queued blocks last:
// the library runs dry and writes silence, then goes on where the sound was without playing again
// a block it has played. The sound is a rising ramp, so a block heard twice shows as a step down
// in what was played.
TEST(SystemOutput, AStalledMixPlaysNoBlockTwice)
{
    InChild([]() -> std::string {
        std::string dir = TempDir();
        if (!StartWaveOutput(dir))
            return "alutInit failed";
        std::vector<int16_t> ramp(24000);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = int16_t(1000 + i);
        uint32_t source = PlayBuffer(ramp, AL_FORMAT_MONO16, 48000);
        // Once the library has played two blocks of the ramp, every block queued behind them
        // holds the ramp too.
        auto played = [&] { return Played(ReadWaveSamples(dir + "/out.wav")); };
        WaitUntil([&] { return played().size() / 2 >= 1600; });
        {
            ALcLock lock;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // The file holds all that was played before the ramp's last two blocks (at the centre's
        // gain of 0.71) once it holds one of their frames.
        const int16_t nearEnd = int16_t(std::lround(0.7 * (1000 + 23000)));
        WaitUntil([&] {
            std::vector<int16_t> s = played();
            return !s.empty() && s[s.size() - 2] >= nearEnd;
        });
        alSourcei(source, AL_BUFFER, 0);
        if (!alutExit())
            return "alutExit failed";
        testing::internal::GetCapturedStdout();
        std::vector<int16_t> s = played();
        if (s.empty() || s[s.size() - 2] < nearEnd)
            return "the ramp did not end in out.wav: " + std::to_string(s.size() / 2) + " frames";
        for (size_t i = 1; i < s.size() / 2; ++i)
            if (s[i * 2] < s[i * 2 - 2])
                return "played frame " + std::to_string(i) + " steps down from " + std::to_string(s[i * 2 - 2]) +
                       " to " + std::to_string(s[i * 2]);
        return std::string();
    });
}

TEST(SystemOutput, FailuresFallBackToTheSilentDevice)
{
    struct Row
    {
        const char* what;
        const char* settings; // "wave-nofile", "devfull" or "missing"
        const char* line;
    } rows[] = {
        {"device cannot open", "wave-nofile", "Could not initialize audio output device.  Falling back to use dummy output.\n"},
        {"library missing", "missing", "dlopen failed to open libopenal.so, there will be no sound!\n"},
        {"output fails mid-run", "devfull", "Audio output device stopped taking sound: continuing without output.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        InChild([&row]() -> std::string {
            std::string dir = TempDir();
            std::string kind = row.settings;
            if (kind == "missing") {
                g_ALsysLibraryNames[0] = "libopenal-not-here.so";
                g_ALsysLibraryNames[1] = "libopenal-not-here.so.1";
            }
            UseSettings(dir, WaveSettings(kind == "devfull" ? "/dev/full" : ""));
            testing::internal::CaptureStdout();
            if (!alutInit(nullptr, nullptr))
                return "alutInit failed";
            std::vector<int16_t> tone = SineMono16(9600, 1000, 0.5, 48000); // 200 ms
            uint32_t source = PlayBuffer(tone, AL_FORMAT_MONO16, 48000);
            alSourceStop(source);
            // The library fails first: the mixing thread says so once a block could not be
            // written.
            if (kind == "devfull")
                WaitUntil([&] { return PrintedSoFar().find(row.line) != std::string::npos; });
            double took = PlayToEnd(source);
            alSourcei(source, AL_BUFFER, 0);
            auto start = std::chrono::steady_clock::now();
            bool exited = alutExit();
            double exitTook = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string printed = testing::internal::GetCapturedStdout();
            std::string failure;
            size_t at = printed.find(row.line);
            if (at == std::string::npos || printed.find(row.line, at + 1) != std::string::npos)
                failure += "expected the line once, printed:\n" + printed;
            // The sound ends, however long a loaded machine takes to mix its 200 ms, and not
            // before it could have played.
            if (took < 0)
                failure += "the sound never ended\n";
            else if (took < 0.15)
                failure += "the sound took " + std::to_string(took) + " s\n";
            // Exit must not wait on the failed device for good; how quickly it returns is a
            // benchmark's question, not this test's.
            if (!exited || exitTook * 1000 > kExpectWithinMs)
                failure += "alutExit took " + std::to_string(exitTook) + " s\n";
            return failure;
        });
    }
}
