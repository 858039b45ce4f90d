// A back end started on the recording GL table: no context, every GL call logged.
#pragma once

#include "render/backend/gl_recorder.h"
#include "render/draw/texture_page_entry.h"

#include <gtest/gtest.h>

class RecordedBackend : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the back end on the recorder with the script as it stands; false when refused.
    bool Start(int width = 64, int height = 64);
    // Six vertices of a format-24 quad into the batch.
    static void Quad(struct PlatformTexture* texture);
    bool started = false;
};

// A 256 x 128 page made on the started back end with an entry at (64, 32), stored there at
// 12 x 6 and drawn at its crop size 16 x 8: through it u, v (0, 0) become (0.25, 0.25) and
// (13, 17) become (1.0625, 1.3125). The page goes with it.
struct CroppedPageEntry {
    CroppedPageEntry();
    ~CroppedPageEntry();
    CroppedPageEntry(const CroppedPageEntry&) = delete;
    CroppedPageEntry& operator=(const CroppedPageEntry&) = delete;
    // The texture value that names the entry.
    int64_t Value() const;
    int page;
    TexturePageEntry entry{};
};
