// A back end started on the recording GL table: no context, every GL call logged.
#pragma once

#include "render/gl_recorder.h"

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
