// Buffer sounds play their binary buffer's own bytes on the game thread while an Ogg stream
// plays on a streaming thread and another thread keeps making AL errors of its own: what the
// game writes after making a sound is what the mix holds, a buffer resized or freed under a
// playing sound leaves it playing the bytes it was made from (the sanitizer build shows no read
// of freed memory), and no other thread's error reaches the game thread's checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "audio/audio_support.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "data/buffer_table.h"
#include "sound/buffer_sounds.h"

using namespace ale;

namespace {

void FillSamples(IBuffer* b, int16_t value)
{
    for (int32_t i = 0; i + 1 < b->size; i += 2)
        std::memcpy(b->data + i, &value, 2);
}

// What happens to the binary buffer while its sound plays, and the sample then heard.
enum class Then { Write, Resize, Free };

} // namespace

TEST(BufferSounds, PlayTheBuffersOwnBytesWhileOtherThreadsUseTheEngine)
{
    EngineFixture f;
    const int32_t music = f.AddCompressed("sine_1k_mono.ogg", 0.0f);   // streams unheard all along
    ASSERT_GT(Audio_PlaySimpleSound(music, 1, 1), 0);
    std::atomic<bool> done{false};
    std::atomic<int> errors{0};
    std::thread noisy([&done, &errors] {
        uint32_t source = 0;
        alGenSources(1, &source);
        while (!done.load()) {
            alSourcef(source, AL_GAIN, -1.0f);   // AL_INVALID_VALUE, left unread
            ++errors;
            std::this_thread::yield();
        }
        alDeleteSources(1, &source);
    });
    while (errors.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);   // the other thread's error is its own
    testing::internal::CaptureStdout();
    for (int i = 0; i < 150; ++i) {
        const Then then = Then(i % 3);
        SCOPED_TRACE(i);
        const int32_t index = Buffer_Create(1600, 0, 1);
        IBuffer* b = Buffer_Get(index);
        FillSamples(b, 1000);
        const int32_t id = Audio_CreateBufferSound(index, kBufferS16, 48000, 0, 0, 0);
        ASSERT_GE(id, kBufferSoundBase);
        const int16_t value = int16_t(3000 + i);
        FillSamples(b, value);   // written after the sound was made: heard
        ASSERT_GT(Audio_PlaySimpleSound(id, 2, 0), 0);
        EXPECT_NEAR(f.al.Mix(100)[100], value * 0.70710678, 2.0);
        int16_t heard = value;
        if (then == Then::Write) {
            heard = int16_t(-value);
            FillSamples(b, heard);
        } else if (then == Then::Resize) {
            b->Resize(6400);   // the sound keeps the bytes it was made from
            FillSamples(b, 1);
        } else {
            Buffer_Free(index);   // as the engine frees an event's buffer, whatever holds it
        }
        EXPECT_NEAR(f.al.Mix(100)[100], heard * 0.70710678, 2.0);
        EXPECT_TRUE(Audio_FreeBufferSound(id));
        if (then != Then::Free)
            Buffer_Free(index);
    }
    done.store(true);
    noisy.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
