// The debug overlay's banner ends in an asterisk when an object entry of the loaded game file
// carried the marker bit of its sprite word, and in a blank otherwise; drawn on the recording
// GL table.
#include "render/recorded_support.h"

#include "render/images/builtin_images.h"
#include "render/state/debug_overlay.h"
#include "render/backend/vertex_batch.h"
#include "world/loader_support.h"
#include "world/rooms/room_draw.h"

namespace {

// The loader tests' fixture, run inside this test for each game file.
struct Loader : LoaderTest {
    void TestBody() override {}
};

using OverlayBanner = RecordedBackend;

TEST_F(OverlayBanner, AMarkedSpriteWordShowsTheAsterisk)
{
    ASSERT_TRUE(Start());
    RoomDraw_Install();
    BuiltinImages_Init();
    const OverlayGlyph* star = BuiltinImages_OverlayGlyph('*' - 32);
    ASSERT_NE(star, nullptr);
    for (bool marked : {false, true}) {
        Loader loader;
        loader.SetUp();
        gb::Game game = loader.Parse("name banner\nobject obj_a\nend\nobject obj_b\nend\n");
        if (marked)
            game.objects[1].sprite = int32_t(0x80000000u);
        loader.Build(game);
        EXPECT_EQ(loader.Refusal(), "");
        // The batch holds the panel's text (its quad went with the change of format); it is
        // read, then dropped unflushed.
        DebugOverlay_DrawPanel();
        const BatchView b = Graphics_BatchView();
        const auto* v = reinterpret_cast<const TexturedVertex*>(b.storage);
        int stars = 0;
        for (int q = 0; b.format == kFormatTextured && q + 6 <= b.count; q += 6)
            stars += v[q].u == float(star->x) / 256 && v[q].v == float(star->y) / 128;
        EXPECT_EQ(stars, marked ? 1 : 0) << "marked " << marked;
        Graphics_ResetBatch();
        loader.TearDown();
    }
}

}  // namespace
