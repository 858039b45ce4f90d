// CBitmap32: a run-time image in main memory (sprite frames, backgrounds): width x height
// 32-bit pixels, rows top first, alpha in the top byte. Made from platform bitmaps, a plain
// colour, a gradient or a rectangle of another bitmap; background removal with colour
// bleeding and edge smoothing, resize, alpha from another bitmap, the opaque bounding box,
// conversion back to platform bitmaps, a serialised record and the PNG writer.
#pragma once

#include <cstdint>

class CStream;
class IBitmap;

struct BitmapBounds {
    int32_t left, top, right, bottom;   // inclusive
};

class CBitmap32 {
public:
    CBitmap32(int width, int height, uint32_t colour);
    explicit CBitmap32(CStream* stream);
    CBitmap32(const CBitmap32& other);
    CBitmap32(const CBitmap32& source, int x, int y, int width, int height);
    CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind);
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    virtual ~CBitmap32();
    CBitmap32& operator=(const CBitmap32&) = delete;

    // False when the pixels could not be made: the constructor's memory was refused (said with
    // the built-in's "out of memory" line) or the source had none to give.
    bool IsValid() const { return m_valid; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetByteCount() const { return m_byteCount; }
    uint32_t* GetData() const { return m_pixels; }

    void RemoveBackground();
    void BleedColour();
    void SmoothEdges();
    void SetAlphaFromBitmap(const CBitmap32* other);
    void SetAlpha(int alpha);
    // Scales to the size (nearest pixel); false, the bitmap as it was, when the new pixels are
    // refused (said).
    bool Resize(int width, int height);
    // The box around the pixels whose alpha is not 0; all zero for an empty bitmap.
    BitmapBounds GetBoundingBox() const;
    // New platform bitmaps of the pixels; null for an invalid bitmap or when memory is refused.
    IBitmap* CreateBitmap24() const;
    IBitmap* CreateBitmap32() const;
    int WriteToStream(CStream* stream) const;
    void Free();

private:
    bool m_valid = false;
    int32_t m_width = 0, m_height = 0, m_byteCount = 0;
    uint32_t* m_pixels = nullptr;

    // Makes the bitmap valid with a zero-filled array; false (and invalid) when refused.
    bool Allocate(int64_t width, int64_t height);
    void FromPlatform(IBitmap* bitmap, bool removeBackground, bool smooth, bool direct);
    IBitmap* ToPlatform(int format) const;
};

// A bitmap just made with new (std::nothrow), checked: itself, or null (the bitmap deleted)
// when the record or its pixels were refused (said with the built-in's "out of memory" line)
// or it got no pixels.
CBitmap32* CBitmap32_Checked(CBitmap32* made);

// Writes the bitmap as a PNG file (through a temporary file and a rename); 1, or 0 on failure.
int write_png_file(const CBitmap32* bitmap, const char* fileName);
