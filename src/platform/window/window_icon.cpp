// The window icon: "icon.png" decoded by the image layer's PNG decoder into _NET_WM_ICON words.
#include "platform/window/window_icon.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/bundle.h"

#include <cstdint>
#include <cstring>

WindowIconDecoder g_WindowIconDecoder;

std::vector<unsigned long> WindowIcon_FromPng(const unsigned char* data, size_t size)
{
    int width = 0, height = 0;
    uint32_t* pixels = g_WindowIconDecoder && data ? g_WindowIconDecoder(data, size, &width, &height) : nullptr;
    if (!pixels) return {};
    // An icon is a few hundred pixels; refuse sizes that could not be one.
    if (width > 4096 || height > 4096) {
        MemoryManager::Free(pixels);
        return {};
    }
    const size_t count = size_t(width) * size_t(height);
    DebugConsole->Output("Icon: w=%d h=%d\n", width, height);
    std::vector<unsigned long> words(count + 2);
    words[0] = (unsigned long)width;
    words[1] = (unsigned long)height;
    const auto* rgba = reinterpret_cast<const unsigned char*>(pixels);
    for (size_t i = 0; i < count; i++) {
        const unsigned char* p = &rgba[i * 4];
        // Red and blue change places: the property wants 0xAARRGGBB.
        words[i + 2] = (unsigned long)(p[2] | (p[1] << 8) | (p[0] << 16) | ((uint32_t)p[3] << 24));
    }
    MemoryManager::Free(pixels);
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
