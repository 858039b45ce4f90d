// The page writer: images packed side by side onto shelves and pages, trimmed entries placed
// in their frames, and the pages encoded as PNG data that decodes back to the images.
#include <gtest/gtest.h>

#include <png.h>

#include "gamebuild/page_writer.h"

namespace {

gb::Image Filled(int32_t w, int32_t h, uint32_t colour)
{
    gb::Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w) * size_t(h), colour);
    return image;
}

gb::Image Decode(const std::vector<uint8_t>& data)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&png, data.data(), data.size()));
    png.format = PNG_FORMAT_RGBA;
    gb::Image out;
    out.width = int32_t(png.width);
    out.height = int32_t(png.height);
    out.pixels.resize(size_t(png.width) * png.height);
    EXPECT_TRUE(png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr));
    return out;
}

TEST(PageWriter, ShelvesPagesAndTrimmedEntries)
{
    gb::Game g;
    const int32_t a = gb::place_image(g, Filled(200, 100, 0xFF0000FFu), false, "a");
    const int32_t b = gb::place_image(g, Filled(200, 100, 0xFF00FF00u), false, "b");
    const int32_t c = gb::place_image(g, Filled(200, 100, 0xFFFF0000u), false, "c");
    gb::Image dot = Filled(8, 8, 0);
    dot.pixels[2 * 8 + 3] = 0xFFFFFFFFu;
    const int32_t d = gb::place_image(g, dot, true, "d");
    const int32_t e = gb::place_image(g, Filled(4, 4, 0), true, "empty");
    const int32_t wide = gb::place_image(g, Filled(300, 2, 0xFF000000u), false, "wide");
    gb::pack_pages(g);
    EXPECT_TRUE(g.queued_images.empty());
    ASSERT_EQ(g.texture_pages.size(), 2u);
    const struct {
        int32_t entry, page, x, y, w, h, xo, yo, fw, fh;
    } cases[] = {
        {a, 0, 0, 0, 200, 100, 0, 0, 200, 100},
        {b, 0, 0, 101, 200, 100, 0, 0, 200, 100},    // a shelf below, one pixel apart
        {c, 1, 0, 0, 200, 100, 0, 0, 200, 100},      // the page is full
        {d, 1, 201, 0, 1, 1, 3, 2, 8, 8},            // trimmed to its one pixel, placed in its frame
        {e, 1, 203, 0, 1, 1, 0, 0, 4, 4},            // nothing visible: one pixel kept
        {wide, 1, 0, 101, 300, 2, 0, 0, 300, 2},     // wider than a page: a shelf of its own
    };
    for (const auto& k : cases) {
        const gb::PageEntry& p = g.page_entries[size_t(k.entry)];
        EXPECT_EQ((std::vector<int32_t>{p.page, p.x, p.y, p.width, p.height, p.crop_width, p.crop_height, p.x_offset,
                                        p.y_offset, p.frame_width, p.frame_height}),
                  (std::vector<int32_t>{k.page, k.x, k.y, k.w, k.h, k.w, k.h, k.xo, k.yo, k.fw, k.fh}))
            << p.name;
    }
    const gb::Image page1 = Decode(g.texture_pages[1].data);
    EXPECT_EQ(page1.width, 300) << "as wide as its widest image";
    EXPECT_EQ(page1.at(201, 0), 0xFFFFFFFFu);
    EXPECT_EQ(page1.at(10, 10), 0xFFFF0000u);
    EXPECT_EQ(page1.at(200, 0), 0u) << "the gap between images";
}

}  // namespace
