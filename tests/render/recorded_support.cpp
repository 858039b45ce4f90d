/*
 * Runs the back end on a recording GL table so that tests can check the calls it makes. SetUp
 * installs the table, Start brings the back end up on it and empties the log, and TearDown undoes
 * both in reverse order.
 */
#include "recorded_support.h"

#include "render/backend/device.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

void RecordedBackend::SetUp()
{
    GLRecorder_Install();
}

void RecordedBackend::TearDown()
{
    if (started) Graphics_Shutdown();
    GLRecorder_Uninstall();
}

bool RecordedBackend::Start(int width, int height)
{
    testing::internal::CaptureStdout();
    started = Graphics_Init(nullptr, width, height, 0) == 1;
    if (started) {
        RenderStateManager::Reset();
        Graphics_Flush();
    }
    testing::internal::GetCapturedStdout();
    // Start-up and the first flush log calls of their own; without this they would mix with the
    // test's.
    GLRecorder_Clear();
    return started;
}

void RecordedBackend::Quad(PlatformTexture* texture)
{
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, texture, kFormatTextured, 6));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 6; i++) v[i] = TexturedVertex{0, 0, 0xFFFFFFFFu, float(i), 0, 0};
}

CroppedPageEntry::CroppedPageEntry() : page(GR_Texture_Create(256, 128, false, 0, 0))
{
    entry.Set(kTPE_X, 64);
    entry.Set(kTPE_Y, 32);
    entry.Set(kTPE_Width, 12);
    entry.Set(kTPE_Height, 6);
    entry.Set(kTPE_CropWidth, 16);
    entry.Set(kTPE_CropHeight, 8);
    entry.Set(kTPE_Texture, page);
}

CroppedPageEntry::~CroppedPageEntry()
{
    // The entry is forgotten while it still exists and before its page is freed.
    TextureValue_Forget(&entry);
    GR_Texture_Free(page);
}

int64_t CroppedPageEntry::Value() const { return TextureValue_FromEntry(&entry); }
