// One fuzzing input as a 3D model text: loaded through a buffer over its bytes and through the
// file reader, drawn (replayed into a recorded batch on the recording GL table, then drawn
// again from the recording), saved and loaded back. Shared by the libFuzzer target and the
// test that replays the corpus in the normal build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/buffer_table.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/threed/model.h"
#include "render/backend/vertex_batch.h"

namespace model_fuzz {

inline bool& Started()
{
    static bool started = false;
    return started;
}

// The back end on the recording GL table, started once for the process.
inline void StartRecordedBackend()
{
    if (Started()) return;
    Started() = true;
    GLRecorder_Install();
    g_GLRecorder.keepLog = false;
    Graphics_Init(nullptr, 64, 64, 0);
}

// Shuts the back end down again (a test that replays the corpus ends with it).
inline void StopRecordedBackend()
{
    if (!Started()) return;
    Started() = false;
    GR_Model_FreeAll();
    Graphics_Shutdown();
    GLRecorder_Uninstall();
}

// A scratch file of this process for the file reader and the writer.
inline std::string ScratchPath(const char* what)
{
    return "/tmp/fuzz_model_" + std::to_string(getpid()) + "_" + what;
}

// The number of commands the buffer load gave (-1 when the text was refused).
inline int LoadOne(const uint8_t* data, size_t size)
{
    StartRecordedBackend();
    // Each input in its own block, so reads past its end are caught.
    std::vector<uint8_t> bytes(data, data + size);
    const int32_t model = GR_Model_Create();
    const int32_t buffer = Buffer_CreateFromMemory(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), false);
    const bool loaded = GR_Model_LoadBuffer(model, buffer);
    Buffer_Free(buffer);
    const int commands = loaded ? GR_Model_Get(model)->count : -1;

    const std::string in = ScratchPath("in"), out = ScratchPath("out");
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        GR_Model_Load(model, in.c_str());
    }
    // Replayed into the recorder, then drawn from the recording, with and without a texture
    // value that names nothing.
    GR_Model_Draw(model, 1, 2, 3, -1);
    GR_Model_Draw(model, 1, 2, 3, -1);
    GR_Model_Draw(model, 0, 0, 0, 0x7FFFFFFF);
    Graphics_Flush();
    if (GR_Model_Save(model, out.c_str())) GR_Model_Load(model, out.c_str());
    GR_Model_Destroy(model);
    std::remove(in.c_str());
    std::remove(out.c_str());
    return commands;
}

}  // namespace model_fuzz
