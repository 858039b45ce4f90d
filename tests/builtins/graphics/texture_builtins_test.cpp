// Texture built-ins called through the table: values that name slots and page entries, UVs,
// the textures and UVs of backgrounds and sprites with the reports of missing resources,
// the global texture scale and the corner-id switch.
#include "builtins/builtin_call_support.h"

#include "assets/background.h"
#include "assets/background_table.h"
#include "assets/sprite.h"
#include "assets/sprite_box.h"
#include "assets/sprite_table.h"

#include "render/images/image_decode.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"

#include <vector>

namespace {

using TextureBuiltins = BuiltinTest;

// Checks texture built-ins against small textures and hand-filled page entries whose UVs can be
// worked out on paper. A texture argument is either a slot number or the value
// TextureValue_FromEntry makes from an entry, and the tests pass both forms. Reals copies the
// first row of a returned array and then releases the value, so the caller must not use it again;
// anything but an array with rows gives an empty vector. The entries are locals, so each test that
// makes such values resets them, and frees its slot, before it returns.
std::vector<double> Reals(ScriptValue v)
{
    std::vector<double> out;
    if (v.kind == VALUE_ARRAY && v.arr && v.arr->rowCount > 0)
        for (int i = 0; i < v.arr->rows[0].length; i++) out.push_back(v.arr->rows[0].items[i].real);
    ReleaseValue(v);
    return out;
}

TEST_F(TextureBuiltins, SlotsEntriesAndUVs)
{
    // Four bytes for each of the 3 x 3 pixels, 36 in all. The sides are rounded up to 4, which is
    // why texture_get_width below answers 3 / 4 = 0.75.
    const std::vector<uint8_t> px(size_t(3) * 3 * 4, 0xFF);
    const int slot = GR_Texture_CreateFromPixels(3, 3, px.data(), px.size());   // 4 x 4 texture
    TexturePageEntry e{};
    // In order: position 1, 2 on the page, size 2 x 1, offset 1, 0 inside the frame, drawn size 2
    // x 1, frame size 4 x 2, and the slot.
    const int fields[11] = {1, 2, 2, 1, 1, 0, 2, 1, 4, 2, slot};
    // The index is cast straight to the field enum, so the array must keep the enum's order.
    for (int i = 0; i < 11; i++) e.Set(TexturePageField(i), fields[i]);
    const double handle = double(TextureValue_FromEntry(&e));

    EXPECT_EQ(Real("texture_exists", {R(slot)}), 1);
    EXPECT_EQ(Real("texture_exists", {R(handle)}), 1);
    EXPECT_EQ(Real("texture_exists", {R(slot + 1)}), 0);
    // A value next to a known one is refused: the match must be exact.
    EXPECT_EQ(Real("texture_exists", {R(handle + 1)}), 0);
    EXPECT_EQ(Real("texture_exists", {R(-1)}), 0);
    EXPECT_DOUBLE_EQ(Real("texture_get_width", {R(slot)}), 0.75);
    EXPECT_DOUBLE_EQ(Real("texture_get_width", {R(-1)}), 1.0);

    EXPECT_EQ(Reals(Call("texture_get_uvs", {R(-1)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    // A bare slot answers the full 0..1 range, the same as no texture, although the image fills
    // just 0.75 of this texture.
    EXPECT_EQ(Reals(Call("texture_get_uvs", {R(slot)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    // Left 1 / 4, top 2 / 4, right (1 + 2) / 4 and bottom (2 + 1) / 4 on the 4 x 4 page; then the
    // offsets 1 and 0; then the used share of the frame, 2 / 4 and 1 / 2.
    EXPECT_EQ(Reals(Call("texture_get_uvs", {R(handle)})),
              (std::vector<double>{0.25, 0.5, 0.75, 0.75, 1, 0, 0.5, 0.5}));

    GR_Texture_Free(slot);
    EXPECT_EQ(Real("texture_exists", {R(handle)}), 0);   // its page is gone
    // The entry e ends with this function, so no value naming it may stay registered.
    TextureValues_Reset();
}

TEST_F(TextureBuiltins, GlobalScaleAndCornerIds)
{
    Call("texture_global_scale", {R(4)});
    EXPECT_EQ(g_TextureScale, 4);
    // Ends at 1, which also leaves the global scale at 1 for later tests.
    Call("texture_global_scale", {R(1)});
    EXPECT_EQ(g_TextureScale, 1);
    Call("shader_enable_corner_id", {R(1)});
    EXPECT_TRUE(g_CornerIdFlag);
    Call("shader_enable_corner_id", {R(0)});
    EXPECT_FALSE(g_CornerIdFlag);
}

} // namespace

namespace {

TEST_F(TextureBuiltins, TexturesAndUVsOfResources)
{
    const std::vector<uint8_t> px(size_t(4) * 4 * 4, 0xFF);
    const int slot = GR_Texture_CreateFromPixels(4, 4, px.data(), px.size());
    TexturePageEntry e{};
    // x 2, y 0, 2 x 4 untrimmed in a 2 x 4 frame
    const int fields[11] = {2, 0, 2, 4, 0, 0, 2, 4, 2, 4, slot};
    for (int i = 0; i < 11; i++) e.Set(TexturePageField(i), fields[i]);
    const int32_t bg = Background_AddEmpty();
    // The background borrows a pointer to the local entry; it has to be taken out again before the
    // test ends.
    Background_Data(bg)->entry = &e;
    const int32_t skeleton = Sprite_AddEmpty();
    Sprite_Data(skeleton)->kind = kSpriteSkeleton;

    // On the 4 x 4 texture the left edge is 2 / 4 = 0.5 and the right edge (2 + 2) / 4 = 1.
    EXPECT_EQ(Reals(Call("background_get_uvs", {R(bg), R(0)})),
              (std::vector<double>{0.5, 0, 1, 1, 0, 0, 1, 1}))
        << "untrimmed: no offsets, the whole frame used";
    ScriptValue texture = Call("background_get_texture", {R(bg)});
    EXPECT_EQ(texture.kind, uint32_t(VALUE_PTR));
    // The pointer's numeric value is the same number the entry's texture value has, so a script
    // can pass either form on.
    EXPECT_EQ(int64_t(intptr_t(texture.ptr)), TextureValue_FromEntry(&e));

    struct Case {
        const char* name;
        std::vector<ScriptValue> args;
        double result;
        const char* message;
    } cases[] = {
        {"sprite_get_texture", {R(skeleton), R(0)}, -1, "sprite_get_texture: not supported for skeleton based sprites"},
        {"sprite_get_texture", {R(9999), R(0)}, 0, "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs", {R(skeleton), R(0)}, 0, "sprite_get_uvs: not supported for vector sprites"},
        {"background_get_texture", {R(9999)}, 0, "Trying to get texture from non-existing background."},
        {"font_get_uvs", {R(9999), R(0)}, 0, "trying to get texture from non-existing font"},
        {"font_get_texture", {R(-1)}, 0, "trying to get texture from non-existing font"},
    };
    for (Case& c : cases) {
        testing::internal::CaptureStdout();
        const double got = Real(c.name, c.args);
        // The message is searched for inside the output, not compared with all of it, since the
        // report may carry other text around it.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.result) << c.name;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    }
    // Cleared before the delete, so the background no longer points at the local entry when it is
    // taken down.
    Background_Data(bg)->entry = nullptr;
    Background_Delete(bg);
    Sprite_Delete(skeleton);
    GR_Texture_Free(slot);
    TextureValues_Reset();
}

} // namespace
