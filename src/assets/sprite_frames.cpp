// Sprite frames made while the game runs: image files and downloaded data cut into a strip of
// frames, frames grabbed from the screen or a surface, frames appended and sprites merged.
// Every builder ends by remaking the box, the textures, the owned entries and the masks. A block
// refused on the way is said with the built-in's "out of memory" line and the builder answers
// false: frames that cannot be made leave the sprite as it was, and one that cannot be finished
// is emptied, never left half-made.
#include "assets/sprite.h"

#include <algorithm>
#include <memory>
#include <new>

#include "assets/image_file.h"
#include "assets/skeleton_sprite.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "render/images/bitmap.h"
#include "render/images/bitmap32.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// A list for n frames (MEMORY_FREE it); null when refused (said).
CBitmap32** NewFrameList(int32_t n)
{
    auto** list = static_cast<CBitmap32**>(MEMORY_ALLOC(sizeof(CBitmap32*) * size_t(n)));
    if (!list) Function_ReportRefusal();
    return list;
}

void FreeFrames(CBitmap32** list, int32_t n)
{
    for (int32_t i = 0; i < n; i++) delete list[i];
    MEMORY_FREE(list);
}

// Appends n bitmaps to the sprite's frames (taken over); false (said) when the list cannot
// grow, the bitmaps then deleted and the sprite as it was.
bool AppendBitmaps(CSprite* s, CBitmap32** add, int32_t n)
{
    if (n <= 0) return true;
    auto* grown =
        static_cast<CBitmap32**>(MEMORY_REALLOC(s->bitmaps, sizeof(CBitmap32*) * size_t(s->bitmapCount + n)));
    if (!grown) {
        for (int32_t i = 0; i < n; i++) delete add[i];
        Function_ReportRefusal();
        return false;
    }
    s->bitmaps = grown;
    for (int32_t i = 0; i < n; i++) s->bitmaps[s->bitmapCount++] = add[i];
    return true;
}

// The image cut into count frames side by side, each fw = width / count wide, as a new list
// (FreeFrames it); null when a block on the way is refused (said), nothing kept.
CBitmap32** CutFrames(const uint32_t* pixels, int32_t w, int32_t h, int32_t count, bool transparent, bool smooth,
                      bool direct)
{
    std::unique_ptr<IBitmap> image(TBitmap_FromPixels(pixels, w, h));
    if (!image) return nullptr;
    const CBitmap32 whole(image.get(), direct ? false : transparent, direct ? false : smooth, direct);
    if (!whole.IsValid()) return nullptr;
    CBitmap32** made = NewFrameList(count);
    if (!made) return nullptr;
    const int32_t fw = w / count;
    for (int32_t f = 0; f < count; f++) {
        made[f] = CBitmap32_Checked(new (std::nothrow) CBitmap32(whole, f * fw, 0, fw, h));
        if (!made[f]) {
            FreeFrames(made, f);
            return nullptr;
        }
    }
    return made;
}

bool Rebuild(CSprite* s)
{
    s->ComputeBoundingBox();
    return s->RemakeFrames(true);
}

// Empties the sprite for new frames; its name stays.
void Empty(CSprite* s)
{
    const char* keep = s->name;
    s->Clear();
    s->name = keep;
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
    const bool ok = CreateFromPixels(pixels, w, h, frames, precise_, transparent_, smooth_, xo, yo, direct);
    MEMORY_FREE(pixels);
    return ok;
}

bool CSprite::CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise_,
                               bool transparent_, bool smooth_, int32_t xo, int32_t yo, bool direct)
{
    // A count below 1 is one frame; one above the width is cut to the width.
    const bool sized = w >= 1 && h >= 1;
    const int32_t count = sized ? std::clamp(frames, 1, w) : 0;
    CBitmap32** made = sized ? CutFrames(pixels, w, h, count, transparent_, smooth_, direct) : nullptr;
    if (sized && !made) return false;
    Empty(this);
    transparent = transparent_;
    smooth = smooth_;
    if (!made) {
        DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    } else {
        bitmaps = made;
        bitmapCount = frameCount = count;
        width = w / count;
        height = h;
    }
    bboxMode = 0;
    preload = true;
    precise = precise_;
    xOrigin = xo;
    yOrigin = yo;
    return Rebuild(this);
}

bool CSprite::CreateFromBitmap(IBitmap* bitmap, bool precise_, bool transparent_, bool smooth_, bool preload_,
                               int32_t xo, int32_t yo, bool direct)
{
    if (!bitmap) {
        Empty(this);
        return true;
    }
    CBitmap32** made = NewFrameList(1);
    if (!made) return false;
    made[0] = CBitmap32_Checked(new (std::nothrow) CBitmap32(bitmap, transparent_, smooth_, direct));
    if (!made[0]) {
        FreeFrames(made, 0);
        return false;
    }
    Empty(this);
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    bboxMode = 0;
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    precise = precise_;
    xOrigin = xo;
    yOrigin = yo;
    bitmaps = made;
    bitmapCount = frameCount = 1;
    return Rebuild(this);
}

bool CSprite::AddFrameFromBitmap(IBitmap* bitmap, bool transparent_, bool smooth_, bool direct)
{
    if (!bitmap || EntriesFromFile() || kind != kSpriteBitmap) return true;
    const int32_t w = frameCount == 0 ? bitmap->GetWidth() : width;
    const int32_t h = frameCount == 0 ? bitmap->GetHeight() : height;
    CBitmap32* frame = CBitmap32_Checked(new (std::nothrow) CBitmap32(bitmap, transparent_, smooth_, direct));
    if (!frame) return false;
    if (!frame->Resize(w, h)) {
        delete frame;
        return false;
    }
    if (!AppendBitmaps(this, &frame, 1)) return false;
    width = w;
    height = h;
    frameCount = bitmapCount;
    ForgetEntries();
    return Rebuild(this);
}

bool CSprite::Merge(const CSprite* source)
{
    if (!source || source == this) return true;
    if (frameCount == 0) {
        width = source->width;
        height = source->height;
    }
    if (bitmapCount < 1 || EntriesFromFile()) {
        ReportScriptError("sprite_merge() requires the destination sprite to have been duplicated", false);
        return true;
    }
    if (source->bitmapCount < 1 || source->EntriesFromFile()) {
        ReportScriptError("sprite_merge() requires the source sprite to have been duplicated", false);
        return true;
    }
    const int32_t n = source->bitmapCount;
    CBitmap32** made = NewFrameList(n);
    if (!made) return false;
    for (int32_t i = 0; i < n; i++) {
        made[i] = CBitmap32_Checked(new (std::nothrow) CBitmap32(*source->bitmaps[i]));
        if (!made[i] || !made[i]->Resize(width, height)) {
            FreeFrames(made, made[i] ? i + 1 : i);
            return false;
        }
    }
    const bool appended = AppendBitmaps(this, made, n);
    MEMORY_FREE(made);
    if (!appended) return false;
    frameCount = bitmapCount;
    return Rebuild(this);
}
