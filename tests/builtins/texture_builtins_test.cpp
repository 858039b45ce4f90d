// Texture built-ins called through the table: values that name slots and page entries, UVs,
// the global texture scale and the corner-id switch.
#include "builtin_call_support.h"

#include "render/image_decode.h"
#include "render/texture_draw.h"
#include "render/texture_page_entry.h"
#include "render/texture_slots.h"

#include <vector>

namespace {

using TextureBuiltins = BuiltinTest;

// Copies row 0 of an array result and then releases the value, so callers must not use it
// afterwards. A value of another kind, or an array without rows, gives an empty vector.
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
    // The 3 x 3 image sits in a 4 x 4 texture, so the width answered for the slot is 3 / 4 = 0.75.
    const std::vector<uint8_t> px(size_t(3) * 3 * 4, 0xFF);
    const int slot = GR_Texture_CreateFromPixels(3, 3, px.data(), px.size());   // 4 x 4 texture
    TexturePageEntry e{};
    // The first four values are the rectangle on the page: x 1, y 2, width 2, height 1. Over 4
    // pixels that gives UVs 1/4, 2/4, 3/4 and 3/4. The offsets 1 and 0 come back unscaled, and the
    // last pair is 2/4 and 1/2.
    const int fields[11] = {1, 2, 2, 1, 1, 0, 2, 1, 4, 2, slot};
    for (int i = 0; i < 11; i++) e.Set(TexturePageField(i), fields[i]);
    const double handle = double(TextureValue_FromEntry(&e));

    EXPECT_EQ(Real("texture_exists", {R(slot)}), 1);
    EXPECT_EQ(Real("texture_exists", {R(handle)}), 1);
    EXPECT_EQ(Real("texture_exists", {R(slot + 1)}), 0);
    EXPECT_EQ(Real("texture_exists", {R(handle + 1)}), 0);
    EXPECT_EQ(Real("texture_exists", {R(-1)}), 0);
    EXPECT_DOUBLE_EQ(Real("texture_get_width", {R(slot)}), 0.75);
    EXPECT_DOUBLE_EQ(Real("texture_get_width", {R(-1)}), 1.0);

    EXPECT_EQ(Reals(Call("texture_get_uvs", {R(-1)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(Reals(Call("texture_get_uvs", {R(slot)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(Reals(Call("texture_get_uvs", {R(handle)})),
              (std::vector<double>{0.25, 0.5, 0.75, 0.75, 1, 0, 0.5, 0.5}));

    // The entry still names this slot, so freeing it makes the handle stop existing too.
    GR_Texture_Free(slot);
    EXPECT_EQ(Real("texture_exists", {R(handle)}), 0);   // its page is gone
    TextureValues_Reset();
}

TEST_F(TextureBuiltins, GlobalScaleAndCornerIds)
{
    // Both settings are globals that outlive the test, so each is turned back after its check.
    Call("texture_global_scale", {R(4)});
    EXPECT_EQ(g_TextureScale, 4);
    Call("texture_global_scale", {R(1)});
    EXPECT_EQ(g_TextureScale, 1);
    Call("shader_enable_corner_id", {R(1)});
    EXPECT_TRUE(g_CornerIdFlag);
    Call("shader_enable_corner_id", {R(0)});
    EXPECT_FALSE(g_CornerIdFlag);
}

} // namespace
