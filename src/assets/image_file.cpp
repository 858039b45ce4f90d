// Image files, image data and texture read-backs for run-time images.
#include "assets/image_file.h"

#include "assets/sprite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "render/images/bitmap.h"
#include "render/images/image_decode.h"
#include "render/draw/surface_pixels.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "vm/calls/builtin_table.h"

// Turns file names, encoded bytes and texture page entries into data for run-time images.
// ImageFile_Exists and ImageFile_Read look in the same two places in the same order, and bytes
// read this way can go on to ImageData_Decode. TexturePageEntry_ReadBack is a separate path that
// starts from pixels already on a page. Reading and decoding clear errno beforehand, so that
// ENOMEM after a failure means refused memory and not an older error.
bool ImageFile_IsURL(const char* name)
{
    return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

bool ImageFile_HasExtension(const char* name, const char* extension)
{
    if (!name || !extension) return false;
    const size_t n = std::strlen(name), e = std::strlen(extension);
    // The strict comparison refuses a name that is nothing but the extension: "a.json" matches
    // ".json", while ".json" itself does not.
    return n > e && strcasecmp(name + n - e, extension) == 0;
}

bool ImageFile_Exists(const char* name)
{
    return name && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name));
}

uint8_t* ImageFile_Read(const char* name, size_t* size)
{
    *size = 0;
    errno = 0;
    if (!name) return nullptr;
    uint8_t* data = nullptr;
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, size);
    // A file that is there but could not be held is no missing or empty file: said as a refusal.
    if (!data && errno == ENOMEM) Function_ReportRefusal();
    return data;
}

uint32_t* ImageData_Decode(const uint8_t* data, size_t size, int* width, int* height)
{
    if (!data || size == 0) return nullptr;
    uint32_t* pixels = nullptr;
    errno = 0;
    switch (Image_KindOf(data, size)) {
    case ImageKind::JPEG: pixels = ReadJPEGFromMemory(data, size, width, height); break;
    case ImageKind::GIF: pixels = ReadGIFFromMemory(data, size, width, height); break;
    case ImageKind::PNG: break;
    }
    // Pixels refused to data that decode are no reason to try them as another kind.
    if (!pixels && errno == ENOMEM) return nullptr;
    return pixels ? pixels : Image_DecodePNG(data, size, width, height);
}

IBitmap* TexturePageEntry_ReadBack(const TexturePageEntry* e, int* scale)
{
    const int s = Sprite_PageRatio(e);
    *scale = s;
    const int sw = e->Get(kTPE_Width), sh = e->Get(kTPE_Height);
    // The frame size is divided by the page ratio, while the stored width and height are used as
    // they stand: at ratio 2 a 64 x 64 frame becomes 32 x 32.
    const int fw = e->Get(kTPE_FrameWidth) / s, fh = e->Get(kTPE_FrameHeight) / s;
    if (sw <= 0 || sh <= 0 || fw <= 0 || fh <= 0) return nullptr;
    std::unique_ptr<uint32_t[]> rect(
        Graphics_GrabTexturePixels(GR_Texture_GetPlatformTexture(e->Texture()), e->Get(kTPE_X), e->Get(kTPE_Y), sw, sh));
    if (!rect) return nullptr;
    // The frame, cleared, with the trimmed image placed at its offset (cut to the frame).
    std::unique_ptr<uint32_t[]> frame(new (std::nothrow) uint32_t[size_t(fw) * size_t(fh)]());
    if (!frame) {
        Function_ReportRefusal();
        return nullptr;
    }
    const int ox = e->Get(kTPE_XOffset) / s, oy = e->Get(kTPE_YOffset) / s;
    for (int r = 0; r < sh; r++) {
        const int y = oy + r;
        if (y < 0 || y >= fh) continue;
        // Cuts the row at both sides of the frame. With ox = -3, sw = 10 and fw = 6, columns 3 to
        // 8 are copied and land at frame columns 0 to 5.
        const int from = std::max(0, -ox), to = std::min(sw, fw - ox);
        if (to > from)
            std::memcpy(frame.get() + size_t(y) * fw + (ox + from), rect.get() + size_t(r) * sw + from,
                        size_t(to - from) * 4);
    }
    return TBitmap_FromPixels(frame.get(), fw, fh);
}
