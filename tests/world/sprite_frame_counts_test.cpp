// What one whole frame of a room of N sprites of one texture asks of OpenGL, counted on the
// recording GL table: the game (made by our builder) is loaded and started in this process,
// and each frame runs the step, the room drawing through the application surface and the
// frame end as the main loop does.
#include "render/recorded_support.h"

#include "assets/sprite_table.h"
#include "builtins/registration.h"
#include "gamebuild/description.h"
#include "render/backend/device.h"
#include "render/state/graphics_frame.h"
#include "render/draw/surfaces.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "world/run/frame_step.h"
#include "world/run/game_flow.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/run/startup.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Description(int sprites)
{
    std::string text = "name frame_counts\nwindow 640 480\n"
                       "sprite spr_ball\n  frames demo/bench_ball.png\n  collision 0\nend\n"
                       "object obj_sprite\n  sprite spr_ball\nend\n"
                       "room rm_frame\n  size 640 480\n  colour 0x202020\n";
    for (int i = 0; i < sprites; ++i)
        text += "  instance obj_sprite " + std::to_string(i * 7 % 608) + " " + std::to_string(i * 13 % 448) + "\n";
    return text + "end\n";
}

// Per-frame counts of the calls that cost the driver.
struct FrameCounts {
    int draws = 0, vertices = 0, uploads = 0, clears = 0, depthOrStencilClears = 0, textureBinds = 0;
    int framebufferBinds = 0, readBacks = 0, finishes = 0, errorQueries = 0, attribPointers = 0, stateCalls = 0;
    int windowDepthOrStencilClears = 0;   // of them, those while the window is the target
    long long bytes = 0;
};

FrameCounts Count()
{
    FrameCounts c;
    c.draws = int(g_GLRecorder.drawCalls);
    c.vertices = int(g_GLRecorder.verticesDrawn);
    c.bytes = g_GLRecorder.bytesUploaded;
    static const char* const kState[] = {"glEnable", "glDisable", "glBlendFunc", "glDepthFunc", "glDepthMask",
                                         "glColorMask", "glStencilOp", "glStencilFunc", "glStencilMask",
                                         "glUseProgram", "glEnableVertexAttribArray", "glDisableVertexAttribArray",
                                         "glViewport", "glScissor", "glActiveTexture", "glTexParameteri"};
    bool window = true;   // a frame starts on the window, where the frame before ended
    for (const GLRecordedCall& call : g_GLRecorder.calls) {
        const char* n = call.name;
        if (!std::strcmp(n, "glBindFramebuffer")) window = call.args == "36160 0";
        if (!std::strcmp(n, "glBufferData") || !std::strcmp(n, "glBufferSubData")) c.uploads++;
        else if (!std::strcmp(n, "glClear")) {
            c.clears++;
            if (std::stoul(call.args) & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) {
                c.depthOrStencilClears++;
                if (window) c.windowDepthOrStencilClears++;
            }
        } else if (!std::strcmp(n, "glBindTexture")) c.textureBinds++;
        else if (!std::strcmp(n, "glBindFramebuffer")) c.framebufferBinds++;
        else if (!std::strcmp(n, "glReadPixels")) c.readBacks++;
        else if (!std::strcmp(n, "glFinish")) c.finishes++;
        else if (!std::strcmp(n, "glGetError")) c.errorQueries++;
        else if (!std::strcmp(n, "glVertexAttribPointer")) c.attribPointers++;
        for (const char* s : kState)
            if (!std::strcmp(n, s)) c.stateCalls++;
    }
    return c;
}

class SpriteFrame : public RecordedBackend {
protected:
    void TearDown() override
    {
        g_SurfaceDepthEnabled = true;
        if (gameStarted) {
            Run_GameEnd();
            GR_Surface_FreeAll();
            Sprite_Shutdown();
            Loader_FreeGameData();
        }
        if (started) {
            Graphics_Shutdown();
            GR_D3D_Finish();
            GR_Texture_FreeAll();
            started = false;
        }
        RecordedBackend::TearDown();
    }

    // Loads and starts the game of n sprites on a started back end.
    bool StartGame(int sprites)
    {
        testing::internal::CaptureStdout();
        g_StartupHooks.installBuiltins = Builtins_Install;
        Subsystems_Init();
        image = gb::make_game(Description(sprites), std::string(TEST_GAMES_DIR) + "/frame_counts.game");
        bool ok = Loader_FirstPass(image.data(), image.size()) && Loader_SecondPass();
        started = ok && GR_D3D_Init(nullptr, 640, 480, 0);
        if (started) {
            Sprite_InitTextures();
            ok = Object_Prepare();
            Run_GameStart();
            gameStarted = true;
        }
        testing::internal::GetCapturedStdout();
        return ok && started;
    }

    // One frame as the main loop runs it, after the calls of the frames before are forgotten.
    FrameCounts Frame()
    {
        GLRecorder_Clear();
        Start_Frame();
        DoAStep();
        End_Frame(true);
        return Count();
    }

    std::vector<uint8_t> image;
    bool gameStarted = false;
};

// N sprites of one texture are one draw call from one upload, the application surface the
// other; the frame never waits for the driver (no read-back, glFinish or error query); depth and
// stencil are cleared only where the target has them: the window by its visual, the surface
// never in a 2D frame (it gets them when drawing first tests one, whatever the depth switch).
TEST_F(SpriteFrame, SpritesOfOneTextureAreOneDrawAndClearsFollowTheBuffers)
{
    constexpr int kSprites = 4000;
    struct Case {
        GLint depthBits, stencilBits;
        bool surfaceDepth;
        bool windowDepthOrStencilCleared, anyDepthOrStencilCleared;
    } cases[] = {
        {24, 8, true, true, true},
        {0, 0, true, false, false},
        {0, 0, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.depthBits << "/" << k.stencilBits << " surface depth " << k.surfaceDepth);
        TearDown();
        SetUp();
        gameStarted = false;
        g_GLRecorder.script.depthBits = k.depthBits;
        g_GLRecorder.script.stencilBits = k.stencilBits;
        g_SurfaceDepthEnabled = k.surfaceDepth;
        ASSERT_TRUE(StartGame(kSprites));
        Frame();   // the first frame makes the application surface and the textures
        const FrameCounts c = Frame();
        EXPECT_EQ(c.draws, 2);
        EXPECT_EQ(c.vertices, kSprites * 6 + 6);
        EXPECT_EQ(c.uploads, 2) << "one upload per draw call";
        EXPECT_EQ(c.bytes, int64_t(c.vertices) * int64_t(sizeof(TexturedVertex)));
        EXPECT_EQ(c.readBacks, 0);
        EXPECT_EQ(c.finishes, 0);
        EXPECT_EQ(c.errorQueries, 0);
        EXPECT_GT(c.clears, 0);
        EXPECT_EQ(c.windowDepthOrStencilClears > 0, k.windowDepthOrStencilCleared);
        EXPECT_EQ(c.depthOrStencilClears > 0, k.anyDepthOrStencilCleared);
    }
}

}  // namespace
