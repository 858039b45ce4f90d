// Fonts of the game file: the FONT chunk read into the font table, glyph lookup with its
// stand-in glyph, the table's run-time slots, the chunks the reader refuses, and text layout
// (splitting, measuring, alignment) with a font whose glyphs all advance 3 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/sprite.h"
#include "world/run/sprite_link.h"
#include "assets/sprite_table.h"
#include "core/text/text.h"
#include "assets/text.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "world/loader_support.h"

namespace {

// fnt_fixed: 32..126, each 3 wide and 20 high, advancing 3. fnt_box: 'a' (4), 'b' (3) and the
// stand-in glyph U+25AF (advance 7, offset 1).
std::string Description(int major)
{
    std::string d = "name fonts\nmajor " + std::to_string(major) +
                    "\ntexture_entry sheet 0 0 0 256 256\nfont fnt_fixed\n  face \"Fixed\"\n  size 10\n"
                    "  sheet sheet\n";
    for (int c = 32; c < 127; ++c)
        d += "  glyph " + std::to_string(c) + " " + std::to_string((c - 32) % 16 * 4) + " " +
             std::to_string((c - 32) / 16 * 20) + " 3 20 3 0\n";
    d += "end\nfont fnt_box\n  sheet sheet\n  first 97\n  last 98\n  bold 1\n  antialias 2\n"
         "  glyph 97 0 0 4 12 4 0\n  glyph 98 4 0 3 12 3 0\n  glyph 0x25AF 8 0 5 12 7 1\nend\n";
    return d;
}

std::u16string U(const char16_t* s) { return s; }

class FontChunkTest : public LoaderTest {
public:
    void TearDown() override
    {
        Graphics_ResetBatch();
        GR_Text_Shutdown();
        Font_Shutdown();
        if (slot_ >= 0) GR_Texture_Free(slot_);
        slot_ = -1;
        LoaderTest::TearDown();
    }
    // Loads the fixture and gives the fonts' sheet a texture slot, so that drawing fills the batch.
    void LoadFonts(int major = 1)
    {
        Build(Description(major));
        ASSERT_EQ(Refusal(), "");
        Version2Game = major >= 2;
        slot_ = GR_Texture_AddPlatformTexture(AllocTexture(256, 256, 0, 6), 256, 256);
        for (int f = 0; f < 2; ++f) Font_Data(f)->pageEntry->Set(kTPE_Texture, slot_);
    }
    int Width(int font, const std::u16string& s)
    {
        return Font_Data(font)->TextWidth(reinterpret_cast<const uint16_t*>(s.c_str()));
    }
    std::vector<std::string> Lines(const char* text, int wrap)
    {
        TStringList list;
        GR_Text_SelectFont();
        GR_Text_SplitLines(text, wrap, &list);
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) {
            std::string line;
            for (const uint16_t* p = list.Line(i); *p; ++p) line += char(*p);
            out.push_back(line);
        }
        return out;
    }
    // Top-left corner of the n-th glyph quad in the batch.
    std::pair<float, float> Quad(int n)
    {
        const BatchView b = Graphics_BatchView();
        EXPECT_GE(b.count, 6 * (n + 1));
        if (b.count < 6 * (n + 1)) return {-1e9f, -1e9f};
        const auto* v = reinterpret_cast<const TexturedVertex*>(b.storage) + 6 * n;
        return {v->x, v->y};
    }
    int slot_ = -1;
};

TEST_F(FontChunkTest, RecordsBecomeFontsWithTheirProperties)
{
    LoadFonts();
    ASSERT_EQ(Font_Number(), 2);
    const CFontBW* fixed = Font_Data(0);
    EXPECT_STREQ(fixed->GetName(), "Fixed");
    EXPECT_EQ(fixed->GetSize(), 10);
    EXPECT_EQ(fixed->height, 20);
    EXPECT_EQ(fixed->glyphs.size(), 95u);
    EXPECT_EQ(fixed->sheetWidth, 256);
    const CFontBW* box = Font_Data(1);
    EXPECT_STREQ(box->GetName(), "");
    EXPECT_TRUE(box->GetBold());
    EXPECT_EQ(box->antiAlias, 2);
    EXPECT_EQ(box->GetFirst(), 97);
    EXPECT_EQ(box->GetLast(), 98);
    EXPECT_STREQ(Font_Name(1), "fnt_box");
    EXPECT_EQ(Font_Find("fnt_box"), 1);
    EXPECT_EQ(Font_Find("FNT_BOX"), -1) << "names compare case-sensitively";
}

TEST_F(FontChunkTest, MissingCharactersUseTheStandInGlyphOrNothing)
{
    LoadFonts();
    // é is not in fnt_box: it draws as U+25AF and advances by that glyph's shift.
    EXPECT_EQ(Width(1, U(u"a\u00e9")), 4 + 7);
    EXPECT_EQ(Font_Data(1)->GetGlyph(0xE9)->character, 0x25AF);
    // fnt_fixed has no stand-in: é counts nothing.
    EXPECT_EQ(Width(0, U(u"a\u00e9")), Width(0, U(u"a")));
    EXPECT_EQ(Width(0, U(u"")), 0);

    GR_Text_SetFont(1);
    GR_Text_Draw(10, 5, "a\xC3\xA9", -1, -1);
    EXPECT_EQ(Graphics_BatchView().count, 12);
    EXPECT_EQ(Quad(1), std::make_pair(10.0f + 4 + 1, 5.0f)) << "the stand-in is placed with its own offset";

    // A character above U+FFFF is one character no font holds: one stand-in, measured and
    // drawn once, and the character after it keeps its own glyph.
    const char* smile = "a\xF0\x9F\x98\x80" "b";
    EXPECT_EQ(GR_Text_StringWidth(smile, -1, -1), 4 + 7 + 3);
    Graphics_ResetBatch();
    GR_Text_Draw(10, 5, smile, -1, -1);
    EXPECT_EQ(Graphics_BatchView().count, 18);
    EXPECT_EQ(Quad(2), std::make_pair(10.0f + 4 + 7, 5.0f));
    GR_Text_SetFont(0);
    EXPECT_EQ(GR_Text_StringWidth(smile, -1, -1), 6);
}

TEST_F(FontChunkTest, AGlyphOffsetOfZeroLeavesTheTable)
{
    Build(Description(1));
    const gb::ChunkInfo font = Chunk("FONT");
    const uint32_t record = Word(font.payload + 4);
    Put(record + 44 + 4 * 5, 0);
    ASSERT_EQ(Refusal(), "");
    EXPECT_EQ(Font_Data(0)->glyphs.size(), 94u);
}

TEST_F(FontChunkTest, SpoiledChunksAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        int32_t at;            // from fnt_fixed's record; -1 the slot count, -2 slot 0's offset
        uint32_t value;
        const char* reason;
    };
    const Case cases[] = {
        {"slots beyond the chunk", -1, 0x01000000u, "the FONT chunk lists 16777216 fonts"},
        {"a record outside the file", -2, 0x7FFFFFF0u, "font 0: its record does not lie inside"},
        {"glyphs outside the file", 40, 0x10000000u, "font 0: its 268435456 glyphs do not lie inside"},
        {"a name outside the file", 0, 0x7FFFFFF0u, ""},
        {"a face name outside the file", 4, 0x7FFFFFF0u, "font 0: its face name does not lie inside"},
        {"a sheet outside TPAG", 28, 8, "font 0: its glyph sheet does not lie inside the TPAG chunk"},
        {"a glyph outside the file", 44, 0x7FFFFFF0u, "font 0: glyph 0 does not lie inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(Description(1));
        const gb::ChunkInfo font = Chunk("FONT");
        const uint32_t record = Word(font.payload + 4);
        if (c.at == -1) Put(font.payload, c.value);
        else if (c.at == -2) Put(font.payload + 4, c.value);
        else Put(record + uint32_t(c.at), c.value);
        const std::string refusal = Refusal();
        EXPECT_NE(refusal, "");
        EXPECT_EQ(refusal.rfind(c.reason, 0), 0u) << refusal;
        TearDown();
        SetUp();
    }
    // A kerning count reaching past the end of the file.
    Build(Description(1));
    const gb::ChunkInfo font = Chunk("FONT");
    const uint32_t glyph = Word(Word(font.payload + 4) + 44);
    image_[glyph + 14] = 0xFF;
    image_[glyph + 15] = 0x7F;
    EXPECT_EQ(Refusal().rfind("font 0: glyph 0's kerning pairs", 0), 0u);
}

TEST_F(FontChunkTest, RunTimeSlotsAreAppendedAndNeverReused)
{
    LoadFonts();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Font_Add("no_such_font.ttf", 12, false, false, 32, 128), 2);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "FreeType :: unable to find font file no_such_font.ttf\n");
    EXPECT_STREQ(Font_Name(2), "__newfont2");
    EXPECT_EQ(Font_Data(2)->glyphs.size(), 0u);
    GR_Text_SetFont(2);
    EXPECT_EQ(GR_Text_StringWidth("abc", -1, -1), 0) << "a font without its file measures 0";
    EXPECT_TRUE(Font_Delete(2));
    EXPECT_FALSE(Font_Delete(2));
    EXPECT_STREQ(Font_Name(2), "<undefined>");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Font_Add("no_such_font.ttf", 12, false, false, 32, 128), 3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Font_Number(), 4);
    // A deleted slot filled again by a replacement has a font but no name.
    EXPECT_FALSE(Font_ReplaceSpriteExt(9, 0, "a", true, 0));
    EXPECT_TRUE(Font_ReplaceSpriteExt(2, 0, "a", true, 0));
    EXPECT_TRUE(Font_Exists(2));
    EXPECT_STREQ(Font_Name(2), "");
    EXPECT_EQ(Font_Find(""), -1);
}

TEST_F(FontChunkTest, SplittingByVersionBreaksAndWidth)
{
    struct Case {
        int major;
        const char* text;
        int wrap;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1, "a#b", -1, {"a", "b"}},
        {1, "a\\#b", -1, {"a#b"}},
        {2, "a#b", -1, {"a#b"}},
        {2, "a\\#b", -1, {"a\\#b"}},
        {2, "a\r\nb", -1, {"a", "b"}},
        {2, "a\n\nb", -1, {"a", "", "b"}},
        {2, "a\r\n\r\nb", -1, {"a", "", "b"}},
        {2, "a\n\rb", -1, {"a", "b"}},
        {2, "a\r\n", -1, {"a"}},
        {2, "a\nb", 100, {"a\nb"}},              // wrapped: a line feed is a character
        {2, "a\rb", 100, {"a", "b"}},
        {2, "abc def", 10, {"abc", "def"}},
        {2, "abc  def", 10, {"abc", " def"}},     // the second blank begins the next line
        {2, "abcdefgh ij", 10, {"abcdefgh", "ij"}},
        {2, "ab cdefghijk", 10, {"ab", "cdefghijk"}},
        {2, "abc def", 2, {}},                    // not even the first character fits
        {2, "abc def", 0, {}},
        {2, "", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.major << " '" << c.text << "' width " << c.wrap);
        LoadFonts(c.major);
        GR_Text_SetFont(0);
        EXPECT_EQ(Lines(c.text, c.wrap), c.lines);
        TearDown();
        SetUp();
    }
}

TEST_F(FontChunkTest, MeasuresAndAlignment)
{
    LoadFonts(2);
    GR_Text_SetFont(0);
    EXPECT_EQ(GR_Text_StringHeight("a\nb\nc", -1, -1), 60);
    EXPECT_EQ(GR_Text_StringHeight("a\nb\nc", 30, -1), 80);
    EXPECT_EQ(GR_Text_StringHeight("", -1, -1), 0);
    EXPECT_EQ(GR_Text_StringWidth("ab\nabcd", 20, -1), 12);
    EXPECT_EQ(GR_Text_StringWidth("  ab", -1, 100), 12) << "leading blanks are drawn and measured in the line";

    GR_Text_SetVAlign(1);
    GR_Text_Draw(0, 100, "a\nb\nc", 15, -1);
    EXPECT_EQ(Quad(0).second, 100.0f - 22);
    Graphics_ResetBatch();
    GR_Text_DrawTransformed(0, 100, "a\nb\nc", 15, -1, 1, 1, 0);
    EXPECT_EQ(Quad(0).second, 100.0f - 22.5f);
    Graphics_ResetBatch();

    GR_Text_SetVAlign(0);
    GR_Text_SetHAlign(1);
    GR_Text_SetFont(1);
    GR_Text_Draw(50, 0, "ab", -1, -1);
    EXPECT_EQ(Quad(0).first, 47.0f) << "a centred line 7 wide starts 3 pixels left";
    Graphics_ResetBatch();
    GR_Text_SetHAlign(5);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);

    // A deleted font that is still set falls back to the default font.
    GR_Text_SetFont(1);
    ASSERT_TRUE(Font_Delete(1));
    EXPECT_EQ(GR_Text_SelectFont(), GR_Text_DefaultFont());
    EXPECT_EQ(GR_Text_GetFont(), 1);
    GR_Text_SetFont(-7);
    EXPECT_EQ(GR_Text_GetFont(), -1);
}

}  // namespace

namespace {

// Sprite fonts built from a run-time sprite of four 8 x 4 frames: one glyph per frame from the
// first character on, the space added after them as wide as the widest glyph, a space given in
// the characters drawing its own frame, the slot names, and a fixed-width font advancing by the
// sprite's width plus the separation.
TEST_F(FontChunkTest, SpriteFontsTakeTheirGlyphsFromTheFrames)
{
    LoadFonts();
    Sprites_Install();
    const int columns[4][2] = {{1, 2}, {0, 7}, {3, 3}, {-1, -1}};
    std::vector<uint32_t> pixels(32 * 4, 0);
    for (int f = 0; f < 4; ++f)
        for (int x = columns[f][0]; x >= 0 && x <= columns[f][1]; ++x)
            for (int y = 0; y < 4; ++y) pixels[size_t(y * 32 + f * 8 + x)] = 0xFFFFFFFFu;
    const int sprite = Sprite_AddEmpty();
    ASSERT_TRUE(Sprite_Data(sprite)->CreateFromPixels(pixels.data(), 32, 4, 4, false, false, false, 0, 0, true));

    const int proportional = Font_AddSprite(sprite, 'A', true, 0);
    ASSERT_GE(proportional, 0);
    CFontBW* font = Font_Data(proportional);
    EXPECT_EQ(font->sprite, sprite);
    const FontGlyph* a = font->GetGlyph('A');
    const FontGlyph* b = font->GetGlyph('B');
    const FontGlyph* space = font->GetGlyph(' ');
    ASSERT_TRUE(a && b && space);
    EXPECT_EQ(space->shift, std::max(a->shift, b->shift)) << "the added space is as wide as the widest glyph";
    EXPECT_EQ(font->GetGlyph('E'), nullptr) << "one glyph per frame";

    // Characters given as a string: the space is the third, so it draws frame 2.
    const int ext = Font_AddSpriteExt(sprite, "ab d", true, 0);
    ASSERT_NE(Font_Data(ext)->GetGlyph(' '), nullptr);
    EXPECT_EQ(Font_Data(ext)->GetGlyph(' ')->width, 2);
    // Run-time fonts are named by their slot and found case-sensitively.
    const std::string name = Font_Name(ext);
    EXPECT_EQ(name, "__newfont" + std::to_string(ext));
    EXPECT_EQ(Font_Find(name.c_str()), ext);
    const std::string upper = "__NEWFONT" + std::to_string(ext);
    EXPECT_EQ(Font_Find(upper.c_str()), -1);
    EXPECT_TRUE(Font_Delete(ext));

    const int fixed = Font_AddSprite(sprite, 'A', false, 2);
    EXPECT_EQ(fixed, ext + 1) << "a deleted slot is not reused";
    EXPECT_STREQ(Font_Name(fixed), ("__newfont" + std::to_string(ext + 1)).c_str());
    EXPECT_EQ(Font_Data(fixed)->GetGlyph('C')->shift, 8 + 2);
    // A character above U+FFFF takes one frame, as the stand-in glyph that draws it.
    const int wide = Font_AddSpriteExt(sprite, "a\xF0\x9F\x98\x80" "b", true, 0);
    ASSERT_NE(Font_Data(wide)->GetGlyph(kFallbackGlyph), nullptr);
    EXPECT_EQ(Font_Data(wide)->GetGlyph(kFallbackGlyph)->width, 1);
    EXPECT_EQ(Font_Data(wide)->GetGlyph('b')->width, 2);
    EXPECT_TRUE(Font_Delete(wide));
    EXPECT_TRUE(Font_Delete(fixed));
    EXPECT_TRUE(Font_Delete(proportional));
    Sprite_Delete(sprite);
}

}  // namespace
