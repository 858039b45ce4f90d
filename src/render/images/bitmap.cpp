// TBitmap and BitmapLoader: pixel blocks with a BMP-style header.
#include "render/images/bitmap.h"

#include "core/memory/memory.h"
#include "core/streams/stream.h"
#include "render/images/image_decode.h"
#include "vm/calls/builtin_table.h"

#include <cstring>
#include <new>

namespace {

// Keeps pixels in heap blocks whose header fields are read and written byte by byte, low byte
// first. A TBitmap either records a size and format and gets its block at the first GetScanLine,
// or receives a filled one through AdoptBlock, Assign or ReadBMP. Setters change only the recorded
// shape, so GetScanLine has to compare that shape with the block before handing out rows.
// BitmapLoader keeps a single 32-bit block and answers GetImage with a copy that the new TBitmap
// adopts and frees itself.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A 52-byte header of a 32-bit block the program makes.
void WriteHeader(uint8_t* block, int width, int height, int bits)
{
    std::memset(block, 0, kBitmapHeaderBytes);
    // The offset counts from the start of the block, so AdoptBlock can add it to the block pointer
    // as it stands.
    Put32(block + 8, kBitmapHeaderBytes);
    // Size of the info header, which starts at byte 12: 12 + 40 gives the 52 bytes of the whole
    // header.
    Put32(block + 12, 40);
    Put32(block + 16, uint32_t(width));
    Put32(block + 20, uint32_t(height));
    Put16(block + 24, 1);
    Put16(block + 26, uint16_t(bits));
}

} // namespace

int TBitmap_FormatFromBitDepth(int bits)
{
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

int TBitmap_Pitch(int format, int width)
{
    // Worked out in 64 bits, so four bytes times a large width cannot wrap; a negative width
    // counts as 0.
    int64_t w = width > 0 ? width : 0, p;
    switch (format) {
    case 1: p = w / 8; break;
    case 2: p = w / 2; break;
    case 3: p = w; break;
    case 4:
    case 5: p = 2 * w; break;
    case 6: p = 3 * w; break;
    default: p = 4 * w; break;
    }
    // A width of 600,000,000 at 4 bytes needs 2,400,000,000 and is cut to INT32_MAX; with the
    // header added, even one such row is more than GetScanLine will allocate.
    return p > INT32_MAX ? INT32_MAX : int(p);
}

TBitmap::~TBitmap() { Release(); }

// Size, format and pitch survive, so a later GetScanLine can build a blank block of the same
// shape.
void TBitmap::Release()
{
    MEMORY_FREE(m_block);
    m_block = m_base = nullptr;
    m_blockSize = 0;
}

// The block itself is left alone here, even if it has become too small; GetScanLine settles that.
// The counter starts at -1, so the first change brings it to 0.
void TBitmap::Recompute()
{
    m_changes++;
    m_pitch = TBitmap_Pitch(m_format, m_width);
}

void TBitmap::SetWidth(int width)
{
    m_width = width;
    Recompute();
}

void TBitmap::SetHeight(int height)
{
    m_height = height;
    Recompute();
}

void TBitmap::SetPixelFormat(int format)
{
    m_format = format;
    Recompute();
}

uint8_t* TBitmap::GetScanLine(int row, uint8_t** rowPointer, int* pitch)
{
    const int64_t rows = m_height > 0 ? m_height : 0;
    const int64_t need = int64_t(m_pitch) * rows;
    // A size or format set after the block was made must not send rows past its end.
    if (m_block && (m_base < m_block || m_base - m_block + need > m_blockSize)) Release();
    // The total has to fit the int block size. With no rows the block is just a header, so an
    // empty bitmap still gets a non-null base and callers can take null to mean failure.
    if (!m_block && need + kBitmapHeaderBytes <= INT32_MAX) {
        m_blockSize = int(kBitmapHeaderBytes + need);
        m_block = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(m_blockSize)));
        if (m_block) {
            std::memset(m_block, 0, size_t(m_blockSize));
            Put32(m_block + 8, kBitmapHeaderBytes);
            m_base = m_block + kBitmapHeaderBytes;
        } else {
            // Puts the size back to match the null block, so the next call simply tries again.
            m_blockSize = 0;
            Function_ReportRefusal();
        }
    }
    if (rowPointer) *rowPointer = m_base ? m_base + int64_t(row) * m_pitch : nullptr;
    if (pitch) *pitch = m_pitch;
    // The result is the start of row 0 whatever row was asked for; the asked-for row comes back
    // through rowPointer.
    return m_base;
}

void TBitmap::Assign(IBitmap* other)
{
    Release();
    if (!other) return;
    // Any IBitmap can give its size, but pixels are copied only from a TBitmap that already has a
    // block.
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    auto* t = dynamic_cast<TBitmap*>(other);
    if (t && t->m_block) {
        m_block = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(t->m_blockSize)));
        if (m_block) {
            std::memcpy(m_block, t->m_block, size_t(t->m_blockSize));
            m_blockSize = t->m_blockSize;
            // The pixel start is carried over as a distance, because a block read from a file may
            // have more than 52 bytes before its rows.
            m_base = m_block + (t->m_base - t->m_block);
            m_width = t->m_width;
            m_height = t->m_height;
            m_format = m_blockSize >= 28 ? TBitmap_FormatFromBitDepth(Get16(m_block + 26)) : t->m_format;
            m_pitch = t->m_pitch;
        }
    }
    m_changes++;
}

void TBitmap::FreeImage()
{
    Release();
    m_changes++;
}

// Ownership passes at the call: a block that is refused is freed here, so the caller must not
// touch it afterwards in either case.
void TBitmap::AdoptBlock(uint8_t* block, int size)
{
    Release();
    if (!block || size < kBitmapHeaderBytes) {
        MEMORY_FREE(block);
        return;
    }
    const uint32_t offset = Get32(block + 8);
    const int32_t w = int32_t(Get32(block + 16)), h = int32_t(Get32(block + 20));
    // Rows are measured at 4 bytes a pixel: a 2 x 3 image at offset 52 needs 24 bytes more, so a
    // block under 76 bytes is refused.
    if (w < 0 || h < 0 || offset > uint32_t(size) || int64_t(w) * 4 * h > int64_t(size) - offset) {
        MEMORY_FREE(block);
        return;
    }
    m_block = block;
    m_blockSize = size;
    m_base = block + offset;
    m_width = w;
    m_height = h;
    // The depth field is not consulted, so only blocks of 32-bit pixels may be passed in.
    m_format = 7;
    m_pitch = w * 4;
}

void TBitmap::LoadFromStream(CStream* stream)
{
    // The old block goes before anything is checked, so a null stream or a missing tag leaves the
    // bitmap without pixels.
    Release();
    if (!stream) return;
    const int64_t size = stream->GetSize(), at = stream->GetPosition();
    const uint8_t* file = stream->GetBuffer();
    if (!file || at + 2 > size || file[at] != 'B' || file[at + 1] != 'M') return;
    ReadBMP(file, size);
}

// A BMP file from its first byte; the header is checked so no row lies outside the block.
bool TBitmap::ReadBMP(const uint8_t* file, int64_t size)
{
    if (size < 2 + kBitmapHeaderBytes || size - 2 > INT32_MAX) return false;
    // Skipping the tag makes field positions agree with those in a block. The stored pixel offset
    // still counts from the start of the file, hence the 2 taken off it below.
    const uint8_t* h = file + 2;
    const uint32_t offset = Get32(h + 8);
    const int32_t width = int32_t(Get32(h + 16)), height = int32_t(Get32(h + 20));
    const int bits = Get16(h + 26), compression = int(Get32(h + 28));
    if (width <= 0 || height <= 0 || compression != 0 || !Image_SizeOk(width, height) || offset < 2) return false;
    const int format = TBitmap_FormatFromBitDepth(bits);
    const int pitch = TBitmap_Pitch(format, width);
    // For 10 x 2 at 32 bits and offset 54 this is 52 + 80 = 132, so the file must have at least
    // 134 bytes.
    if (int64_t(offset) - 2 + int64_t(pitch) * height > size - 2) return false;
    m_blockSize = int(size - 2);
    m_block = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(m_blockSize)));
    if (!m_block) return false;
    std::memcpy(m_block, h, size_t(m_blockSize));
    m_base = m_block + offset - 2;
    m_width = width;
    m_height = height;
    m_format = format;
    m_pitch = pitch;
    // Files with a positive height store the bottom row first, so rows are swapped in pairs from
    // the outside in; the middle row of an odd height stays put.
    for (int j = 0, k = height - 1; j < k; j++, k--)
        for (int b = 0; b < pitch; b++) {
            uint8_t t = m_base[int64_t(j) * pitch + b];
            m_base[int64_t(j) * pitch + b] = m_base[int64_t(k) * pitch + b];
            m_base[int64_t(k) * pitch + b] = t;
        }
    if (format == 3) {
        // The palette sits after the 40-byte info header; entries blue, green, red, spare.
        const uint32_t infoSize = Get32(h + 12);
        const int64_t palette = 12 + int64_t(infoSize);
        // Entries are counted by the room between palette and rows: offset 1078 with a 40-byte
        // info header gives (1076 - 52) / 4 = 256.
        const int64_t entries = (int64_t(offset) - 2 - palette) / 4;
        const int64_t bytes = kBitmapHeaderBytes + int64_t(width) * height * 4;
        auto* expanded = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(bytes)));
        if (!expanded) return false;
        std::memcpy(expanded, m_block, kBitmapHeaderBytes);
        Put32(expanded + 8, kBitmapHeaderBytes);
        // The copied header must state the new depth, since Assign derives the format from this
        // field.
        Put16(expanded + 26, 32);
        uint8_t* out = expanded + kBitmapHeaderBytes;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++, out += 4) {
                const int i = m_base[int64_t(y) * pitch + x];
                // An index beyond the palette turns black instead of reading row bytes as a
                // colour.
                if (i < entries && palette >= 0) {
                    const uint8_t* e = m_block + palette + 4 * i;
                    out[0] = e[0];
                    out[1] = e[1];
                    out[2] = e[2];
                } else {
                    out[0] = out[1] = out[2] = 0;
                }
                // The entry's spare byte is not used as alpha; every expanded pixel is opaque.
                out[3] = 255;
            }
        // Has to wait until the loop is done, as both the indices and the palette are read from
        // the old block.
        Release();
        m_block = expanded;
        m_blockSize = int(bytes);
        m_base = expanded + kBitmapHeaderBytes;
        m_format = 7;
        m_pitch = width * 4;
    }
    return true;
}

IBitmap* TBitmap_Create()
{
    IBitmap* bitmap = new (std::nothrow) TBitmap();
    if (!bitmap) Function_ReportRefusal();
    return bitmap;
}

IBitmap* TBitmap_FromPixels(const uint32_t* pixels, int width, int height)
{
    IBitmap* bitmap = TBitmap_Create();
    if (!bitmap) return nullptr;
    bitmap->SetPixelFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    // Without pixels no block is made yet; the first GetScanLine on the result will make a blank
    // one.
    if (!pixels) return bitmap;
    uint8_t* row = nullptr;
    int pitch = 0;
    uint8_t* base = bitmap->GetScanLine(0, &row, &pitch);
    // Rows that cannot be had (refused, or a size past any block) make no bitmap: the pixels
    // are not copied into nothing.
    if (!base) {
        delete bitmap;
        return nullptr;
    }
    for (int r = 0; r < height; r++)
        std::memcpy(row + int64_t(r) * pitch, pixels + int64_t(r) * width, size_t(width) * 4);
    bitmap->ReleaseScanLine(base);
    return bitmap;
}

// Bitmaps handed out earlier have their own copies and outlive the loader.
BitmapLoader::~BitmapLoader() { MEMORY_FREE(m_block); }

IBitmap* BitmapLoader::GetImage(int index)
{
    if (index < 0 || index >= m_count || !m_block) return nullptr;
    const int w = int(Get32(m_block + 16)), h = int(Get32(m_block + 20));
    const int size = kBitmapHeaderBytes + w * h * 4;
    auto* copy = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(size)));
    // The bitmap is attempted only once the copy exists, so one branch handles the failure of
    // either.
    auto* bitmap = copy ? new (std::nothrow) TBitmap() : nullptr;
    if (!bitmap) {
        MEMORY_FREE(copy);
        Function_ReportRefusal();
        return nullptr;
    }
    std::memcpy(copy, m_block, size_t(size));
    // The bitmap now owns the copy, which must not be freed here.
    bitmap->AdoptBlock(copy, size);
    return bitmap;
}

BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t* pixels, int width, int height)
{
    if (!pixels || !Image_SizeOk(width, height)) return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(bytes + kBitmapHeaderBytes));
    auto* loader = block ? new (std::nothrow) BitmapLoader() : nullptr;
    if (!loader) {
        MEMORY_FREE(block);
        Function_ReportRefusal();
        return nullptr;
    }
    // The loader has no size fields of its own; GetImage reads width and height back from this
    // header.
    WriteHeader(block, width, height, 32);
    std::memcpy(block + kBitmapHeaderBytes, pixels, bytes);
    loader->m_block = block;
    loader->m_count = 1;
    return loader;
}
