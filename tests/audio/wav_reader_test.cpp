// The WAV reader over file images, and the ALUT-style start-up and shut-down.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/al/alut.h"
#include "audio/audio_support.h"

using namespace ale;

namespace {

// Builds WAV images in memory, low byte first, and feeds them to alutCreateBufferFromFileImage.
// The helpers nest: Fmt and Chunk make the chunks and Riff wraps them, so each row can bend one
// detail of an otherwise valid image. An accepted image is checked through the buffer's properties
// and the place its data points to, a refused one by id 0 and an empty buffer list. The last test
// covers the order of alutInit and alutExit calls.
void Put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char(v >> (8 * i)));
}

void Put16(std::string& s, uint16_t v)
{
    s.push_back(char(v));
    s.push_back(char(v >> 8));
}

// The size field holds the payload's length unless another is declared; 0xFFFFFFFF stands for "not
// declared". An odd payload gets a pad byte that the size leaves out: "abcde" takes 8 + 5 + 1 = 14
// bytes with a size of 5.
std::string Chunk(const char* id, const std::string& payload, uint32_t declared = 0xFFFFFFFF)
{
    std::string s(id, 4);
    Put32(s, declared == 0xFFFFFFFF ? uint32_t(payload.size()) : declared);
    s += payload;
    if (payload.size() % 2)
        s.push_back('\0');
    return s;
}

// The body is 16 bytes plus `extra` zeros. For 22050 Hz, 2 channels and 16 bits, the byte rate is
// 88200 and the frame size 4.
std::string Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    std::string p;
    Put16(p, format);
    Put16(p, channels);
    Put32(p, rate);
    Put32(p, rate * channels * bits / 8);
    Put16(p, uint16_t(channels * bits / 8));
    Put16(p, bits);
    p.append(extra, '\0');
    return Chunk("fmt ", p);
}

// The size counts "WAVE" and the chunks but not the 8 bytes before them. An empty file is thus 12
// bytes, and the 11-byte row falls one short.
std::string Riff(const std::string& chunks)
{
    std::string s = "RIFF";
    Put32(s, uint32_t(chunks.size() + 4));
    return s + "WAVE" + chunks;
}

int32_t BufferInt(uint32_t b, int32_t param)
{
    // Starting at -1 keeps a query that writes nothing from passing for an expected value.
    int32_t v = -1;
    alGetBufferi(b, param, &v);
    return v;
}

int32_t BufferCount()
{
    int32_t n = 0;
    for (ALbuffer* b = alcGetCurrentContext()->bufferHead; b; b = b->next)
        ++n;
    return n;
}

} // namespace

TEST(WavReader, Images)
{
    const std::string four(4, '\x11');
    struct Row
    {
        const char* what;
        std::string image;
        // In the row whose data runs past the image, 4096 bytes are declared and 10 are there;
        // with frames of 4 bytes, 8 remain.
        int32_t size;      // expected AL_SIZE, 0 when the image is refused
        int32_t frequency;
        int32_t channels;
        // Where the samples start in the image: 12 + 24 + 8 = 44 for the plain file, and 14 more,
        // 58, after the odd LIST chunk.
        size_t dataOffset;
    } rows[] = {
        {"plain stereo 16", Riff(Fmt(1, 2, 22050, 16) + Chunk("data", four)), 4, 22050, 2, 44},
        {"odd LIST chunk before fmt", Riff(Chunk("LIST", "abcde") + Fmt(1, 1, 8000, 8) + Chunk("data", four)), 4,
         8000, 1, 58},
        {"fmt of 18 bytes", Riff(Fmt(1, 1, 48000, 16, 2) + Chunk("data", four)), 4, 48000, 1, 46},
        {"fmt of 14 bytes", Riff(Chunk("fmt ", std::string(14, '\1')) + Chunk("data", four)), 0, 0, 0, 0},
        {"float samples", Riff(Fmt(3, 1, 48000, 32) + Chunk("data", four)), 0, 0, 0, 0},
        {"24-bit mono", Riff(Fmt(1, 1, 48000, 24) + Chunk("data", std::string(6, '\0'))), 0, 0, 0, 0},
        {"data before fmt", Riff(Chunk("data", four) + Fmt(1, 1, 48000, 16)), 0, 0, 0, 0},
        {"11 bytes", Riff("").substr(0, 11), 0, 0, 0, 0},
        {"ends inside a chunk header", Riff(Fmt(1, 1, 48000, 16)) + "dat", 0, 0, 0, 0},
        {"not RIFF", "RIFX" + Riff(Fmt(1, 2, 22050, 16) + Chunk("data", four)).substr(4), 0, 0, 0, 0},
        {"rate 0", Riff(Fmt(1, 1, 0, 16) + Chunk("data", four)), 0, 0, 0, 0},
        {"rate beyond an int", Riff(Fmt(1, 1, 0xFFFFFFF0u, 16) + Chunk("data", four)), 0, 0, 0, 0},
        {"data runs past the image: cut to whole frames",
         Riff(Fmt(1, 2, 22050, 16)) + "data" + std::string("\x00\x10\x00\x00", 4) + std::string(10, '\2'), 8, 22050, 2,
         44},
        {"data of a frame and a half: refused, not cut",
         Riff(Fmt(1, 2, 22050, 16) + Chunk("data", std::string(6, '\0'))), 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new engine for each row, so BufferCount sees only what this image created.
        DrivenEngine e;
        uint32_t b = alutCreateBufferFromFileImage(row.image.data(), int32_t(row.image.size()));
        if (row.size == 0) {
            EXPECT_EQ(b, 0u);
            EXPECT_EQ(BufferCount(), 0); // a failed parse leaves no buffer
            continue;
        }
        ASSERT_NE(b, 0u);
        EXPECT_EQ(BufferInt(b, AL_SIZE), row.size);
        EXPECT_EQ(BufferInt(b, AL_FREQUENCY), row.frequency);
        EXPECT_EQ(BufferInt(b, AL_CHANNELS), row.channels);
        ALbuffer* buffer = ALc_FindBuffer(alcGetCurrentContext(), b);
        // The buffer points into the image instead of holding a copy, so the image must outlive
        // the buffer.
        EXPECT_EQ(buffer->data, reinterpret_cast<const uint8_t*>(row.image.data()) + row.dataOffset);
    }
}

TEST(Alut, InitAndExit)
{
    testing::internal::CaptureStdout();
    // An argv without an argc is refused. The pointer is not a usable address, so it must be
    // turned down without being read.
    EXPECT_FALSE(alutInit(nullptr, reinterpret_cast<char**>(8)));
    ASSERT_TRUE(alutInit(nullptr, nullptr));
    // A second start is refused and leaves the first context current.
    EXPECT_FALSE(alutInit(nullptr, nullptr));
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    EXPECT_TRUE(alutExit());
    EXPECT_FALSE(alutExit());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    int argc = 0;
    char* argv[] = {nullptr};
    // After an exit the library can be started again, here with an empty argument list.
    EXPECT_TRUE(alutInit(&argc, argv));
    EXPECT_TRUE(alutExit());
    testing::internal::GetCapturedStdout();
}
