// Sprite frames made while the game runs: image files and downloaded data cut into a strip of
// frames, frames grabbed from the screen or a surface, frames appended and sprites merged.
// Every builder ends by remaking the textures, the owned entries, the box and the masks.
#include "assets/sprite.h"

#include <algorithm>
#include <memory>

#include "assets/image_file.h"
#include "assets/skeleton_sprite.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "render/images/bitmap.h"
#include "render/images/bitmap32.h"
#include "vm/debug/error_report.h"

namespace {

// Appends bitmaps to the sprite's frames (taken over).
void AppendBitmaps(CSprite* s, CBitmap32** add, int32_t n)
{
    if (n <= 0) return;
    auto* grown =
        static_cast<CBitmap32**>(MEMORY_REALLOC(s->bitmaps, sizeof(CBitmap32*) * size_t(s->bitmapCount + n)));
    if (!grown) {
        for (int32_t i = 0; i < n; i++) delete add[i];
        return;
    }
    s->bitmaps = grown;
    for (int32_t i = 0; i < n; i++) s->bitmaps[s->bitmapCount++] = add[i];
}

void Rebuild(CSprite* s)
{
    s->CreateTextures();
    s->BuildFrameEntries();
    s->ComputeBoundingBox();
    s->BuildMasks();
}

}  // namespace

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise_, bool transparent_, bool smooth_,
                           int32_t xo, int32_t yo, bool direct)
{
    // A skeleton's JSON file brings its atlas along; one that does not load is tried as an image.
    if (ImageFile_HasExtension(path, ".json")) {
        auto* loaded = new CSkeletonSprite(path);
        if (loaded->IsValid()) {
            Clear();
            skeleton = loaded;
            kind = kSpriteSkeleton;
            frameCount = 0x7FFFFFFF;
            xOrigin = xo;
            yOrigin = yo;
            return true;
        }
        delete loaded;
    }
    size_t size = 0;
    uint8_t* data = ImageFile_Read(path, &size);
    if (!data) return false;
    const bool ok = LoadFromData(data, size, frames, precise_, transparent_, smooth_, xo, yo, direct);
    MEMORY_FREE(data);
    return ok;
}

bool CSprite::LoadFromData(const uint8_t* data, size_t size, int32_t frames, bool precise_, bool transparent_,
                           bool smooth_, int32_t xo, int32_t yo, bool direct)
{
    int w = 0, h = 0;
    uint32_t* pixels = ImageData_Decode(data, size, &w, &h);
    if (!pixels) return false;
    CreateFromPixels(pixels, w, h, frames, precise_, transparent_, smooth_, xo, yo, direct);
    MEMORY_FREE(pixels);
    return true;
}

bool CSprite::CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise_,
                               bool transparent_, bool smooth_, int32_t xo, int32_t yo, bool direct)
{
    const char* keep = name;
    Clear();
    name = keep;
    transparent = transparent_;
    smooth = smooth_;
    std::unique_ptr<IBitmap> image(TBitmap_FromPixels(pixels, w, h));
    if (!image || w < 1 || h < 1) {
        DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    } else {
        // A count below 1 is one frame; one above the width is cut to the width.
        const int32_t count = std::clamp(frames, 1, w);
        const CBitmap32 whole(image.get(), direct ? false : transparent, direct ? false : smooth, direct);
        const int32_t fw = w / count;
        std::unique_ptr<CBitmap32*[]> made(new CBitmap32*[size_t(count)]);
        for (int32_t f = 0; f < count; f++) made[size_t(f)] = new CBitmap32(whole, f * fw, 0, fw, h);
        AppendBitmaps(this, made.get(), count);
        frameCount = bitmapCount;
        width = fw;
        height = h;
    }
    bboxMode = 0;
    preload = true;
    precise = precise_;
    xOrigin = xo;
    yOrigin = yo;
    Rebuild(this);
    return true;
}

void CSprite::CreateFromBitmap(IBitmap* bitmap, bool precise_, bool transparent_, bool smooth_, bool preload_,
                               int32_t xo, int32_t yo, bool direct)
{
    const char* keep = name;
    Clear();
    name = keep;
    if (!bitmap) return;
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    bboxMode = 0;
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    precise = precise_;
    xOrigin = xo;
    yOrigin = yo;
    CBitmap32* frame = new CBitmap32(bitmap, transparent, smooth, direct);
    AppendBitmaps(this, &frame, 1);
    frameCount = bitmapCount;
    Rebuild(this);
}

void CSprite::AddFrameFromBitmap(IBitmap* bitmap, bool transparent_, bool smooth_, bool direct)
{
    if (!bitmap || EntriesFromFile() || kind != kSpriteBitmap) return;
    if (frameCount == 0) {
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
    }
    CBitmap32* frame = new CBitmap32(bitmap, transparent_, smooth_, direct);
    frame->Resize(width, height);
    AppendBitmaps(this, &frame, 1);
    frameCount = bitmapCount;
    ForgetEntries();
    Rebuild(this);
}

void CSprite::Merge(const CSprite* source)
{
    if (!source || source == this) return;
    if (frameCount == 0) {
        width = source->width;
        height = source->height;
    }
    if (bitmapCount < 1 || EntriesFromFile()) {
        ReportScriptError("sprite_merge() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source->bitmapCount < 1 || source->EntriesFromFile()) {
        ReportScriptError("sprite_merge() requires the source sprite to have been duplicated", false);
        return;
    }
    std::unique_ptr<CBitmap32*[]> made(new CBitmap32*[size_t(source->bitmapCount)]);
    for (int32_t i = 0; i < source->bitmapCount; i++) {
        made[size_t(i)] = new CBitmap32(*source->bitmaps[i]);
        made[size_t(i)]->Resize(width, height);
    }
    AppendBitmaps(this, made.get(), source->bitmapCount);
    frameCount = bitmapCount;
    Rebuild(this);
}
