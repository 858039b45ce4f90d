// A game file's texture pages and entries through the real loader, drawn on Mesa under the
// virtual display.
#include "render/gl_support.h"

#include "render/threed/d3d_state.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "vm/code/code.h"
#include "world/gamefile/chunk_table.h"
#include "world/gamefile/chunk_textures.h"
#include "assets/game_file.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/rooms/render_install.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Loads textures.unx afresh for each test. The outcome and the loader's output are kept in
// members, so a test can assert on loaded and show the log when that fails.
class GameTextures : public GLWindow {
protected:
    void SetUp() override
    {
        GLWindow::SetUp();
        RoomChangeRequest = -1;
        Render_InstallWorldAnswers();
        std::ifstream in(std::string(RUNNER_BINARY_DIR) + "/games/textures.unx", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
        // A missing file also reads as empty; the fatal check then ends SetUp and the test body is
        // not run.
        ASSERT_FALSE(file.empty());
        // One zero byte stands behind the data, and the loader is told the length without it.
        file.push_back(0);
        Images_Install();
        testing::internal::CaptureStdout();
        // The second pass runs only when the first succeeded.
        loaded = Loader_FirstPass(file.data(), file.size() - 1) && Loader_SecondPass();
        log = testing::internal::GetCapturedStdout();
        g_D3D.depth2D = 0;
        GR_SetDrawAlpha(1.0);
    }
    // Undoes the set-up in reverse, with the window last, so the textures are freed while it is
    // still there.
    void TearDown() override
    {
        ChunkTable_ResetResources();
        Loader_FreeGameData();
        Code_FreeTable();
        GR_Texture_FreeAll();
        GLWindow::TearDown();
    }
    TexturePageEntry* Entry(uint32_t i) { return reinterpret_cast<TexturePageEntry*>(TPAG_Entry(i)); }
    // A member, so the bytes given to the loader outlive the test body and the clean-up.
    std::vector<uint8_t> file;
    std::string log;
    bool loaded = false;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

} // namespace

TEST_F(GameTextures, PagesLoadLazilyAndEntriesDraw)
{
    ASSERT_TRUE(loaded) << log;
    // The line appears once because a single entry, the fourth, names a page the file does not
    // have.
    EXPECT_EQ(Count(log, "what!!!!"), 1u);
    ASSERT_EQ(TexturePageEntryCount(), 4u);
    const int pageA = Entry(0)->Texture();
    ASSERT_TRUE(GR_Texture_Exists(pageA));
    EXPECT_EQ(GR_Texture_GetPlatformTexture(pageA)->texture, kNoGLName);   // not decoded yet
    EXPECT_EQ(Entry(3)->Texture(), 2);                                     // the missing page kept

    testing::internal::CaptureStdout();
    EXPECT_EQ(GR_Texture_DrawTPE(Entry(0), 0, 0), 1);
    EXPECT_EQ(GR_Texture_DrawTPE(Entry(1), 20, 0), 1);   // trimmed: drawn at (24, 2)
    EXPECT_EQ(GR_Texture_DrawTPE(Entry(2), 40, 0), 1);   // crop width 0: one pixel wide
    // The samples lie on both sides of the edges. The second entry covers x 24 to 31, so 25 and 31
    // are green while 22 and 32 show the black background; the third is blue at 40 and black again
    // at 41.
    struct {
        int x, y;
        Rgba want;
    } pixels[] = {
        {2, 2, {255, 0, 0, 255}},   {10, 2, {0, 255, 0, 255}}, {14, 14, {255, 255, 255, 255}},
        {25, 3, {0, 255, 0, 255}},  {22, 1, {0, 0, 0, 255}},   {31, 9, {0, 255, 0, 255}},
        {32, 9, {0, 0, 0, 255}},    {40, 3, {0, 0, 255, 255}}, {41, 3, {0, 0, 0, 255}},
    };
    for (auto& p : pixels) EXPECT_TRUE(Near(Pixel(p.x, p.y), p.want)) << p.x << "," << p.y;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Entry(2)->Get(kTPE_CropWidth), 1);
    // The fourth entry still holds the raw number 2, which is looked up as a texture slot. Drawing
    // is expected to answer 0 only if no texture has that slot.
    if (!GR_Texture_Exists(2)) {
        EXPECT_EQ(GR_Texture_DrawTPE(Entry(3), 0, 0), 0);
    }
}

TEST_F(GameTextures, EmbeddedImagesAreFoundByName)
{
    ASSERT_TRUE(loaded) << log;
    ASSERT_EQ(EmbeddedImage_Count(), 3u);
    // With true the short name finds "pt_shape_smoke"; with false, as below, the same short name
    // finds nothing.
    const EmbeddedImage* smoke = GR_EmbeddedImage_Find("smoke", true);
    ASSERT_NE(smoke, nullptr);
    EXPECT_STREQ(smoke->name, "pt_shape_smoke");
    EXPECT_EQ(GR_EmbeddedImage_Find("smoke", false), nullptr);
    const EmbeddedImage* glow = GR_EmbeddedImage_Find("glow", false);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->entry, TPAG_Entry(1));
    // An image without a texture entry is still found by name, with a null entry.
    EXPECT_EQ(GR_EmbeddedImage_Find("unused", false)->entry, nullptr);
    EXPECT_EQ(GR_EmbeddedImage_Find(nullptr, true), nullptr);
}
