// CBitmap32, TBitmap and BitmapLoader: constructors, pixel operations and records.
#include "render/images/bitmap.h"
#include "render/images/bitmap32.h"

#include "core/memory/memory.h"
#include "core/streams/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds a CBitmap32 from w x h words by way of a TBitmap, whose default format has four bytes per
// pixel. px must hold at least w * h entries.
CBitmap32 FromPixels(int w, int h, const std::vector<uint32_t>& px)
{
    TBitmap b;
    b.SetWidth(w);
    b.SetHeight(h);
    int pitch = 0;
    uint8_t* base = b.GetScanLine(0, nullptr, &pitch);
    // Rows are placed by the pitch that GetScanLine reports, not by an assumed row size.
    for (int y = 0; y < h; y++) std::memcpy(base + y * pitch, &px[size_t(y) * w], size_t(w) * 4);
    // The first two flags are off, so neither background removal nor edge smoothing touches the
    // pixels.
    return CBitmap32(&b, false, false, true);
}

std::vector<uint32_t> Pixels(const CBitmap32& b)
{
    return std::vector<uint32_t>(b.GetData(), b.GetData() + size_t(b.GetWidth()) * b.GetHeight());
}

} // namespace

TEST(Bitmap32, ConstructorsAndColours)
{
    // Sizes of 0 and below are raised to 1, giving a single pixel. The colour argument has red in
    // its low byte, while the stored word has it in bits 16 to 23, so 0x0000FF becomes 0xFFFF0000
    // with full alpha.
    CBitmap32 blank(0, -5, 0x0000FF);
    EXPECT_TRUE(blank.IsValid());
    EXPECT_EQ(blank.GetWidth(), 1);
    EXPECT_EQ(Pixels(blank), std::vector<uint32_t>{0xFFFF0000u});

    // The steps divide by the width, not by width - 1: 255 * i / 4 gives 0, 63.75, 127.5 and
    // 191.25, rounded to 0x00, 0x40, 0x80 and 0xBF. The end colour itself is therefore not
    // reached.
    CBitmap32 gradient(4, 1, 0x000000, 0xFFFFFF, 0);
    EXPECT_EQ(Pixels(gradient), (std::vector<uint32_t>{0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFBFBFBFu}));

    const CBitmap32 src = FromPixels(3, 2, {1, 2, 3, 4, 5, 6});
    // The source rows are 1 2 3 and 4 5 6, so a 2 x 2 rectangle at (1, 0) picks 2, 3, 5 and 6.
    EXPECT_EQ(Pixels(CBitmap32(src, 1, 0, 2, 2)), (std::vector<uint32_t>{2, 3, 5, 6}));
    struct {
        int x, y, w, h;
    } refused[] = {{2, 0, 2, 1}, {-1, 0, 1, 1}, {0, 0, -1, 1}, {0, 1, 1, 0x7FFFFFFF}};
    for (auto& r : refused) EXPECT_FALSE(CBitmap32(src, r.x, r.y, r.w, r.h).IsValid());
}

TEST(Bitmap32, BackgroundRemovalBleedingAndSmoothing)
{
    // Bottom-left opaque red is the key; the half-transparent red pixel goes too.
    CBitmap32 b = FromPixels(3, 2, {0xFF00FF00u, 0x800000FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFF123456u});
    b.RemoveBackground();
    // Removed pixels get alpha 0 and take the colour of a neighbour that was kept: index 1 takes
    // green from its left and index 4 takes 0x123456 from its right. The key is matched without
    // regard to alpha.
    EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0xFF00FF00u, 0x0000FF00u, 0xFFFF0000u, 0x0000FF00u, 0x00123456u,
                                               0xFF123456u}));

    // All neighbours transparent: the key colour stays.
    CBitmap32 lone = FromPixels(1, 1, {0xFF0000FFu});
    lone.RemoveBackground();
    EXPECT_EQ(Pixels(lone), std::vector<uint32_t>{0x000000FFu});

    struct {
        uint32_t alpha, after;
    } smooth[] = {{0x30, 0x10}, {0x10, 0x10}};
    // The second pixel borders a fully transparent one. Its alpha drops from 0x30 to 0x10, while a
    // pixel already at 0x10 keeps its value.
    for (auto& c : smooth) {
        CBitmap32 s = FromPixels(2, 1, {0, c.alpha << 24});
        s.SmoothEdges();
        EXPECT_EQ(Pixels(s)[1] >> 24, c.after);
    }
    // Smooth without removal changes nothing.
    TBitmap t;
    // This bitmap is filled by hand because FromPixels does not ask for smoothing.
    t.SetWidth(2);
    t.SetHeight(1);
    int pitch = 0;
    uint8_t* base = t.GetScanLine(0, nullptr, &pitch);
    const uint32_t px[2] = {0, 0x30000000u};
    std::memcpy(base, px, 8);
    EXPECT_EQ(Pixels(CBitmap32(&t, false, true, true))[1], 0x30000000u);
}

TEST(Bitmap32, ResizeAlphaAndBounds)
{
    std::vector<uint32_t> px(16);
    for (int i = 0; i < 16; i++) px[size_t(i)] = uint32_t(i);
    CBitmap32 b = FromPixels(4, 4, px);
    b.Resize(2, 2);
    // Each result pixel is the top left of its 2 x 2 block, with no averaging: columns 0 and 2 of
    // rows 0 and 2.
    EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0, 2, 8, 10}));

    CBitmap32 empty = FromPixels(8, 6, std::vector<uint32_t>(48, 0x00FFFFFFu));
    BitmapBounds box = empty.GetBoundingBox();
    // With no visible pixel the box is left inverted, at width - 1, height - 1, 0, 0. A caller can
    // recognise this by left being greater than right.
    EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}), (std::vector<int>{7, 5, 0, 0}));
    std::vector<uint32_t> one(48, 0);
    // Index 19 is x = 3, y = 2. An alpha of 1 is enough to count as visible, and right and bottom
    // are inclusive, so one pixel gives equal edges.
    one[2 * 8 + 3] = 0x01000000u;
    box = FromPixels(8, 6, one).GetBoundingBox();
    EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}), (std::vector<int>{3, 2, 3, 2}));

    CBitmap32 a = FromPixels(2, 1, {0xFF000000u, 0x10000000u});
    // The mask bytes 3, 6 and 9 give an alpha of 6, which is both their mean and the middle byte.
    // The second pixel of the target lies outside the 1 x 1 mask and keeps its alpha of 0x10.
    const CBitmap32 mask = FromPixels(1, 1, {0x00030609u});
    a.SetAlphaFromBitmap(&mask);
    EXPECT_EQ(Pixels(a), (std::vector<uint32_t>{0x06000000u, 0x10000000u}));
}

TEST(Bitmap32, Records)
{
    struct {
        // A record is the version, width and height, then the byte count of the block and the
        // block itself. A refused record leaves the bitmap invalid.
        int version, width, height;
        std::vector<uint8_t> block;
        bool valid;
    } cases[] = {
        {800, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, true},
        {800, 2, 1, {9, 9}, true},            // short block: the rest stays zero
        {700, 2, 1, {}, false},
        {800, -2, 1, {}, false},
        {800, 0x10000, 0x10000, {}, false},   // overflowing size
    };
    for (auto& c : cases) {
        CStream s(0);
        s.WriteInteger(c.version);
        s.WriteInteger(c.width);
        s.WriteInteger(c.height);
        s.WriteInteger(int32_t(c.block.size()));
        if (!c.block.empty()) s.Write(c.block.data(), int64_t(c.block.size()));
        // Writing moved the position to the end, so it goes back to 0 before the constructor
        // reads.
        s.SetPosition(0);
        CBitmap32 b(&s);
        EXPECT_EQ(b.IsValid(), c.valid) << c.version << " " << c.width;
        if (c.valid) {
            // Both valid cases are 2 x 1 pixels, hence 8 bytes. The expected block is padded with
            // zeros to the same length.
            std::vector<uint8_t> got(8, 0);
            std::memcpy(got.data(), b.GetData(), 8);
            std::vector<uint8_t> want = c.block;
            want.resize(8);
            EXPECT_EQ(got, want);
        }
    }
    // Version 540 round trip.
    const CBitmap32 original = FromPixels(2, 2, {1, 2, 3, 0xFFFFFFFFu});
    CStream s(0);
    original.WriteToStream(&s);
    s.SetPosition(0);
    CBitmap32 back(&s);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(Pixels(back), Pixels(original));
}

TEST(PlatformBitmap, PitchScanLinesAndLoader)
{
    TBitmap fresh;
    EXPECT_EQ(fresh.GetPixelFormat(), 7);
    EXPECT_EQ(fresh.GetFlags(), 0);
    // Rows are not padded to four bytes: five pixels of format 6 at three bytes each give 15, and
    // three pixels of format 5 at two bytes each give 6.
    struct {
        int format, width, pitch;
    } pitches[] = {{6, 5, 15}, {1, 9, 1}, {9, 3, 12}, {5, 3, 6}};
    for (auto& p : pitches) {
        TBitmap b;
        b.SetPixelFormat(p.format);
        b.SetWidth(p.width);
        EXPECT_EQ(b.GetPitch(), p.pitch) << p.format;
    }
    TBitmap b;
    b.SetWidth(10);
    b.SetHeight(4);
    uint8_t* row = nullptr;
    int pitch = 0;
    // The return value is the start of the block, whatever row is asked for; the row itself comes
    // back through the second argument, here 3 * 40 = 120 bytes further on. Both out arguments may
    // be null.
    uint8_t* base = b.GetScanLine(3, &row, &pitch);
    EXPECT_EQ(row, base + 120);
    EXPECT_EQ(pitch, 40);
    EXPECT_EQ(b.GetScanLine(0, nullptr, nullptr), base);
    // A size set later that no longer fits gets a new block instead of rows past the end.
    b.SetHeight(400);
    base = b.GetScanLine(399, &row, &pitch);
    // Filling row 399 touches the last of the 400 * 40 = 16000 bytes, which the block for four
    // rows could not hold.
    std::memset(row, 0xAB, size_t(pitch));

    const uint32_t px[4] = {1, 2, 3, 4};
    BitmapLoader* loader = BitmapLoader_CreateFromPixels(px, 2, 2);
    IBitmap* image = loader->GetImage(0);
    // A loader made from pixels holds one image, so index 1 gives null.
    EXPECT_EQ(loader->GetImage(1), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 2);
    EXPECT_EQ(image->GetPixelFormat(), 7);
    int ip = 0;
    uint8_t* ib = image->GetScanLine(0, nullptr, &ip);
    EXPECT_EQ(std::memcmp(ib, px, 16), 0);
    ib[0] = 99;   // independent copies
    IBitmap* second = loader->GetImage(0);
    EXPECT_EQ(second->GetScanLine(0, nullptr, nullptr)[0], 1);
    // The caller owns each image it gets and deletes it separately from the loader.
    delete second;
    delete image;
    delete loader;
}

TEST(PlatformBitmap, BmpReaderChecksItsHeader)
{
    // A 2 x 2 32-bit BMP (bottom row first), then the same with a height that runs past the end.
    std::vector<uint8_t> bmp(2 + 52 + 16, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
    // Offsets are counted from after the signature. In order: where the pixels start, the size of
    // the info header, the width and the height; then one plane and 32 bits per pixel.
    put32(2 + 8, 54);
    put32(2 + 12, 40);
    put32(2 + 16, 2);
    put32(2 + 20, 2);
    bmp[2 + 24] = 1;
    bmp[2 + 26] = 32;
    // The file holds 1 and 2 for the bottom row, then 3 and 4 for the top row.
    for (int i = 0; i < 4; i++) put32(54 + 4 * size_t(i), uint32_t(i + 1));
    // A height of 3 needs 24 bytes of pixels where 16 are present, and the reader must then leave
    // the bitmap without a block.
    for (uint32_t height : {2u, 3u}) {
        put32(2 + 20, height);
        CStream s(0);
        s.Write(bmp.data(), int64_t(bmp.size()));
        s.SetPosition(0);
        TBitmap b;
        b.LoadFromStream(&s);
        if (height == 3) {
            EXPECT_EQ(b.Block(), nullptr);
            continue;
        }
        uint32_t first = 0;
        std::memcpy(&first, b.GetScanLine(0, nullptr, nullptr), 4);
        EXPECT_EQ(first, 3u);   // the top row comes first
    }
}
