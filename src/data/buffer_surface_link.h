// What buffers need of the surfaces of the rendering layer, installed by it: whether a surface
// exists, its size, and its pixels read back or written (4 bytes a pixel, rows packed). Until
// it is installed no surface exists.
#pragma once

#include <cstdint>

struct BufferSurfaceLink {
    bool (*exists)(int32_t surface) = nullptr;
    int32_t (*width)(int32_t surface) = nullptr;
    int32_t (*height)(int32_t surface) = nullptr;
    // A new memory-manager block of width x height pixels, or null; the caller frees it.
    uint8_t* (*grabPixels)(int32_t surface, int32_t width, int32_t height) = nullptr;
    void (*writePixels)(const uint8_t* pixels, int32_t surface, int32_t width, int32_t height) = nullptr;
};
extern BufferSurfaceLink g_BufferSurfaceLink;

bool BufferSurface_Exists(int32_t surface);
