// Text and font built-ins through their registered records: the text form draw_text draws, the
// default font's quads with their half-pixel margin, the neutral results and errors of the font
// built-ins, and the glyph-page size shared with the built-in variable.
#include "builtins/builtin_call_support.h"

#include "assets/font_table.h"
#include "core/text/text.h"
#include "render/images/builtin_images.h"
#include "world/rooms/render_install.h"
#include "assets/text.h"
#include "render/backend/vertex_batch.h"
#include "vm/links/builtin_globals_link.h"

namespace {

// Runs text and font built-ins by name and checks what they leave behind: drawn text is read back
// from the vertex batch, errors from the global g_LastErrorText, whose null state reads as "".
// SetUp prepares the built-in images, then the font table, and empties the batch, so a test starts
// with no quads. DrawnText turns texture coordinates back into characters, and ErrorOf isolates
// the error text of a single call. Version2Game and the glyph-page size are globals shared with
// other tests, so they are set back after use.
std::string LastError()
{
    return g_LastErrorText != nullptr && g_LastErrorText->text != nullptr ? g_LastErrorText->text : "";
}

class TextBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        BuiltinImages_Init();
        Font_Init();
        Graphics_ResetBatch();
    }
    void TearDown() override
    {
        Graphics_ResetBatch();
        GR_Text_Shutdown();
        Font_Shutdown();
        // The page-size test ends with 512; without this line the tests that run later would start
        // with that size.
        Font_SetPageSize(1024);
        BuiltinTest::TearDown();
    }
    // The character codes of the default-font quads in the batch, read back from their u.
    std::string DrawnText()
    {
        const BatchView b = Graphics_BatchView();
        std::string out;
        const auto* v = reinterpret_cast<const TexturedVertex*>(b.storage);
        // A quad is six vertices and its first is the top-left corner, so stepping by 6 and
        // reading v[q] meets each character once. The q + 6 bound leaves out an incomplete quad.
        for (int q = 0; q + 6 <= b.count; q += 6) {
            // The corner lies half a texel before the glyph, so adding 0.5 after scaling by the
            // 256 x 128 sheet gives back the glyph's whole texel position.
            const int cellX = int(v[q].u * 256 + 0.5f), cellY = int(v[q].v * 128 + 0.5f);
            // Cells are 16 x 16 texels, 16 to a row, starting at code 32. 'A' sits in column 1 of
            // row 2: 32 + 2 * 16 + 1 = 65.
            out += char(32 + cellY / 16 * 16 + cellX / 16);
        }
        return out;
    }
    std::string ErrorOf(const char* name, std::vector<ScriptValue> args, double* result)
    {
        // If the earlier text stayed, a call that reports nothing would seem to have raised the
        // previous error.
        if (g_LastErrorText != nullptr) ReleaseString(g_LastErrorText);
        g_LastErrorText = nullptr;
        testing::internal::CaptureStdout();
        *result = Real(name, std::move(args));
        testing::internal::GetCapturedStdout();
        return LastError();
    }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ScriptValue Bool(bool b)
{
    ScriptValue v{};
    v.i64 = b ? 1 : 0;
    v.kind = VALUE_BOOL;
    return v;
}

TEST_F(TextBuiltins, DrawTextDrawsTheValuesTextForm)
{
    const struct {
        ScriptValue value;
        const char* text;
    } cases[] = {{R(1.5), "1.50"}, {R(3), "3"}, {Bool(true), "1"}, {S("a#b"), "ab"}};
    for (const auto& c : cases) {
        // Draws add up in the batch, so without the reset DrawnText would also return the
        // characters of earlier cases.
        Graphics_ResetBatch();
        Call("draw_text", {R(0), R(0), c.value});
        // In "a#b" the "#" leaves no quad, so just the two letters come back.
        EXPECT_EQ(DrawnText(), c.text);
    }
    // Version-2 games draw "#" as it is.
    Version2Game = true;
    Graphics_ResetBatch();
    Call("draw_text", {R(0), R(0), S("a#b")});
    Version2Game = false;
    EXPECT_EQ(DrawnText(), "a#b");
}

TEST_F(TextBuiltins, TheDefaultFontsQuadsHaveAHalfPixelMargin)
{
    Call("draw_set_font", {R(-7)});
    Call("draw_text", {R(10), R(20), S("A")});
    const BatchView b = Graphics_BatchView();
    // An ASSERT, because the reads of v[0] and v[2] below need a whole quad in the batch.
    ASSERT_EQ(b.count, 6);
    const auto* v = reinterpret_cast<const TexturedVertex*>(b.storage);
    const OverlayGlyph* a = BuiltinImages_OverlayGlyph('A' - 32);
    EXPECT_FLOAT_EQ(v[0].x, 10 - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 20 - 0.5f);
    // v[2] is the corner opposite v[0]. Position and texture coordinates both grow by half a unit
    // on each side, so a texel still covers one pixel.
    EXPECT_FLOAT_EQ(v[2].x, 10 + a->width + 0.5f);
    EXPECT_FLOAT_EQ(v[2].y, 20 + a->height + 0.5f);
    EXPECT_FLOAT_EQ(v[0].u, (a->x - 0.5f) / 256);
    EXPECT_FLOAT_EQ(v[2].v, (a->y + a->height + 0.5f) / 128);
    // Width adds up the glyphs' shifts, not their drawn widths; doubling A's shift works because B
    // advances by the same amount.
    EXPECT_EQ(Real("string_width", {S("AB")}), 2 * a->shift);
    // The wrap width -1 means no wrapping, and the line separation of 20 has no effect on width.
    EXPECT_EQ(Real("string_width_ext", {S("AB"), R(20), R(-1)}), Real("string_width", {S("AB")}));
    EXPECT_EQ(Real("string_height", {S("A\nB")}), 2 * kOverlayLineHeight);
}

TEST_F(TextBuiltins, FontBuiltinsOnMissingFontsAndSprites)
{
    const struct {
        const char* name;
        double want;
    } neutral[] = {{"font_exists", 0}, {"font_get_size", 0}, {"font_get_bold", 0}, {"font_get_italic", 0},
                   {"font_get_first", -1}, {"font_get_last", -1}};
    for (const auto& n : neutral) EXPECT_EQ(Real(n.name, {R(4)}), n.want) << n.name;
    EXPECT_EQ(Text("font_get_name", {R(4)}), "<undefined>");
    EXPECT_EQ(Text("font_get_fontname", {R(4)}), "");

    double result = 1;
    EXPECT_TRUE(Contains(ErrorOf("font_delete", {R(4)}, &result), "Trying to delete non-existing font."));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Contains(ErrorOf("font_add_sprite", {R(0), R(65), Bool(true), R(0)}, &result), "Trying to create font from non-existing sprite."));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Contains(ErrorOf("font_add_sprite_ext", {R(0), S("ab"), Bool(true), R(0)}, &result), "Trying to create font from non-existing sprite."));
    EXPECT_EQ(result, -1);
    testing::internal::CaptureStdout();
    // A font whose file is missing still gets an id, here 0. With that id the font_replace_sprite
    // call below has a font to work on and fails on the sprite alone.
    const double added = Real("font_add", {S("missing.ttf"), R(12), Bool(false), Bool(false), R(32), R(128)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(Contains(ErrorOf("font_replace_sprite", {R(added), R(3), R(65), Bool(true), R(0)}, &result), "Trying to replace font from non-existing sprite."));
    EXPECT_EQ(result, 0);

    // Off first and on last, so both directions are checked and the switch ends on.
    Call("font_add_enable_aa", {Bool(false)});
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 0);
    Call("font_add_enable_aa", {Bool(true)});
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 1);
}

TEST_F(TextBuiltins, PageSizeIsSharedWithTheVariableAndFontsAreAssets)
{
    Render_Install();
    testing::internal::CaptureStdout();
    const double font = Real("font_add", {S("missing.ttf"), R(12), Bool(false), Bool(false), R(32), R(128)});
    testing::internal::GetCapturedStdout();
    // The id is cut to int because to_string would write the double 0 as "0.000000" and the name
    // would not match.
    EXPECT_EQ(Real("asset_get_type", {S("__newfont" + std::to_string(int(font)))}), 7);
    // The same name in capitals is not found, so the lookup minds case.
    EXPECT_EQ(Real("asset_get_type", {S("__NEWFONT0")}), -1);

    // Written through the built-in and read through the variable's link, then the other way round.
    // The two sizes differ, so a separate copy of the value would show up as stale.
    Call("font_set_dynamic_texture_size", {R(2048)});
    EXPECT_EQ(Real("font_get_dynamic_texture_size", {}), 2048);
    EXPECT_EQ(g_BuiltinVarLink.fontTexturePageSize(), 2048);
    g_BuiltinVarLink.setFontTexturePageSize(512);
    EXPECT_EQ(Real("font_get_dynamic_texture_size", {}), 512);
}

}  // namespace
