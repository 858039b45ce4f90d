// The window icon: "icon.png" decoded with libpng into _NET_WM_ICON words.
#include "platform/window_icon.h"

#include "core/console.h"
#include "core/memory.h"
#include "platform/bundle.h"

#include <png.h>

#include <cstdint>
#include <cstring>

std::vector<unsigned long> WindowIcon_FromPng(const unsigned char* data, size_t size)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!data || !png_image_begin_read_from_memory(&image, data, size)) return {};
    image.format = PNG_FORMAT_RGBA;
    // An icon is a few hundred pixels; refuse sizes that could not be one rather than
    // allocating whatever a damaged header claims.
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        png_image_free(&image);
        return {};
    }
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    size_t count = size_t(image.width) * image.height;
    DebugConsole->Output("Icon: w=%d h=%d\n", int(image.width), int(image.height));
    std::vector<unsigned long> words(count + 2);
    words[0] = image.width;
    words[1] = image.height;
    for (size_t i = 0; i < count; i++) {
        const unsigned char* p = &rgba[i * 4];
        // Red and blue change places: the property wants 0xAARRGGBB.
        words[i + 2] = (unsigned long)(p[2] | (p[1] << 8) | (p[0] << 16) | ((uint32_t)p[3] << 24));
    }
    return words;
}

std::vector<unsigned long> WindowIcon_LoadBundleIcon()
{
    size_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile("icon.png", &size);
    if (!data) return {};
    std::vector<unsigned long> words = WindowIcon_FromPng(data, size);
    MemoryManager::Free(data);
    return words;
}
