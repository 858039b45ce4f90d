// Platform bitmaps: a rectangle of pixels in one of seven pixel formats, reached row by row
// (IBitmap / TBitmap), and the bitmap loader that holds one decoded 32-bit image and hands
// out platform bitmaps of it (IBitmapLoader / BitmapLoader). Pixels live in a block laid out
// as a BMP file without its "BM" tag: a 52-byte header, then the rows top first.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream;

constexpr int kBitmapHeaderBytes = 52;

// 1 -> 1, 4 -> 2, 8 -> 3, 15 -> 4, 16 -> 5, 24 -> 6, anything else -> 7.
int TBitmap_FormatFromBitDepth(int bits);
// Bytes per row of a format at a width (rows are not padded); formats outside 1-6 count as 7.
int TBitmap_Pitch(int format, int width);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetPixelFormat(int format) = 0;
    virtual int GetPixelFormat() const = 0;
    virtual uint8_t* GetScanLine(int row, uint8_t** rowPointer, int* pitch) = 0;
    virtual void ReleaseScanLine(uint8_t* base) = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void FreeImage() = 0;
    virtual int GetFlags() const = 0;
    virtual void AdoptBlock(uint8_t* block, int size) = 0;
};

class TBitmap final : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void LoadFromStream(CStream* stream) override;
    void SetWidth(int width) override;
    int GetWidth() const override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() const override { return m_height; }
    void SetPixelFormat(int format) override;
    int GetPixelFormat() const override { return m_format; }
    // Makes the block when there is none, or when the size or format set since no longer fits
    // in it; gives row `row` (unchecked against the height, as callers write rows in range).
    uint8_t* GetScanLine(int row, uint8_t** rowPointer, int* pitch) override;
    void ReleaseScanLine(uint8_t*) override {}
    void Assign(IBitmap* other) override;
    void FreeImage() override;
    int GetFlags() const override { return m_flags; }
    void AdoptBlock(uint8_t* block, int size) override;

    int GetPitch() const { return m_pitch; }
    int ChangeCount() const { return m_changes; }
    const uint8_t* Block() const { return m_block; }
    int BlockSize() const { return m_blockSize; }

private:
    uint8_t* m_block = nullptr;
    int m_flags = 0;
    uint8_t* m_base = nullptr;
    int m_blockSize = 0;
    int m_format = 7;
    int m_width = 0, m_height = 0;
    int m_pitch = 0;
    int m_changes = -1;

    void Release();
    void Recompute();
    bool ReadBMP(const uint8_t* file, int64_t size);
};

IBitmap* TBitmap_Create();
// A new 32-bit bitmap of width x height holding the pixels (rows top first); without pixels it
// keeps its size but has none.
IBitmap* TBitmap_FromPixels(const uint32_t* pixels, int width, int height);

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiImage() const = 0;
    virtual int GetImageCount() const = 0;
    virtual IBitmap* GetImage(int index) = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    ~BitmapLoader() override;
    bool IsMultiImage() const override { return false; }
    int GetImageCount() const override { return m_count; }
    // A new TBitmap with its own copy of the image, or null past the image count.
    IBitmap* GetImage(int index) override;

private:
    friend BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t*, int, int);
    uint8_t* m_block = nullptr;
    int m_count = 0;
};

// A loader holding a copy of width x height 32-bit pixels; null for a size out of range.
BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t* pixels, int width, int height);
