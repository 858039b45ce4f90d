// Capture through the system library: ALSA's file plugin over its null device plays the
// test's raw 16 kHz samples into the default capture device, and the engine's capture device
// hands them back in 1024-sample steps. Runs in a child process (the library reads its
// settings and HOME once).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "audio/al/al_device.h"
#include "audio/al/al_objects.h"
#include "wait_until.h"

using namespace ale;

// The child collects 8192 samples and compares them with the start of its input file. Anything
// wrong is gathered in `failure`, printed to stderr and turned into exit code 1, since the parent
// sees only the code and that output.
TEST(SystemCapture, ReturnsTheRecordedSamples)
{
    // This style runs the test binary anew for the child, so the library starts there without
    // state or threads from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The input climbs by 37 from -10000 and wraps within a span of 20000: sample 540 is 9980,
    // sample 541 is -9983. As 37 shares no factor with 20000, the pattern repeats only after 20000
    // samples, so a dropped or shifted step within the compared 8192 shows up.
    EXPECT_EXIT(
        {
            char path[] = "/tmp/audio_capture_XXXXXX";
            std::string dir = mkdtemp(path);
            std::vector<int16_t> input(16000 * 4);
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = int16_t((i * 37) % 20000 - 10000);
            std::ofstream(dir + "/in.raw", std::ios::binary)
                .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size() * 2));
            std::ofstream(dir + "/.asoundrc") << "pcm.!default {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n"
                                                 " infile \"" << dir << "/in.raw\"\n format \"raw\"\n}\n";
            std::ofstream(dir + "/alsoft.conf") << "drivers = wave,alsa\n[wave]\nfile = /dev/null\n";
            setenv("HOME", dir.c_str(), 1);
            unsetenv("ALSOFT_DRIVERS");
            setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
            std::string failure;
            ALCdevice_struct* device = alcCaptureOpenDevice(nullptr, 44100, AL_FORMAT_STEREO16, 4096);
            if (!device) {
                failure = "no capture device";
            } else {
                alcCaptureStart(device);
                std::vector<int16_t> got;
                // Polls until eight steps of 1024 have arrived or the time limit passes. A count
                // of 0 is also a multiple of 1024, so an empty poll is no failure.
                WaitUntil([&] {
                    int32_t ready = 0;
                    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &ready);
                    if (ready % 1024 != 0)
                        failure += "not a 1024-sample step: " + std::to_string(ready) + "\n";
                    if (ready > 0) {
                        // Takes everything that is ready, one 16-bit value per sample, although
                        // the device was opened with a stereo format.
                        std::vector<int16_t> chunk(static_cast<size_t>(ready));
                        alcCaptureSamples(device, chunk.data(), ready);
                        got.insert(got.end(), chunk.begin(), chunk.end());
                    }
                    return got.size() >= 8192;
                }, kExpectWithinMs, 5);
                alcCaptureStop(device);
                alcCaptureCloseDevice(device);
                // After a timeout `got` may be short, so its size is tested before the comparison,
                // which would otherwise read past its end.
                if (got.size() < 8192)
                    failure += "only " + std::to_string(got.size()) + " samples\n";
                else if (!std::equal(got.begin(), got.begin() + 8192, input.begin()))
                    failure += "samples differ\n";
            }
            std::fprintf(stderr, "%s", failure.c_str());
            std::fflush(nullptr);
            _exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), testing::_);
}
