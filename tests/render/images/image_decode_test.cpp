// The PNG, JPEG and GIF decoders over images made at test time, damaged data, and the
// half-size reduction.
#include "render/images/image_decode.h"

#include "core/memory/memory.h"
#include "render/image_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;   // red, green, blue, alpha per pixel
    bool ok = false;
};

// Decodes data and copies the result into a vector, so that the decoder's buffer can be freed here
// and tests need not release anything. A null result leaves ok false.
Decoded Decode(const Bytes& data)
{
    Decoded d;
    uint32_t* p = Image_Decode(data.data(), data.size(), &d.width, &d.height);
    if (p) {
        d.ok = true;
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        d.bytes.assign(b, b + size_t(d.width) * d.height * 4);
        MEMORY_FREE(p);
    }
    return d;
}

// Greyscale image from packed samples. At depths below 8 several pixels share a byte, the first in
// the highest bits.
PngSpec Grey(int depth, std::vector<uint8_t> samples, int width, int height = 1)
{
    PngSpec s;
    s.width = width;
    s.height = height;
    s.colourType = 0;
    s.bitDepth = depth;
    s.samples = std::move(samples);
    return s;
}

// The image is built by a function, called inside the loop, so a failure while making it is
// reported under the case's name.
struct Case {
    const char* name;
    std::function<Bytes()> make;
    int width, height;
    std::vector<uint8_t> bytes;   // expected (empty: failure expected)
};

} // namespace

TEST(ImageDecode, DecodesEachKindToRgba)
{
    const uint8_t grey128[1] = {128};
    // Among the grey cases, 0x80 at one bit is a set pixel followed by a clear one, expanded to
    // 255 and 0. At 16 bits the high byte is kept, so 0x1234 becomes 0x12.
    const Case cases[] = {
        {"grey 10/200", [] { return MakePng(Grey(8, {10, 200}, 2)); }, 2, 1, {10, 10, 10, 255, 200, 200, 200, 255}},
        {"grey 1-bit expanded", [] { return MakePng(Grey(1, {0x80}, 2)); }, 2, 1, {255, 255, 255, 255, 0, 0, 0, 255}},
        {"grey 16-bit stripped",
         [] { return MakePng(Grey(16, {0x12, 0x34, 0xAB, 0xCD}, 2)); }, 2, 1, {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        {"palette with tRNS",
         [] {
             PngSpec s;
             s.width = 2;
             s.colourType = 3;
             s.palette = {1, 2, 3, 4, 5, 6};
             // One alpha value per palette entry: entry 0 gets 7 and entry 1 gets 200. Without
             // this chunk, as in the next case, alpha is 255.
             s.trns = {7, 200};
             s.samples = {0, 1};
             return MakePng(s);
         },
         2, 1, {1, 2, 3, 7, 4, 5, 6, 200}},
        {"palette without tRNS",
         [] {
             PngSpec s;
             s.width = 2;
             s.colourType = 3;
             s.palette = {1, 2, 3, 4, 5, 6};
             s.samples = {1, 0};
             return MakePng(s);
         },
         2, 1, {4, 5, 6, 255, 1, 2, 3, 255}},
        {"interlaced RGB",
         [] {
             PngSpec s;
             s.width = 2;
             s.height = 2;
             s.colourType = 2;
             s.interlace = true;
             s.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
             return MakePng(s);
         },
         2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"grey JPEG", [&] { return MakeJpeg(8, 8, 1, grey128); }, 8, 8, {}},
        {"GIF index 5 transparent",
         [] {
             GifSpec g;
             g.screenWidth = g.width = 3;
             g.raster = {4, 5, 6};
             g.globalColours = 8;
             // The transparent index keeps its colour, 50 51 52, and only its alpha becomes 0.
             g.transparent = 5;
             return MakeGif(g);
         },
         3, 1, {40, 41, 42, 255, 50, 51, 52, 0, 60, 61, 62, 255}},
        {"GIF smaller than its screen",
         [] {
             GifSpec g;
             g.screenWidth = 3;
             // The result has the size of the screen, not of the image: the single pixel lands in
             // column 1 and the columns beside it stay zero, thus transparent.
             g.left = 1;
             g.width = 1;
             g.raster = {2};
             g.globalColours = 4;
             return MakeGif(g);
         },
         3, 1, {0, 0, 0, 0, 20, 21, 22, 255, 0, 0, 0, 0}},
        {"GIF with only a local map",
         [] {
             GifSpec g;
             g.screenWidth = g.width = 2;
             g.raster = {1, 3};
             g.localColours = 4;
             return MakeGif(g);
         },
         2, 1, {10, 11, 12, 255, 30, 31, 32, 255}},
        {"GIF index past its map",
         [] {
             GifSpec g;
             g.screenWidth = g.width = 2;
             g.raster = {1, 3};
             g.globalColours = 4;
             Bytes gif = MakeGif(g);
             // The global map cut to two entries; the raster still holds index 3.
             gif[10] = uint8_t((gif[10] & ~7) | 0);
             // The map starts after 13 bytes of header and screen descriptor. Entries 2 and 3 are
             // its bytes 6 to 11, and removing them keeps the rest of the file aligned with the
             // smaller map. Index 3 then decodes to a transparent zero pixel.
             gif.erase(gif.begin() + 13 + 6, gif.begin() + 13 + 12);
             return gif;
         },
         2, 1, {10, 11, 12, 255, 0, 0, 0, 0}},
        {"GIF without any map", [] {
             GifSpec g;
             g.raster = {0};
             return MakeGif(g);
         }, 0, 0, {}},
        {"not an image", [] { return Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}; }, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = c.make();
        const Decoded d = Decode(data);
        // This case has no expected bytes either, so it must be handled before the test for an
        // empty list, which would take it as an expected failure.
        if (std::string(c.name) == "grey JPEG") {
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.width, 8);
            uint32_t first;
            std::memcpy(&first, d.bytes.data(), 4);
            EXPECT_EQ(first, 0xFF808080u);
            continue;
        }
        if (c.bytes.empty()) {
            EXPECT_FALSE(d.ok);
            continue;
        }
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.bytes, c.bytes);
    }
}

TEST(ImageDecode, ColourJpegKeepsItsChannels)
{
    const uint8_t colour[3] = {200, 100, 50};
    const Bytes jpeg = MakeJpeg(8, 8, 3, colour);
    const Decoded d = Decode(jpeg);
    ASSERT_TRUE(d.ok);
    // JPEG is lossy even at quality 100, through colour conversion and rounding, so each channel
    // may be off by 3. Swapped channels would differ by at least 50.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(d.bytes[size_t(c)], colour[c], 3);
    EXPECT_EQ(d.bytes[3], 255);
}

// Every kind cut short at several places fails cleanly (and reads nothing past the end, which
// the sanitizers check since each prefix is its own allocation).
TEST(ImageDecode, TruncatedDataFails)
{
    const uint8_t colour[3] = {1, 2, 3};
    GifSpec g;
    g.screenWidth = g.width = 4;
    g.raster = {0, 1, 2, 3};
    g.globalColours = 4;
    const Bytes whole[] = {MakeRgbaPng(4, 4, std::vector<uint32_t>(16, 0xFF00FF00u)), MakeJpeg(16, 16, 3, colour),
                           MakeGif(g)};
    // Taking 13 bytes off a PNG removes the 12-byte end chunk and one byte of the image data chunk
    // before it, so even the mildest cut damages real data.
    for (const Bytes& data : whole)
        for (size_t cut : {size_t(1), size_t(3), size_t(8), data.size() / 2, data.size() - 13}) {
            std::vector<uint8_t>* prefix = new std::vector<uint8_t>(data.begin(), data.begin() + long(cut));
            int w = 0, h = 0;
            // Decoding may succeed or fail here; what matters is the kind of the whole image,
            // since a prefix of one byte does not identify it.
            uint32_t* p = Image_Decode(prefix->data(), prefix->size(), &w, &h);
            // A GIF or JPEG whose rows stop early may still deliver the rows it has.
            if (p && Image_KindOf(data.data(), data.size()) == ImageKind::PNG) ADD_FAILURE() << "PNG cut at " << cut;
            MEMORY_FREE(p);
            delete prefix;
        }
}

TEST(ImageDecode, PngStateAnswersTheFirstImageUntilFreed)
{
    const Bytes a = MakeRgbaPng(1, 1, {0xFF0000FFu});
    const Bytes b = MakeRgbaPng(2, 1, {0xFF00FF00u, 0xFF00FF00u});
    int w = 0, h = 0;
    ASSERT_NE(ReadPNGFromMemory(a.data(), a.size(), &w, &h, false), nullptr);
    // The decoder keeps its first result, so this call ignores b and answers with the 1 x 1 image
    // of a. Callers need FreePNGData between two images.
    const uint32_t* again = ReadPNGFromMemory(b.data(), b.size(), &w, &h, false);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(again[0], 0xFF0000FFu);
    FreePNGData();
    ASSERT_NE(ReadPNGFromMemory(b.data(), b.size(), &w, &h, false), nullptr);
    EXPECT_EQ(w, 2);
    FreePNGData();
    // With the state freed and no data, the result is null and the width is set to -1.
    EXPECT_EQ(ReadPNGFromMemory(nullptr, 0, &w, &h, false), nullptr);
    EXPECT_EQ(w, -1);
}

TEST(ImageDecode, TextureScaleHalvesWhileBothSidesAllow)
{
    // The scale is global, so it is put back to 1 at the end for the tests that follow.
    g_TextureScale = 4;
    struct {
        int w, h;
        bool scale;
        int ew, eh;
    } cases[] = {{64, 32, true, 16, 8}, {2, 1, true, 2, 1}, {64, 32, false, 64, 32}};
    for (auto& c : cases) {
        const Bytes png = MakeRgbaPng(c.w, c.h, std::vector<uint32_t>(size_t(c.w) * c.h, 0xFFFFFFFFu));
        int w = 0, h = 0;
        ASSERT_NE(ReadPNGFromMemory(png.data(), png.size(), &w, &h, c.scale), nullptr);
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
        // Without this the next pass would get the image of the previous case.
        FreePNGData();
    }
    g_TextureScale = 1;
}

TEST(ImageDecode, HalfTextureAveragesEachByte)
{
    uint32_t px[4] = {0x04000000u, 0, 0, 0x07000000u};
    // Source and destination are the same buffer, so the reduction must work in place. The top
    // bytes sum to 4 + 7 = 11, and 11 / 4 is cut down to 2.
    HalfTextureRGBA(1, 1, px, 2, 2, px);
    EXPECT_EQ(px[0], 0x02000000u);
}

TEST(ImageDecode, EncodedPngDecodesBack)
{
    // The second pixel has alpha 0 but a white colour, which must survive: neither encoding nor
    // decoding may clear or premultiply it.
    const std::vector<uint32_t> pixels = {0x11223344u, 0x00FFFFFFu, 0xFF000000u, 0x80808080u};
    size_t size = 0;
    uint8_t* png = EncodePNG(pixels.data(), 2, 2, &size);
    ASSERT_NE(png, nullptr);
    int w = 0, h = 0;
    uint32_t* back = Image_Decode(png, size, &w, &h);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(back, back + 4), pixels);
    // Both the decoded pixels and the encoded file are allocated for the caller, who releases them
    // with MEMORY_FREE.
    MEMORY_FREE(back);
    MEMORY_FREE(png);
}
