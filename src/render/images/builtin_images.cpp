// The built-in image table: fifteen 64 x 64 white images whose shape lies in the alpha
// channel (plain white and the fourteen particle shapes), and the overlay font (its artwork in
// overlay_font.cpp), all drawn at start-up.
#include "render/images/builtin_images.h"

#include "render/images/overlay_font.h"
#include "render/backend/textures.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Draws white images whose alpha carries the picture, packs them into one block of memory and
// hands out entries of it by index. BuiltinImages_Init builds the block from MakeShape and
// MakeFont and passes it to BuiltinImages_InitTable, which records the table pointer and entry
// count that the lookups check. Until one of those two has run with a table, lookups answer null
// or 0. Textures are made from the table's entries, and the overlay font's texture is kept in a
// shared pointer until it is forgotten.
const uint8_t* s_table;
uint32_t s_count;
uint32_t s_total;
// Owns the block that s_table points into after BuiltinImages_Init. It is filled once and not
// resized afterwards, since a reallocation would leave s_table and the pointers handed out
// dangling.
std::vector<uint8_t> s_made;
OverlayGlyph s_glyphs[kOverlayGlyphCount];
PlatformTexture* s_overlayFont;

constexpr int kShape = 64;
constexpr double kPi = 3.14159265358979323846;

// Puts the value together byte by byte, so the address needs no alignment and the table reads as
// little-endian on any host.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }   // little-endian host

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Alpha of particle shape `shape` (0-13) at the pixel centre (x, y).
double ShapeAlpha(int shape, double x, double y)
{
    // The centre 32 lies between two pixels, so with pixel centres at 0.5 to 63.5 the offsets run
    // from -31.5 to 31.5 and the shapes come out symmetric. Rows run downwards, so a positive dy
    // is below the centre.
    const double dx = x - 32, dy = y - 32, r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
    switch (shape) {
    case 0: return std::fabs(dx) < 2 && std::fabs(dy) < 2 ? 1 : 0;                       // pixel
    // Full up to radius 29.5 and zero from 30.5, which gives a one-pixel soft edge.
    case 1: return Clamp01(30.5 - r);                                                     // disk
    case 2: return std::fabs(dx) < 24 && std::fabs(dy) < 24 ? 1 : 0;                      // square
    case 3: return std::fabs(dy) < 3 && std::fabs(dx) < 30 ? 1 : 0;                       // line
    case 4: {                                                                             // star
        // Folds the angle into one of five equal sectors, from -36 to 36 degrees. Adding 4 pi
        // keeps the argument of fmod positive, as atan2 goes down to -pi and fmod keeps the sign
        // of its argument.
        const double sector = std::fmod(a + kPi / 2 + 4 * kPi, 2 * kPi / 5) - kPi / 5;
        // The outline's radius is 30 in the middle of a sector (a tip) and falls linearly to 12 at
        // its borders (a notch).
        const double edge = 12 + 18 * (1 - std::fabs(sector) / (kPi / 5));
        return Clamp01(edge - r + 0.5);
    }
    case 5: return Clamp01(1.5 - std::fabs(r - 28));                                      // circle
    case 6: return std::exp(-(r - 22) * (r - 22) / 18);                                   // ring
    case 7: return Clamp01(1 - r / 31);                                                   // sphere
    case 8: return Clamp01(std::exp(-r / 7) + 0.25 * Clamp01(1 - r / 31));               // flare
    // The absolute cosine of 4a peaks every 45 degrees, and the 12th power narrows those peaks to
    // eight thin rays; the last term adds a bright core of radius 4.
    case 9: return Clamp01(std::pow(std::fabs(std::cos(4 * a)), 12) * (1 - r / 31) + Clamp01(1 - r / 4));  // spark
    case 10: return Clamp01((26 + 3 * std::sin(7 * a) + 2 * std::sin(13 * a + 1) - r) / 4);  // explosion
    case 11: return 92.0 / 255 * Clamp01((1 - r / 31) * (0.8 + 0.2 * std::sin(5 * a + r / 4)));  // cloud
    case 12: return Clamp01((1 - r / 30) * (0.75 + 0.25 * std::sin(3 * a + r / 5)));     // smoke
    case 13: {                                                                            // snow
        // d is the angle to the nearest of six arms 60 degrees apart, 30 degrees at most, so r *
        // sin(d) below is the pixel's distance from that arm's axis.
        const double arm = std::fmod(a + 4 * kPi, kPi / 3), d = std::fmin(arm, kPi / 3 - arm);
        const double across = r * std::sin(d);
        const bool branch = (std::fabs(r - 18) < 2 || std::fabs(r - 10) < 2) && across < r * 0.35;
        return r < 29 && (across < 1.6 || branch) ? 1 : Clamp01(2.5 - r);
    }
    }
    return 0;
}

std::vector<uint8_t> MakeRaw(int width, int height)
{
    // Filling everything with 255 makes the pixels opaque white; the 16 header bytes are then
    // overwritten below.
    std::vector<uint8_t> raw(16 + size_t(width) * height * 4, 255);
    std::memcpy(raw.data(), "RAW ", 4);
    Put32(raw.data() + 4, uint32_t(width));
    Put32(raw.data() + 8, uint32_t(height));
    Put32(raw.data() + 12, 0);
    return raw;
}

std::vector<uint8_t> MakeShape(int shape)
{
    std::vector<uint8_t> raw = MakeRaw(kShape, kShape);
    if (shape < 0) return raw;   // image 0: opaque white
    // Only the alpha byte (offset 3 of each pixel) is replaced. ShapeAlpha must stay within 0 to
    // 1, or the rounded value would wrap in the cast to a byte.
    for (int y = 0; y < kShape; y++)
        for (int x = 0; x < kShape; x++)
            raw[16 + (size_t(y) * kShape + x) * 4 + 3] = uint8_t(std::lround(255 * ShapeAlpha(shape, x + 0.5, y + 0.5)));
    return raw;
}

std::vector<uint8_t> MakeFont()
{
    std::vector<uint8_t> raw = MakeRaw(256, 128);
    uint8_t* pixels = raw.data() + 16;
    // Clears the alpha bytes alone, so the sheet starts as transparent white and the glyphs are
    // drawn into its alpha.
    for (size_t i = 3; i < size_t(256) * 128 * 4; i += 4) pixels[i] = 0;
    for (int i = 0; i < kOverlayGlyphCount; i++) s_glyphs[i] = OverlayFont_Draw(pixels, 256 * 4, i);
    return raw;
}

} // namespace

void BuiltinImages_InitTable(const uint8_t* table)
{
    s_table = table;
    s_count = table ? Get32(table) : 0;
    s_total = 0;
    for (uint32_t i = 0; i < s_count; i++) s_total += Get32(table + 4 + 8 * i);
}

void BuiltinImages_Init()
{
    // Later calls skip the drawing but still record the made table again, so they also replace a
    // table given to BuiltinImages_InitTable.
    if (s_made.empty()) {
        std::vector<std::vector<uint8_t>> entries;
        for (int i = 0; i < 15; i++) entries.push_back(MakeShape(i - 1));
        entries.push_back(MakeFont());
        // Entries start at 256 and on multiples of 128 bytes.
        size_t at = 256;
        std::vector<uint32_t> offsets;
        for (const auto& e : entries) {
            offsets.push_back(uint32_t(at));
            // Rounds the end of the entry up to a multiple of 128. A 64 x 64 shape takes 16 +
            // 16384 = 16400 bytes, so the first one at 256 ends at 16656 and the second starts at
            // 16768. The header of 4 + 16 * 8 = 132 bytes fits below 256.
            at = (at + e.size() + 127) / 128 * 128;
        }
        s_made.assign(at, 0);
        Put32(s_made.data(), uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); i++) {
            Put32(s_made.data() + 4 + 8 * i, uint32_t(entries[i].size()));
            Put32(s_made.data() + 8 + 8 * i, offsets[i]);
            std::memcpy(s_made.data() + offsets[i], entries[i].data(), entries[i].size());
        }
    }
    BuiltinImages_InitTable(s_made.data());
}

const uint8_t* BuiltinImages_GetData(int index)
{
    if (!s_table || index < 0 || uint32_t(index) >= s_count) return nullptr;
    // The pair of entry i starts at 4 + 8 * i, size first, so its offset lies at 8 + 8 * i: for
    // image 15 the size is at 124 and the offset at 128.
    return s_table + Get32(s_table + 8 + 8 * size_t(index));
}

uint32_t BuiltinImages_GetSize(int index)
{
    if (!s_table || index < 0 || uint32_t(index) >= s_count) return 0;
    return Get32(s_table + 4 + 8 * size_t(index));
}

bool BuiltinImages_Contains(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return s_table && p >= s_table && p < s_table + s_total;
}

PlatformTexture* GR_Texture_CreateFromBuiltinImage(int index)
{
    const uint8_t* data = BuiltinImages_GetData(index);
    if (!data) return nullptr;
    return CreateTextureFromData(data, int(BuiltinImages_GetSize(index)), nullptr, 0, true);
}

const OverlayGlyph* BuiltinImages_OverlayGlyph(int index)
{
    // The metrics are filled while BuiltinImages_Init draws the font, so with only a table from
    // BuiltinImages_InitTable the answer is null.
    return index >= 0 && index < kOverlayGlyphCount && !s_made.empty() ? &s_glyphs[index] : nullptr;
}

PlatformTexture* BuiltinImages_OverlayFontTexture()
{
    // A failed creation leaves the pointer null, so the next call tries again.
    if (!s_overlayFont) s_overlayFont = GR_Texture_CreateFromBuiltinImage(kOverlayFontImage);
    return s_overlayFont;
}

// Only drops the reference and frees nothing; the next request then makes a new texture instead of
// returning a freed one.
void BuiltinImages_ForgetOverlayFontTexture() { s_overlayFont = nullptr; }
