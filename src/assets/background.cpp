// Background images: building them from files, data, bitmaps, colours and other backgrounds,
// their texture and entry, and drawing them.
#include "assets/background.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "assets/image_file.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "render/images/bitmap.h"
#include "render/images/bitmap32.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "vm/calls/builtin_table.h"

namespace {

// Builds one image from several kinds of source and draws it. Loading runs from file to encoded
// data to pixels to CreateFromBitmap; the builders empty the background, set its size and flags,
// make a bitmap and end in Finish. Finish makes the texture before the page entry, because the
// entry records the texture's slot. The draw methods use the entry when there is one and the bare
// slot otherwise, and ownsEntry tells an entry made here from one lying in the game file.
constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr uint32_t kOversizeColour = 0x0000FF;

}  // namespace

CBackground::~CBackground()
{
    delete bitmap;
    FreeEntry();
    FreeTexture();
}

void CBackground::FreeEntry()
{
    // A game-file entry lies inside the loaded file data, so only its pointer is dropped. An owned
    // one is withdrawn from the texture values first, while the pointer still names a live entry.
    if (ownsEntry) {
        TextureValue_Forget(entry);
        delete entry;
    }
    entry = nullptr;
    ownsEntry = false;
}

void CBackground::FreeTexture()
{
    // Slot 0 is a real texture, hence the test against -1 rather than zero. Resetting to -1 makes
    // a second call do nothing.
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
}

void CBackground::Empty()
{
    delete bitmap;
    bitmap = nullptr;
    width = height = 0;
    transparent = smooth = preload = false;
    FreeEntry();
    FreeTexture();
    tileWidth = tileHeight = tileBorderX = tileBorderY = tileColumns = framesPerTile = tileCount = 0;
    frameTime = 0;
    // The frames lie in the game file and are not owned, so the pointer is dropped without a
    // delete.
    tileFrames = nullptr;
}

bool CBackground::LoadFromFile(const char* path, bool transparent_, bool smooth_, bool preload_, bool direct)
{
    size_t size = 0;
    uint8_t* data = ImageFile_Read(path, &size);
    FreeTexture();
    if (!data) return false;
    const bool ok = LoadFromData(path, data, size, transparent_, smooth_, preload_, direct);
    MEMORY_FREE(data);
    return ok;
}

bool CBackground::LoadFromData(const char* name, const uint8_t* data, size_t size, bool transparent_, bool smooth_,
                               bool preload_, bool direct)
{
    int w = 0, h = 0;
    // A null result with errno at ENOMEM counts as a refusal, any other null as bad data. errno is
    // read straight after this call because later calls may change it.
    uint32_t* pixels = ImageData_Decode(data, size, &w, &h);
    // Data that decode but whose pixels were refused are said as a refusal, not as bad data.
    const bool undecoded = !pixels && errno != ENOMEM;
    const bool ok = pixels && LoadFromPixels(pixels, w, h, transparent_, smooth_, preload_, direct);
    // The decoded pixels belong to this method and go on both outcomes, so nothing built from them
    // may keep the pointer.
    MEMORY_FREE(pixels);
    if (!ok) {
        // LoadFromPixels can fail before it reaches CreateFromBitmap, and the old image would then
        // still be there; emptying here covers that path too.
        Empty();
        if (undecoded) DebugConsole->Output("Failed to decode background data in %s\n", name ? name : "");
    }
    return ok;
}

bool CBackground::LoadFromPixels(const uint32_t* pixels, int w, int h, bool transparent_, bool smooth_,
                                 bool preload_, bool direct)
{
    // This bitmap lives only for the call: the background keeps the CBitmap32 that
    // CreateFromBitmap makes from it.
    std::unique_ptr<IBitmap> image(TBitmap_FromPixels(pixels, w, h));
    return image && CreateFromBitmap(image.get(), transparent_, smooth_, preload_, direct);
}

bool CBackground::CreateFromBitmap(IBitmap* image, bool transparent_, bool smooth_, bool preload_, bool direct)
{
    Empty();
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    // Without an image the flags are kept, the size stays 0 and Finish is not run, so there is
    // neither texture nor entry.
    if (!image) return true;
    width = image->GetWidth();
    height = image->GetHeight();
    // An image the device cannot hold becomes a plain one of the largest size it can.
    std::unique_ptr<IBitmap> replacement;
    const int m = Graphics_GetMaxTextureSize();
    // Each side is limited on its own: with a maximum of 4096, a 5000 x 300 image becomes a plain
    // 4096 x 300 one. A maximum of 0 or less turns the check off.
    if (m > 0 && (width > m || height > m)) {
        DebugConsole->Output(
            "Error creating background: image width or height exceeds maximum texture size of %d\n", m);
        width = std::min(width, m);
        height = std::min(height, m);
        CBitmap32 plain(width, height, kOversizeColour);
        replacement.reset(plain.CreateBitmap32());
        // image now points into replacement, which therefore has to stay alive until the CBitmap32
        // below has been built.
        image = replacement.get();
        if (!image) {
            Empty();
            return false;
        }
    }
    bitmap = CBitmap32_Checked(new (std::nothrow) CBitmap32(image, transparent, smooth, direct));
    return Finish(bitmap != nullptr);
}

bool CBackground::CreateColour(int w, int h, uint32_t colour, bool preload_)
{
    // Empty also leaves transparent and smooth false, and this builder does not set them again.
    Empty();
    width = w;
    height = h;
    preload = preload_;
    bitmap = CBitmap32_Checked(new (std::nothrow) CBitmap32(w, h, colour));
    return Finish(bitmap != nullptr);
}

bool CBackground::CreateGradient(int w, int h, uint32_t colour1, uint32_t colour2, int kind, bool preload_)
{
    Empty();
    width = w;
    height = h;
    preload = preload_;
    bitmap = CBitmap32_Checked(new (std::nothrow) CBitmap32(w, h, colour1, colour2, kind));
    return Finish(bitmap != nullptr);
}

void CBackground::SetAlphaFromBackground(const CBackground* other)
{
    if (!bitmap || !other || !other->bitmap) {
        DebugConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    // The pixels change in place, so the texture made from the old ones must be rebuilt. If that
    // is refused, Finish empties this background.
    bitmap->SetAlphaFromBitmap(other->bitmap);
    Finish(true);
}

bool CBackground::CopyFrom(const CBackground* other)
{
    // Copying onto itself has to stop here, since Empty would destroy the source before it is
    // read.
    if (other == this) return true;
    Empty();
    width = other->width;
    height = other->height;
    transparent = other->transparent;
    smooth = other->smooth;
    preload = other->preload;
    // A game-file entry stays shared (BuildFrameEntry leaves it); a bitmap gets a copy.
    if (other->entry && !other->ownsEntry) entry = other->entry;
    if (other->bitmap) bitmap = CBitmap32_Checked(new (std::nothrow) CBitmap32(*other->bitmap));
    // A null bitmap is a failure only when the source had one to copy. An owned entry is not
    // copied; Finish builds a new one for the new texture.
    return Finish(bitmap != nullptr || !other->bitmap);
}

bool CBackground::CreateBitmapFromTexture()
{
    if (bitmap || !entry) return false;
    int s = 1;
    std::unique_ptr<IBitmap> image(TexturePageEntry_ReadBack(entry, &s));
    if (!image) return false;
    bitmap = CBitmap32_Checked(new (std::nothrow) CBitmap32(image.get(), false, false, true));
    // Up to this point a failure leaves the entry in place, so the image still draws from its
    // page.
    if (!bitmap) return false;
    // BuildFrameEntry keeps any entry that is not owned, so the game-file one must be let go
    // before Finish can describe the new texture.
    if (!ownsEntry) entry = nullptr;
    if (!Finish(true)) return false;
    // Finish set the crop to the bitmap's size, and it is now multiplied by the factor from the
    // read-back: a 64 wide bitmap with s = 2 gets crop width 128. The frame size is copied
    // afterwards so that it takes the multiplied value, while kTPE_Width stays 64.
    entry->Set(kTPE_CropWidth, entry->Get(kTPE_CropWidth) * s);
    entry->Set(kTPE_CropHeight, entry->Get(kTPE_CropHeight) * s);
    entry->Set(kTPE_FrameWidth, entry->Get(kTPE_CropWidth));
    entry->Set(kTPE_FrameHeight, entry->Get(kTPE_CropHeight));
    return true;
}

bool CBackground::CreateTexture()
{
    // Freeing the old slot first lets this be called again without holding two textures.
    FreeTexture();
    texture = GR_Texture_CreateFromBitmap(bitmap);
    if (preload && texture >= 0) GR_Texture_Preload(texture);
    // A bitmap with pixels and no texture was refused one (said).
    return texture >= 0 || !bitmap || !bitmap->GetData();
}

bool CBackground::BuildFrameEntry()
{
    if (entry && !ownsEntry) return true;
    FreeEntry();
    entry = new (std::nothrow) TexturePageEntry{};
    if (!entry) {
        Function_ReportRefusal();
        return false;
    }
    // Without a bitmap the entry is still made, with all sizes 0.
    const int w = bitmap ? bitmap->GetWidth() : 0, h = bitmap ? bitmap->GetHeight() : 0;
    for (TexturePageField f : {kTPE_Width, kTPE_CropWidth, kTPE_FrameWidth}) entry->Set(f, w);
    for (TexturePageField f : {kTPE_Height, kTPE_CropHeight, kTPE_FrameHeight}) entry->Set(f, h);
    // Only the low 16 bits are stored: slot 5 stays 5, and -1 (no texture) becomes 65535.
    entry->Set(kTPE_Texture, texture & 0xFFFF);
    ownsEntry = true;
    return true;
}

bool CBackground::Finish(bool made)
{
    // The order matters: BuildFrameEntry copies the slot that CreateTexture sets. When a step
    // fails the later ones are skipped and Empty releases whatever was already made.
    if (made && CreateTexture() && BuildFrameEntry()) return true;
    Empty();
    return false;
}

int64_t CBackground::GetTexture() const { return entry ? TextureValue_FromEntry(entry) : texture; }

int32_t CBackground::TextureSlot() const { return entry ? entry->Texture() : texture; }

void CBackground::Draw(float x, float y) const
{
    if (entry)
        GR_Texture_DrawTPE(entry, x, y);
    else
        GR_Texture_Draw(texture, x, y);
}

void CBackground::DrawExt(float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) const
{
    // Callers give degrees and the drawing calls get radians: 90 becomes about 1.571.
    const float a = angle * kDegToRad;
    if (entry)
        GR_Texture_DrawExtTPE(entry, 0, 0, x, y, xs, ys, a, colour, alpha);
    else
        GR_Texture_DrawExt(texture, 0, 0, x, y, xs, ys, a, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const
{
    // Empty targets draw nothing, and the size test keeps the divisions below away from zero. A 64
    // wide image stretched to 160 gets a scale of 2.5.
    if (w <= 0 || h <= 0 || width < 1 || height < 1) return;
    DrawExt(x, y, w / float(width), h / float(height), 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xs, float ys,
                           uint32_t colour, float alpha) const
{
    if (entry)
        GR_Texture_DrawPartTPE(entry, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
    else
        GR_Texture_DrawPart(texture, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const
{
    const float a = angle * kDegToRad;
    if (entry)
        GR_Texture_DrawGeneralTPE(entry, left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
    else
        GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xs, float ys, bool htile, bool vtile, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const
{
    // The area rectangle reaches only the bare-texture call; the page-entry call takes no area.
    if (entry)
        GR_Texture_DrawTiledTPE(entry, 0, 0, x, y, xs, ys, htile, vtile, colour, alpha);
    else
        GR_Texture_DrawTiled(texture, 0, 0, x, y, xs, ys, htile, vtile, areaLeft, areaTop, areaWidth, areaHeight,
                             colour, alpha);
}
