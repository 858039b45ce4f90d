// TrueType fonts (DejaVu Sans from the system's font package, copied into a throw-away save
// area and bundle): where the file is found, the clamped range, the glyph page's size, glyph
// images in the page's pixel copy, smooth and mono rendering, and the flush that guards a cell
// used in the current frame; a file whose bytes are refused is said to be out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/glyph_cache.h"
#include "core/memory/memory.h"
#include "platform/file_area_support.h"
#include "render/state/graphics_frame.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string Bytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TrueType : public ::testing::Test {
protected:
    void SetUp() override
    {
        const FileArea& area = TestFileArea();
        sans = Bytes(kSans);
        ASSERT_FALSE(sans.empty()) << "the fonts-dejavu-core package provides " << kSans;
        // The same name in both places: the save area's copy is the proportional one.
        WriteTestFile(area.savePrefix + "dejavusans.ttf", sans);
        WriteTestFile(area.exeDir + "/assets/dejavusans.ttf", Bytes(kMono));
        WriteTestFile(area.exeDir + "/assets/bundled.ttf", Bytes(kMono));
        Font_Init();
        Graphics_ResetBatch();
    }
    void TearDown() override
    {
        Graphics_ResetBatch();
        Font_Shutdown();
        Font_SetSmoothNew(true);
        Font_SetPageSize(1024);
    }
    CFontBW* Add(const char* name, int first = 32, int last = 128)
    {
        return Font_Data(Font_Add(name, 12, false, false, first, last));
    }
    // The alpha values of a glyph's cell in the page's pixel copy.
    std::vector<int> CellAlpha(CFontBW* f, uint16_t code)
    {
        const FontGlyph* g = f->GetGlyph(code);
        std::vector<int> out;
        if (!g || g->x < 0) return out;
        const PlatformTexture* page = f->cache->page;
        for (int y = g->y; y < g->y + f->cache->cellHeight; ++y)
            for (int x = g->x; x < g->x + f->cache->cellWidth; ++x)
                out.push_back(int(page->pixels[size_t(y) * size_t(page->width) + size_t(x)] >> 24));
        return out;
    }
    std::string sans;
    InFileArea inArea;
};

TEST_F(TrueType, SaveAreaBeforeBundleAndTheClampedRange)
{
    CFontBW* sansFont = Add("DejaVuSans.ttf", -5, 1000);
    ASSERT_FALSE(sansFont->glyphs.empty());
    EXPECT_LT(sansFont->GetCharShift('i'), sansFont->GetCharShift('m')) << "the save area's proportional font";
    EXPECT_EQ(sansFont->GetFirst(), 0);
    EXPECT_EQ(sansFont->GetLast(), 255);
    EXPECT_EQ(sansFont->antiAlias, 3);
    EXPECT_EQ(sansFont->fontFile.size(), sans.size()) << "the face's bytes stay with the font";

    CFontBW* bundled = Add("bundled.ttf");
    ASSERT_FALSE(bundled->glyphs.empty());
    EXPECT_EQ(bundled->GetCharShift('i'), bundled->GetCharShift('m')) << "the bundle's monospaced font";
    EXPECT_STREQ(Font_Name(1), "__newfont1");
}

TEST_F(TrueType, PageSideHoldsFourTimesTheWantedCellsAndAtLeastOne)
{
    const struct {
        int configured, cellWidth, cellHeight, wanted, side;
    } cases[] = {
        {1024, 20, 19, 97, 256},   // cells of 24 x 23 with their gaps
        {1024, 20, 19, 1000, 1024},
        {16, 20, 19, 97, 32},      // too small for one cell: the smallest power of two holding one
        {0, 20, 19, 97, 32},
        {-64, 40, 10, 5, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlyphCache_PageSide(c.configured, c.cellWidth, c.cellHeight, c.wanted), c.side)
            << c.configured << " " << c.cellWidth << "x" << c.cellHeight << " " << c.wanted;

    CFontBW* f = Add("DejaVuSans.ttf");
    ASSERT_NE(f->cache, nullptr);
    const int side = GlyphCache_PageSide(1024, f->cache->cellWidth, f->height, 97);
    EXPECT_EQ(f->cache->pageWidth, side);
    EXPECT_EQ(f->cache->cellCount, 97) << "first 32, last 128";

    testing::internal::CaptureStdout();
    CFontBW* huge = Font_Data(Font_Add("DejaVuSans.ttf", 4000, false, false, 32, 128));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FreeType :: glyphs of DejaVuSans.ttf at size 4000 are too large for a glyph page\n");
    EXPECT_TRUE(huge->glyphs.empty()) << "a font too large to cache draws nothing";

    Font_SetPageSize(0);
    CFontBW* tiny = Add("DejaVuSans.ttf");
    ASSERT_NE(tiny->cache, nullptr);
    EXPECT_GE(tiny->cache->cellCount, 1);
    EXPECT_FALSE(CellAlpha(tiny, 'W').empty()) << "a glyph still renders into the one cell";
}

TEST_F(TrueType, GlyphImagesSmoothOrMono)
{
    CFontBW* smooth = Add("DejaVuSans.ttf");
    const FontGlyph* h = smooth->GetGlyph('H');
    ASSERT_NE(h, nullptr);
    EXPECT_GE(h->x, 2);
    EXPECT_GT(h->width, 0);
    const std::vector<int> a = CellAlpha(smooth, 'O');
    ASSERT_FALSE(a.empty());
    const auto partial = [](const std::vector<int>& v) {
        return std::count_if(v.begin(), v.end(), [](int x) { return x > 0 && x < 255; });
    };
    EXPECT_EQ(*std::max_element(a.begin(), a.end()), 255);
    EXPECT_EQ(a.front(), 0) << "the cell's corner stays clear";
    EXPECT_GT(partial(a), 0) << "smooth edges";
    EXPECT_EQ(smooth->GetGlyph(' ')->shift, smooth->GetCharShift(' '));

    Font_SetSmoothNew(false);
    CFontBW* mono = Add("DejaVuSans.ttf");
    EXPECT_EQ(mono->antiAlias, 0);
    const std::vector<int> m = CellAlpha(mono, 'O');
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(partial(m), 0) << "mono images are fully on or off";
    EXPECT_EQ(*std::max_element(m.begin(), m.end()), 255);
    EXPECT_EQ(smooth->antiAlias, 3) << "fonts made earlier keep their setting";
}

TEST_F(TrueType, EvictingACellUsedThisFrameFlushesFirst)
{
    Font_SetPageSize(1);   // the smallest page: a cell or two
    CFontBW* f = Add("DejaVuSans.ttf");
    const int cells = f->cache->cellCount;
    ASSERT_GE(cells, 1);
    ASSERT_LE(cells, 4);
    const auto queued = [] { return Graphics_BatchView().count; };
    const FontGlyph* a = f->GetGlyph('a');
    ASSERT_NE(a, nullptr);
    for (int i = 1; i < cells; ++i) ASSERT_NE(f->GetGlyph(uint16_t('a' + i)), nullptr);
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatTextured, 6), nullptr);
    ASSERT_EQ(queued(), 6);
    ASSERT_NE(f->GetGlyph('z'), nullptr);   // takes a cell used this frame
    EXPECT_EQ(queued(), 0) << "the batch is drawn before the cell is overwritten";
    EXPECT_EQ(f->cache->flushes, 1u);
    EXPECT_EQ(a->x, -1) << "the least recently used glyph lost its cell";

    End_Frame(false);
    ASSERT_NE(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatTextured, 6), nullptr);
    ASSERT_NE(f->GetGlyph('Y'), nullptr);   // every cell was last used in the frame before
    EXPECT_EQ(queued(), 6) << "an older cell is reused without a flush";
    EXPECT_EQ(f->cache->flushes, 1u);
    EXPECT_EQ(f->cache->evictions, 2u);
}

TEST_F(TrueType, AFontFileWhoseBytesAreRefusedIsSaidToBeOutOfMemoryNotMissing)
{
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    MemoryManager::RefuseAbove(sans.size());   // the file's bytes and a zero after them
    testing::internal::CaptureStdout();
    CFontBW* font = Add("DejaVuSans.ttf");
    const std::string said = testing::internal::GetCapturedStdout();
    MemoryManager::RefuseAbove(0);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->glyphs.empty()) << "a font without glyphs, as for a file that cannot be used";
    EXPECT_EQ(said, "runner :: out of memory\n");   // outside a built-in call; else its name
}

}  // namespace
