// One fuzzing input through the image readers: the first byte picks the reader as the callers
// do (decoders chosen by the data's own first bytes, texture data headers with their pixels,
// BMP files), the rest is the data. Shared by the libFuzzer target and the test that replays
// the corpus in the normal build.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/memory.h"
#include "core/streams/stream.h"
#include "render/images/bitmap.h"
#include "render/images/bitmap32.h"
#include "render/images/image_decode.h"
#include "render/images/texture_data.h"
#include "render/backend/textures.h"

namespace images_fuzz {

// True when the input decoded to an image.
inline bool DecodeOne(const uint8_t* data, size_t size)
{
    if (size == 0) return false;
    const int choice = data[0] % 3;
    // Each input in its own block, so reads past its end are caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    bool decoded = false;
    if (choice == 0) {
        int w = 0, h = 0;
        uint32_t* pixels = Image_Decode(p, bytes.size(), &w, &h);
        // Large images (a GIF screen may ask for 2^26 pixels) are decoded but not converted
        // further, so each input stays quick.
        if (pixels && uint64_t(w) * uint64_t(h) > (uint64_t(1) << 20)) {
            decoded = true;
        } else if (pixels) {
            BitmapLoader* loader = BitmapLoader_CreateFromPixels(pixels, w, h);
            IBitmap* image = loader ? loader->GetImage(0) : nullptr;
            CBitmap32 bitmap(image, true, true, false);
            decoded = bitmap.IsValid();
            delete image;
            delete loader;
        }
        MEMORY_FREE(pixels);
    } else if (choice == 1) {
        PlatformTexture* t = CreateTextureFromData(p, int(bytes.size()), nullptr, 6, true);
        bool mustFree = false;
        const uint32_t* pixels = GetTexturePixels(t, &mustFree);
        if (pixels) {
            uint32_t sum = 0;
            const auto* b = reinterpret_cast<const uint8_t*>(pixels);
            for (size_t i = 0; i < size_t(t->width) * size_t(t->height) * 4; i++) sum += b[i];
            decoded = sum != 0xFFFFFFFFu;
        }
        if (mustFree) FreePNGData();
        FreeTexture(t);
    } else {
        CStream stream(0);
        if (!bytes.empty()) stream.Write(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
        TBitmap bitmap;
        bitmap.LoadFromStream(&stream);
        CBitmap32 converted(&bitmap, false, false, bitmap.GetPixelFormat() == 7);
        decoded = converted.IsValid();
    }
    return decoded;
}

} // namespace images_fuzz
