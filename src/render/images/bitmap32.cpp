// CBitmap32 constructors and pixel operations.
#include "render/images/bitmap32.h"

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/streams/stream.h"
#include "core/streams/stream_files.h"
#include "render/images/bitmap.h"
#include "render/images/image_decode.h"
#include "vm/calls/builtin_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A script colour 0x00BBGGRR as the pixel word 0xFFRRGGBB.
uint32_t OpaqueFromScript(uint32_t c)
{
    // Swaps the outer colour bytes and ignores the incoming top byte: 0x00112233 becomes
    // 0xFF332211.
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// One comparison tests for zero alpha: 0x00FFFFFF passes, 0x01000000 does not.
bool Transparent(uint32_t p) { return p <= 0x00FFFFFFu; }

} // namespace

// Frees the old pixels first, so m_pixels must already be null or an owned block, and a failure
// leaves the bitmap invalid. A zero width or height succeeds with null pixels, so being valid does
// not mean there is anything to read. A size past INT32_MAX bytes fails silently; only a refused
// allocation is reported.
bool CBitmap32::Allocate(int64_t w, int64_t h)
{
    Free();
    if (w < 0 || h < 0 || w * h * 4 > INT32_MAX) return false;
    const size_t bytes = size_t(w * h * 4);
    if (bytes) {
        m_pixels = static_cast<uint32_t*>(MEMORY_ALLOC(bytes));
        if (!m_pixels) {
            Function_ReportRefusal();
            return false;
        }
        // Readers that find less data than the size calls for rely on the remainder being
        // transparent black.
        std::memset(m_pixels, 0, bytes);
    }
    m_width = int32_t(w);
    m_height = int32_t(h);
    m_byteCount = int32_t(bytes);
    m_valid = true;
    return true;
}

// Width and height keep their last values, so they mean nothing unless m_valid is set.
void CBitmap32::Free()
{
    MEMORY_FREE(m_pixels);
    m_pixels = nullptr;
    m_byteCount = 0;
    m_valid = false;
}

CBitmap32::~CBitmap32() { Free(); }

CBitmap32::CBitmap32(int width, int height, uint32_t colour)
{
    // Sizes below 1 are raised, so 0 x -5 makes a single pixel.
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    std::fill(m_pixels, m_pixels + int64_t(m_width) * m_height, OpaqueFromScript(colour));
}

CBitmap32::CBitmap32(const CBitmap32& other)
{
    if (other.m_valid) {
        if (Allocate(other.m_width, other.m_height) && m_byteCount)
            std::memcpy(m_pixels, other.m_pixels, size_t(m_byteCount));
    } else {
        // An invalid source passes on its dimensions only; the copy is invalid too.
        m_width = other.m_width;
        m_height = other.m_height;
    }
}

CBitmap32::CBitmap32(const CBitmap32& s, int x, int y, int w, int h)
{
    // The rectangle is refused, not clipped, when it leaves the source: in a source 10 wide, x 4
    // with w 6 fits, while x 5 with w 6 reaches 11 and leaves this bitmap invalid. The sums are
    // 64-bit so they cannot wrap.
    if (!s.m_valid || x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > s.m_width || int64_t(y) + h > s.m_height)
        return;
    if (!Allocate(w, h)) return;
    for (int r = 0; r < h; r++)
        std::memcpy(m_pixels + int64_t(r) * w, s.m_pixels + (int64_t(y) + r) * s.m_width + x, size_t(w) * 4);
}

// Reads two layouts, told apart by the leading number: 800 has a byte count and raw pixels, 540 is
// what WriteToStream produces, with a valid flag and compressed pixels. After any other number
// nothing more is read.
CBitmap32::CBitmap32(CStream* stream)
{
    if (!stream) return;
    const int32_t version = stream->ReadInteger();
    if (version == 800) {
        const int32_t w = stream->ReadInteger(), h = stream->ReadInteger();
        const uint32_t n = uint32_t(stream->ReadInteger());
        if (!Allocate(w, h)) return;
        // The stored count may disagree with the size. Only what fits is read, and any surplus is
        // passed over so the stream ends up behind the record.
        const uint32_t take = std::min<uint32_t>(n, uint32_t(m_byteCount));
        if (take) stream->Read(m_pixels, take);
        if (n > take) stream->Seek(int64_t(n - take), 1);
    } else if (version == 540) {
        // A false flag ends the record, just as WriteToStream leaves it for an invalid bitmap.
        if (!stream->ReadBoolean()) return;
        const int32_t w = stream->ReadInteger(), h = stream->ReadInteger();
        if (!Allocate(w, h)) {
            // The compressed pixels still follow, and have to be passed for the next read to start
            // in the right place.
            stream->SkipBlock();
            return;
        }
        CStream* inflated = stream->ZDecompressStream();
        if (inflated) {
            // Bounded by both sides, so neither short nor overlong data runs past a buffer.
            const int64_t take = std::min<int64_t>(inflated->GetSize(), m_byteCount);
            if (take > 0) std::memcpy(m_pixels, inflated->GetBuffer(), size_t(take));
            CStream::Destroy(inflated);
        }
    }
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha)
{
    FromPlatform(bitmap, removeBackground, smooth, keepAlpha);
}

// With direct set, 32-bit pixels are copied whole, alpha included, and other formats are refused.
// Otherwise 24-bit and 32-bit rows are both accepted and every pixel is made opaque. A refused
// source leaves this bitmap as it was.
void CBitmap32::FromPlatform(IBitmap* b, bool removeBackground, bool smooth, bool direct)
{
    if (!b) return;
    const int format = b->GetPixelFormat();
    if (direct ? format != 7 : (format != 6 && format != 7)) return;
    const int w = b->GetWidth(), h = b->GetHeight();
    if (!Allocate(w, h)) return;
    int pitch = 0;
    uint8_t* base = b->GetScanLine(0, nullptr, &pitch);
    // Rows that could not be had leave no bitmap, rather than a blank one in the image's place.
    if (!base) {
        Free();
        return;
    }
    const int bytes = format == 6 ? 3 : 4;
    // Rows shorter than the width calls for are not read, as that would run into the next row or
    // past the block.
    if (w > 0 && pitch >= w * bytes) {
        for (int r = 0; r < h; r++) {
            const uint8_t* row = base + int64_t(r) * pitch;
            uint32_t* out = m_pixels + int64_t(r) * w;
            if (direct) {
                std::memcpy(out, row, size_t(w) * 4);
            } else {
                // Source bytes run blue, green, red: 0x10, 0x20, 0x30 give 0xFF302010.
                for (int x = 0; x < w; x++, row += bytes)
                    out[x] = 0xFF000000u | uint32_t(row[0]) | uint32_t(row[1]) << 8 | uint32_t(row[2]) << 16;
            }
        }
    }
    b->ReleaseScanLine(base);
    // Smoothing depends on the transparent pixels that background removal creates, so it is not
    // done alone.
    if (removeBackground) {
        RemoveBackground();
        if (smooth) SmoothEdges();
    }
}

// Paints a gradient from c1 to c2 on a temporary 24-bit canvas, then converts that, which makes
// the result opaque. A width or height below 1, or a kind outside 0 to 5, leaves the canvas black.
CBitmap32::CBitmap32(int width, int height, uint32_t c1, uint32_t c2, int kind)
{
    const int w = std::max(width, 1), h = std::max(height, 1);
    TBitmap canvas;
    canvas.SetPixelFormat(6);
    canvas.SetWidth(w);
    canvas.SetHeight(h);
    int pitch = 0;
    uint8_t* base = canvas.GetScanLine(0, nullptr, &pitch);
    if (!base) return;
    auto paint = [&](int x, int y, double t) {
        uint8_t* p = base + int64_t(y) * pitch + int64_t(x) * 3;
        for (int ch = 0; ch < 3; ch++) {
            const double a = double(c1 >> (8 * ch) & 0xFF), b = double(c2 >> (8 * ch) & 0xFF);
            // The lowest script byte is red, while canvas rows are blue first, so channel 0 goes
            // to byte 2. From 0 to 255 at t 0.5 the value 127.5 rounds to 128.
            p[2 - ch] = uint8_t(std::nearbyint(b * t + a * (1.0 - t)));
        }
    };
    const bool paintable = width >= 1 && height >= 1;
    // Halved as an integer first, so 5 gives 2 and 1 gives 0; the division by zero that follows is
    // caught by the isfinite test.
    const double half = double(std::min(w, h) / 2);
    if (paintable && kind >= 0 && kind <= 5) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double t = 0;
                switch (kind) {
                // Divides by the width, not width - 1, so c2 itself is not reached: 4 columns give
                // 0, 0.25, 0.5 and 0.75.
                case 0: t = double(x) / w; break;
                case 1: t = double(y) / h; break;
                case 2: t = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)) / half; break;
                // Kind 3 first lays down c1 everywhere, corners included; the ellipses below go on
                // top.
                case 3: t = 0; break;
                case 4: t = std::min(x, w - 1 - x) / double(w / 2); break;
                case 5: t = std::min(y, h - 1 - y) / double(h / 2); break;
                }
                paint(x, y, std::isfinite(t) ? t : 0);
            }
        // Draws filled ellipses from the largest inwards, each covering the middle of the one
        // before, so the order matters. At 100 x 100, step 0 has radius 50 and t 0, step 25 has
        // radius 25 and t 0.5.
        if (kind == 3)
            for (int i = 0; i < std::min(w, h) / 2; i++) {
                const double t = i / half, rw = (w - 2.0 * i) / 2, rh = (h - 2.0 * i) / 2;
                for (int y = i; y < h - i; y++)
                    for (int x = i; x < w - i; x++) {
                        const double dx = (x - w / 2) / rw, dy = (y - h / 2) / rh;
                        if (dx * dx + dy * dy <= 1) paint(x, y, t);
                    }
            }
    }
    FromPlatform(&canvas, false, false, false);
}

void CBitmap32::RemoveBackground()
{
    if (!m_valid || m_width == 0 || m_height == 0) return;
    // The bottom-left pixel decides the background colour. Alpha is left out of the match, and
    // matching pixels are stored with alpha 0.
    const uint32_t key = m_pixels[int64_t(m_height - 1) * m_width] & 0xFFFFFF;
    for (int64_t i = 0, n = int64_t(m_width) * m_height; i < n; i++)
        if ((m_pixels[i] & 0xFFFFFF) == key) m_pixels[i] = key;
    BleedColour();
}

// Gives each transparent pixel next to a visible one that neighbour's colour, keeping alpha 0, so
// filtered drawing does not blend the background colour into the edges. Left is preferred, then
// right, above and below. A filled pixel still counts as transparent, so colour spreads by one
// pixel only.
void CBitmap32::BleedColour()
{
    if (!m_valid || m_width == 0 || m_height == 0) return;
    const int w = m_width, h = m_height;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t* p = m_pixels + int64_t(y) * w + x;
            if (!Transparent(*p)) continue;
            const uint32_t* from = nullptr;
            if (x > 0 && !Transparent(p[-1])) from = p - 1;
            else if (x < w - 1 && !Transparent(p[1])) from = p + 1;
            else if (y > 0 && !Transparent(p[-w])) from = p - w;
            else if (y < h - 1 && !Transparent(p[w])) from = p + w;
            if (from) *p = *from & 0xFFFFFF;
        }
}

// Each transparent pixel takes 0x20 off the alpha of the pixels around it, and the losses add up:
// an opaque pixel with three transparent neighbours falls from 255 to 159.
void CBitmap32::SmoothEdges()
{
    if (!m_valid || m_width == 0 || m_height == 0) return;
    const int w = m_width, h = m_height;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (!Transparent(m_pixels[int64_t(y) * w + x])) continue;
            for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); yy++)
                for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); xx++) {
                    uint32_t& q = m_pixels[int64_t(yy) * w + xx];
                    // Without the test the subtraction would wrap to a high alpha. An opaque pixel
                    // stops at 31 after seven losses.
                    if ((q >> 24) >= 0x20) q -= 0x20000000u;
                }
        }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!m_valid || !other || !other->m_pixels || !m_pixels) return;
    // Only the area both images share from the top left is changed.
    const int w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t& p = m_pixels[int64_t(y) * m_width + x];
            const uint32_t o = other->m_pixels[int64_t(y) * other->m_width + x];
            const uint32_t grey = ((o & 0xFF) + (o >> 8 & 0xFF) + (o >> 16 & 0xFF)) / 3;
            // The mask can lower alpha but not raise it: a grey of 60 turns 255 into 60 and leaves
            // 40 alone.
            const uint32_t alpha = std::min(p >> 24, grey);
            p = (p & 0xFFFFFF) | alpha << 24;
        }
}

void CBitmap32::SetAlpha(int alpha)
{
    if (!m_valid) return;
    // Only the low 8 bits count, so 256 acts as 0 and -1 as 255.
    for (int64_t i = 0, n = int64_t(m_width) * m_height; i < n; i++)
        m_pixels[i] = (m_pixels[i] & 0xFFFFFF) | uint32_t(alpha & 0xFF) << 24;
}

// False means only that memory was refused, and the old image is then intact. An invalid bitmap,
// an unchanged size or one out of range returns true with nothing done.
bool CBitmap32::Resize(int nw, int nh)
{
    if (!m_valid || (nw == m_width && nh == m_height) || nw < 0 || nh < 0 || int64_t(nw) * nh * 4 > INT32_MAX)
        return true;
    const size_t bytes = size_t(nw) * size_t(nh) * 4;
    // An empty result still asks for 4 bytes, so a null can be read as a refusal.
    auto* fresh = static_cast<uint32_t*>(MEMORY_ALLOC(bytes ? bytes : 4));
    if (!fresh) {
        Function_ReportRefusal();
        return false;
    }
    std::memset(fresh, 0, bytes);
    // Picks the nearest source pixel by integer scaling: 4 columns to 2 take columns 0 and 2, 2
    // columns to 4 take 0, 0, 1, 1. An empty source leaves the new image blank.
    if (m_width > 0 && m_height > 0)
        for (int y = 0; y < nh; y++)
            for (int x = 0; x < nw; x++)
                fresh[int64_t(y) * nw + x] =
                    m_pixels[(int64_t(y) * m_height / nh) * m_width + int64_t(x) * m_width / nw];
    MEMORY_FREE(m_pixels);
    m_pixels = fresh;
    m_width = nw;
    m_height = nh;
    m_byteCount = int32_t(bytes);
    return true;
}

BitmapBounds CBitmap32::GetBoundingBox() const
{
    if (!m_valid || m_width == 0 || m_height == 0) return BitmapBounds{0, 0, 0, 0};
    // Starts inside out so the first pixel with any alpha sets all four edges, which are
    // inclusive. If there is none, these starting values are returned: 7, 7, 0, 0 for an 8 x 8
    // image.
    BitmapBounds b{m_width - 1, m_height - 1, 0, 0};
    for (int y = 0; y < m_height; y++)
        for (int x = 0; x < m_width; x++)
            if (m_pixels[int64_t(y) * m_width + x] >> 24) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// The caller owns the result. Copying 3 bytes of each pixel drops the alpha, which is the last
// byte of the word in little-endian memory.
IBitmap* CBitmap32::ToPlatform(int format) const
{
    if (!m_valid) return nullptr;
    IBitmap* b = TBitmap_Create();
    if (!b) return nullptr;
    b->SetPixelFormat(format);
    b->SetWidth(m_width);
    b->SetHeight(m_height);
    int pitch = 0;
    uint8_t* base = b->GetScanLine(0, nullptr, &pitch);
    // Rows refused: no copy, rather than a blank one that would be saved as the image.
    if (!base) {
        delete b;
        return nullptr;
    }
    const int bytes = format == 6 ? 3 : 4;
    for (int y = 0; y < m_height; y++) {
        uint8_t* row = base + int64_t(y) * pitch;
        const auto* in = reinterpret_cast<const uint8_t*>(m_pixels + int64_t(y) * m_width);
        for (int x = 0; x < m_width; x++)
            std::memcpy(row + int64_t(x) * bytes, in + int64_t(x) * 4, size_t(bytes));
    }
    b->ReleaseScanLine(base);
    return b;
}

IBitmap* CBitmap32::CreateBitmap24() const { return ToPlatform(6); }
IBitmap* CBitmap32::CreateBitmap32() const { return ToPlatform(7); }

// The order of fields must stay in step with the 540 branch of the stream constructor.
int CBitmap32::WriteToStream(CStream* stream) const
{
    stream->WriteInteger(540);
    stream->WriteBoolean(m_valid);
    if (m_valid) {
        stream->WriteInteger(m_width);
        stream->WriteInteger(m_height);
        // Even with no pixels the empty stream is compressed and written, because the reader
        // expects a block after every valid size.
        CStream raw(0);
        if (m_byteCount) raw.WriteBytes(m_pixels, m_byteCount);
        stream->ZCompressStream(&raw);
    }
    return 1;
}

// Takes over the object: an invalid one is deleted, so callers hold either a valid bitmap or null.
// Only a null argument is reported here, since Allocate has already reported any refused pixels.
CBitmap32* CBitmap32_Checked(CBitmap32* made)
{
    if (!made) {
        Function_ReportRefusal();
        return nullptr;
    }
    if (!made->IsValid()) {
        delete made;
        return nullptr;
    }
    return made;
}

int write_png_file(const CBitmap32* bitmap, const char* fileName)
{
    if (!bitmap || !bitmap->IsValid() || !fileName) {
        DebugConsole->Output("[write_png_file] Error during writing header\n");
        return 0;
    }
    size_t size = 0;
    uint8_t* png = EncodePNG(bitmap->GetData(), bitmap->GetWidth(), bitmap->GetHeight(), &size);
    if (!png) {
        DebugConsole->Output("[write_png_file] Error during writing bytes\n");
        return 0;
    }
    const bool ok = GameFiles_WriteWholeFile(fileName, png, int64_t(size));
    // The encoded buffer belongs to this function and is freed whether or not the write succeeded.
    MEMORY_FREE(png);
    if (!ok) DebugConsole->Output("[write_png_file] File %s could not be opened for writing\n", fileName);
    return ok ? 1 : 0;
}
