// The start-up splash. Its frames are paced to 60 a second: a window without vertical sync
// would otherwise flash the 180 frames by in a fraction of a second.
#include "world/run/splash.h"

#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/dialogs/dialogs.h"
#include "platform/window/window_ops.h"
#include "render/state/graphics_frame.h"
#include "render/draw/screen_clear.h"
#include "render/draw/texture_draw.h"
#include "render/backend/textures.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr char kSplashFile[] = "splash.png";
constexpr int kSplashFrames = 180;
// Integer division gives 16666 microseconds, so 180 frames last 2999880 microseconds, just under
// three seconds.
constexpr auto kFrameTime = std::chrono::microseconds(1000000 / 60);
constexpr int kFormatRGBA = 6;

// A non-null data pointer also marks the splash as loaded; Splash_Draw decides by it whether to
// load, draw or free.
struct SplashState {
    uint8_t* data = nullptr;             // the file, kept while its texture lives
    size_t size = 0;
    PlatformTexture* texture = nullptr;
    bool active = false;
};
SplashState s_splash;

void Load()
{
    s_splash.data = LoadSave_ReadBundleFile(kSplashFile, &s_splash.size);
    // errno is tested straight after the read, before another call can change it, to tell a
    // refused allocation from other failures.
    if (s_splash.data == nullptr && errno == ENOMEM) MemoryManager::OnRefused();
    if (s_splash.data == nullptr) {
        std::fputs("Unable to load the splash file\n", stderr);
        std::exit(1);
    }
    TextureInfo info{};
    s_splash.texture = CreateTextureFromData(s_splash.data, int(s_splash.size), &info, kFormatRGBA, false);
}

void Free()
{
    // The texture goes before the file data it was made from. Resetting the whole state then lets
    // a later draw load again.
    FreeTexture(s_splash.texture);
    MemoryManager::Free(s_splash.data);
    s_splash = {};
}

}  // namespace

void Splash_Draw(int step)
{
    if (s_splash.data == nullptr) {
        if (step < 0)
            return;
        Load();
    } else if (step < 0) {
        Free();
        return;
    }
    const int w = Window_GetWidth(), h = Window_GetHeight();
    GR_D3D_SetViewport(0, 0, w, h);
    GR_SetViewProjection(0, 0, float(w), float(h), 0);
    GR_Draw_Clear(0xFF000000u);
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    // Corners run from the top left through top right and bottom right to bottom left, in window
    // pixels, and texture coordinates 0 to 1 take in the whole image.
    GR_Texture_DrawQuad(s_splash.texture, 0, 0, float(w), 0, float(w), float(h), 0, float(h), 0, 0, 1, 1, kWhite,
                        kWhite, kWhite, kWhite);
}

void Splash_Show()
{
    if (!LoadSave_BundleFileExists(kSplashFile))
        return;
    s_splash.active = true;
    for (int frame = 0; frame < kSplashFrames; ++frame) {
        // Taken before drawing, so the work counts towards the frame: after 5 ms of drawing the
        // sleep lasts about 11.7 ms, and after 20 ms there is none. A frame that cannot start
        // still counts and waits.
        const auto start = std::chrono::steady_clock::now();
        if (Start_Frame()) {
            Splash_Draw(1);
            End_Frame(true);
        }
        Dialog_RunModal();
        std::this_thread::sleep_until(start + kFrameTime);
    }
    Splash_Draw(-1);
    // Freeing already clears the flag, but if no frame ever started nothing was loaded and the
    // call above returns early; then this line is what clears it.
    s_splash.active = false;
}

bool Splash_Active() { return s_splash.active; }
