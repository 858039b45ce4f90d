// Reading vector shape data: the header with its JPEG tables, the items with their style
// groups, fills and triangulated parts, the timeline with its frames and placements, and the
// stored masks. The data come from a game file or a ".qns" file and are not trusted: every
// count must fit in the bytes left, every index must name something that exists, and the
// first fault ends the read with its reason.
#include "assets/vector_data.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "assets/game_file.h"
#include "assets/vector_textures.h"

namespace {

// A cursor over bytes it does not own. Failure is sticky: after the first fault each read returns
// 0 and the cursor stays put, so callers can read several fields in a row and test failed() once,
// before they rely on the values.
class Reader {
public:
    Reader(const uint8_t* base, size_t length, char* why, size_t whySize)
        : base_(base), length_(length), why_(why), whySize_(whySize) {}

    bool failed() const { return failed_; }
    size_t at() const { return at_; }
    const uint8_t* here() const { return base_ + at_; }

    // Keeps the first reason only, because later faults are mere consequences of it. The format
    // attribute counts the hidden this as argument 1, hence 2 and 3. The false result lets Need
    // return the call directly.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!failed_ && why_ && whySize_) {
            va_list list;
            va_start(list, format);
            std::vsnprintf(why_, whySize_, format, list);
            va_end(list);
        }
        failed_ = true;
        return false;
    }
    bool Need(uint64_t n)
    {
        if (failed_)
            return false;
        // at_ never passes length_, so the subtraction cannot wrap; comparing at_ + n instead
        // could overflow for a huge n.
        if (n > length_ - at_)
            return Fail("the vector data end at byte %zu, %llu bytes are wanted at byte %zu", length_,
                        (unsigned long long)n, at_);
        return true;
    }
    int32_t I32()
    {
        if (!Need(4))
            return 0;
        const int32_t v = ReadS32(base_ + at_);
        at_ += 4;
        return v;
    }
    float F32()
    {
        const uint32_t bits = uint32_t(I32());
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    void Skip(uint64_t n)
    {
        if (Need(n))
            at_ += size_t(n);
    }
    // A count whose elements take at least `unit` bytes each in what is left.
    int32_t Count(const char* what, uint64_t unit)
    {
        const int32_t n = I32();
        if (failed_)
            return 0;
        if (n < 0) {
            Fail("%s count %d is negative", what, n);
            return 0;
        }
        // Bounding the count by the bytes left keeps damaged data from causing a huge resize. With
        // 20 bytes left and a unit of 8, a count of 2 passes and 3 fails. The unit is a minimum,
        // so the element reads still do their own checks.
        if (uint64_t(n) * unit > length_ - at_) {
            Fail("%s count %d does not fit in the %zu bytes left", what, n, length_ - at_);
            return 0;
        }
        return n;
    }
    CMatrix Matrix()
    {
        float nine[9];
        for (float& f : nine)
            f = F32();
        return Vector_StoredMatrix(nine);
    }

private:
    const uint8_t* base_;
    size_t length_;
    size_t at_ = 0;
    bool failed_ = false;
    char* why_;
    size_t whySize_;
};

// Rounds up to a multiple of 4, as blocks of bytes are padded to whole words: 5 becomes 8, and 8
// stays 8.
uint64_t Padded(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// The count sizes the vector unchecked, so the caller must have shown that it is not negative and
// fits the data, as ReadPart does.
void Points(Reader& r, int32_t n, std::vector<VectorPoint>& out)
{
    out.resize(size_t(n));
    for (VectorPoint& p : out) {
        p.x = r.F32();
        p.y = r.F32();
    }
}

// Indices stored as int32 words, of which the low 16 bits count; each must name one of
// `limit` vertices.
void Indices(Reader& r, int32_t n, int32_t per, int32_t limit, const char* what, std::vector<uint16_t>& out)
{
    out.resize(size_t(n) * size_t(per));
    for (uint16_t& i : out) {
        i = uint16_t(uint32_t(r.I32()) & 0xFFFF);
        // Once a read has failed the index is a made-up 0, so the test is skipped to keep the
        // first reason.
        if (!r.failed() && int32_t(i) >= limit) {
            r.Fail("%s index %u is past the part's %d vertices", what, unsigned(i), limit);
            return;
        }
    }
}

// Reads all counts first, checks them against the bytes left and against each other, and only then
// allocates and reads the arrays. The group's fills and line colours must already be sized, since
// the part's indices are checked against them.
void ReadPart(Reader& r, int32_t version, const VectorStyleGroup& g, VectorPart& p)
{
    p.firstWord = r.I32();
    p.fillIndex = r.I32();
    p.lineIndex = r.I32();
    // Counts that an older version does not store stay 0, so its fringe arrays come out empty
    // without separate code.
    int32_t c[9] = {};
    for (int i = 0; i < 5; ++i)
        c[i] = r.I32();
    if (version >= 5)
        c[5] = r.I32(), c[6] = r.I32();
    if (version >= 6)
        c[7] = r.I32(), c[8] = r.I32();
    if (r.failed())
        return;
    static const char* const names[9] = {"fill vertex", "pair", "fill triangle", "line vertex", "line triangle",
                                          "fill fringe edge", "fill fringe offset", "line fringe edge",
                                          "line fringe offset"};
    // Words per element: two for a point, pair or edge, three for a triangle. 4 fill vertices and
    // 2 fill triangles take 4 * 2 * 4 + 2 * 3 * 4 = 56 bytes.
    static const uint64_t words[9] = {2, 2, 3, 2, 3, 2, 2, 2, 2};
    uint64_t total = 0;
    for (int i = 0; i < 9; ++i) {
        if (c[i] < 0)
            return void(r.Fail("%s count %d is negative", names[i], c[i]));
        total += uint64_t(c[i]) * words[i] * 4;
    }
    if (!r.Need(total))
        return;
    if (p.fillIndex >= int32_t(g.fills.size()))
        return void(r.Fail("fill index %d is past the group's %zu fills", p.fillIndex, g.fills.size()));
    if (p.lineIndex >= int32_t(g.lineColours.size()))
        return void(r.Fail("line index %d is past the group's %zu line colours", p.lineIndex, g.lineColours.size()));
    // Offsets run parallel to the vertices, so there is either one for each vertex or none at all.
    if (c[6] != 0 && c[6] != c[0])
        return void(r.Fail("%d fill fringe offsets for %d fill vertices", c[6], c[0]));
    if (c[8] != 0 && c[8] != c[3])
        return void(r.Fail("%d line fringe offsets for %d line vertices", c[8], c[3]));
    // The arrays follow in the order of the counts; changing the order of these reads would take
    // one array's words for another's.
    Points(r, c[0], p.fillVertices);
    // The pairs have to be read even though they are not used, because the fill triangles start
    // right after them.
    p.pairs.resize(size_t(c[1]) * 2);
    for (uint16_t& v : p.pairs)
        v = uint16_t(uint32_t(r.I32()) & 0xFFFF);
    Indices(r, c[2], 3, c[0], "fill triangle", p.fillTriangles);
    Points(r, c[3], p.lineVertices);
    Indices(r, c[4], 3, c[3], "line triangle", p.lineTriangles);
    Indices(r, c[5], 2, c[0], "fill fringe", p.fillFringe);
    Points(r, c[6], p.fillOffsets);
    Indices(r, c[7], 2, c[3], "line fringe", p.lineFringe);
    Points(r, c[8], p.lineOffsets);
}

void ReadFill(Reader& r, int32_t version, int32_t entries, VectorFill& f)
{
    f.kind = r.I32();
    switch (f.kind) {
    case kFillSolid:
        f.colour = uint32_t(r.I32());
        break;
    case kFillGradient: {
        f.gradientKind = r.I32();
        if (version >= 8) {
            f.entryIndex = r.I32();
            // With entries 0 there is no upper limit to test against, so an index from -1 up is
            // accepted.
            if (!r.failed() && (f.entryIndex < -1 || (entries > 0 && f.entryIndex >= entries)))
                return void(r.Fail("gradient frame entry %d is not one of the %d entries", f.entryIndex, entries));
        }
        f.matrix = r.Matrix();
        const int32_t n = r.Count("gradient stop", 8);
        f.stops.resize(size_t(n));
        for (VectorGradientStop& s : f.stops) {
            // Ratios outside a byte are taken to its ends.
            const int32_t ratio = r.I32();
            s.ratio = ratio < 0 ? 0 : ratio > 255 ? 255 : ratio;
            s.colour = uint32_t(r.I32());
        }
        // The gradient texture is made only from a completely read fill. From then on the record
        // holds it, and Vector_Read releases it through Vector_FreeTextures if a later read fails.
        if (!r.failed())
            VectorTextures_Gradient(&f);
        break;
    }
    case kFillBitmap:
        f.bitmapFillKind = r.I32();
        f.bitmapId = r.I32();
        f.matrix = r.Matrix();
        break;
    default:
        // Nothing but the kind word is consumed here, so the next fill is read from the word right
        // after it.
        f.kind = 0;
        break;
    }
}

void ReadShape(Reader& r, int32_t version, int32_t entries, const std::vector<VectorItem>& items, VectorItem& item)
{
    for (float& b : item.bounds)
        b = r.F32();
    // The units are the smallest possible sizes: a group has three counts (12 bytes), a fill at
    // least its kind word (4), a part three leading words and five counts (32).
    item.groups.resize(size_t(r.Count("style group", 12)));
    for (VectorStyleGroup& g : item.groups) {
        const int32_t fills = r.Count("fill", 4);
        const int32_t lines = r.Count("line colour", 4);
        const int32_t parts = r.Count("part", 32);
        if (r.failed())
            return;
        g.fills.resize(size_t(fills));
        for (VectorFill& f : g.fills) {
            ReadFill(r, version, entries, f);
            // The search stops at the item being read, so a fill can only refer to an earlier one,
            // and the first match wins: with ids 7, 9, 7 before it, id 7 gives position 0. No
            // match leaves -1. Comparing addresses works because Vector_Read sizes the item table
            // once, before any item is read.
            if (f.kind == kFillBitmap)
                for (size_t i = 0; i < items.size() && &items[i] != &item; ++i)
                    if (items[i].id == f.bitmapId) {
                        f.itemPosition = int32_t(i);
                        break;
                    }
        }
        g.lineColours.resize(size_t(lines));
        for (uint32_t& c : g.lineColours)
            c = uint32_t(r.I32());
        g.parts.resize(size_t(parts));
        for (VectorPart& p : g.parts) {
            ReadPart(r, version, g, p);
            if (r.failed())
                return;
        }
    }
}

void ReadBitmap(Reader& r, int32_t version, int32_t entries, const uint8_t* tables, uint32_t tablesLength,
                VectorItem& item)
{
    const int32_t format = r.I32();
    item.width = r.I32();
    item.height = r.I32();
    // From version 8 a bitmap only names a frame entry and carries no pixel bytes; older versions
    // store the data, alpha and palette blocks in line.
    if (version >= 8) {
        item.entryIndex = r.I32();
        if (!r.failed() && (item.entryIndex < -1 || (entries > 0 && item.entryIndex >= entries)))
            r.Fail("bitmap frame entry %d is not one of the %d entries", item.entryIndex, entries);
        return;
    }
    const int32_t data = r.I32(), alpha = r.I32(), palette = r.I32();
    if (r.failed())
        return;
    if (data < 0 || alpha < 0 || palette < 0)
        return void(r.Fail("bitmap lengths %d, %d, %d are not possible", data, alpha, palette));
    // The three blocks lie end to end and only their sum is padded: 10 + 3 + 0 bytes occupy 16.
    // Adding in 64 bits keeps large lengths from wrapping.
    const uint64_t total = Padded(uint64_t(data) + uint64_t(alpha) + uint64_t(palette));
    if (!r.Need(total))
        return;
    // These pointers lead straight into the caller's bytes, and Need has already covered the whole
    // range. The cursor moves past the blocks only after the texture call.
    const uint8_t* d = r.here();
    VectorBitmapBytes bytes{format,           item.width, item.height, d,       uint32_t(data), d + data,
                            uint32_t(alpha), d + data + alpha,        uint32_t(palette), tables, tablesLength};
    VectorTextures_Bitmap(bytes, &item);
    r.Skip(total);
}

// Runs after the items, because each placement is checked against their number. The mask count and
// size come before the frames, the mask bytes after them.
void ReadTimeline(Reader& r, size_t itemCount, VectorData& v)
{
    VectorTimeline& t = v.timeline;
    t.firstWord = r.I32();
    // A frame takes at least 20 bytes: its subshape count and four bounds.
    const int32_t frames = r.Count("frame", 20);
    for (float& b : t.bounds)
        b = r.F32() * 0.05f;
    const int32_t masks = r.Count("mask", 4);
    v.maskWidth = r.I32();
    v.maskHeight = r.I32();
    if (r.failed())
        return;
    if (masks > 0) {
        if (v.maskWidth <= 0 || v.maskHeight <= 0)
            return void(r.Fail("mask size %d x %d is not possible", v.maskWidth, v.maskHeight));
        // Expanded masks above 2^30 bytes in all are refused.
        if (uint64_t(masks) * uint64_t(v.maskWidth) * uint64_t(v.maskHeight) > (uint64_t(1) << 30))
            return void(r.Fail("%d masks of %d x %d are too large", masks, v.maskWidth, v.maskHeight));
    }
    t.frames.resize(size_t(frames));
    for (VectorFrame& f : t.frames) {
        // A subshape is exactly 25 words: four integers, four multiply, four add, four bounds and
        // nine matrix values. A failed count gives an empty list, and the remaining frames then
        // read as zeros.
        f.subshapes.resize(size_t(r.Count("subshape", 100)));
        for (float& b : f.bounds)
            b = r.F32() * 0.05f;
        for (VectorSubshape& s : f.subshapes) {
            s.drawFlag = r.I32();
            s.itemPosition = r.I32();
            s.depth = r.I32();
            s.clipDepth = r.I32();
            for (int32_t& m : s.multiply)
                m = r.I32();
            for (int32_t& a : s.add)
                a = r.I32();
            // fringeAdd is not stored but derived from add, with its first element held at 0.
            s.fringeAdd[0] = 0;
            s.fringeAdd[1] = s.add[1];
            s.fringeAdd[2] = s.add[2];
            s.fringeAdd[3] = s.add[3];
            for (float& b : s.bounds)
                b = r.F32() * 0.05f;
            s.matrix = r.Matrix();
            if (r.failed())
                return;
            // Checking the position here lets the records be drawn later without an index outside
            // the item table.
            if (s.itemPosition < 0 || size_t(s.itemPosition) >= itemCount)
                return void(r.Fail("a subshape places item %d of %zu", s.itemPosition, itemCount));
        }
    }
    v.maskRuns.resize(size_t(masks));
    for (std::vector<uint8_t>& m : v.maskRuns) {
        const int32_t bytes = r.Count("mask byte", 1);
        if (r.failed())
            return;
        // The runs are copied still packed, so the record does not depend on the caller's bytes;
        // Vector_UnpackMask expands them.
        m.assign(r.here(), r.here() + bytes);
        // Count covered only the bytes themselves. The padding must be present too, even after the
        // last mask: 5 bytes at the very end of the data without 3 more are a failure.
        r.Skip(Padded(uint64_t(bytes)));
    }
}

bool Finite(const float b[4])
{
    // The limit is 2^30, which keeps accepted values well inside the int32 range. NaN and infinity
    // are refused by the first test.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(b[i]) || std::fabs(b[i]) > 1073741824.0f)
            return false;
    return true;
}

}  // namespace

// A point maps to x' = a * x + c * y + tx and y' = b * x + d * y + ty. The last three stored
// floats are ignored, and the third axis is left unchanged.
CMatrix Vector_StoredMatrix(const float nine[9])
{
    CMatrix m{};
    m.m[0] = nine[0];    // m00 = a
    m.m[4] = nine[1];    // m10 = c
    m.m[12] = nine[2];   // m30 = tx
    m.m[1] = nine[3];    // m01 = b
    m.m[5] = nine[4];    // m11 = d
    m.m[13] = nine[5];   // m31 = ty
    m.m[10] = m.m[15] = 1.0f;
    return m;
}

// Goes through the data once, front to back: header, tables, items, timeline. The caller owns the
// result and must call Vector_FreeTextures before deleting it, as the failure path here does.
VectorData* Vector_Read(const uint8_t* bytes, size_t length, int32_t entries, char* why, size_t whySize)
{
    if (why && whySize)
        why[0] = '\0';
    if (bytes == nullptr) {
        std::snprintf(why, whySize, "no vector data");
        return nullptr;
    }
    Reader r(bytes, length, why, whySize);
    auto* v = new VectorData;
    const int32_t word = r.I32();
    uint32_t tablesLength = 0;
    // The top bit of the first word says that a version word follows; the other 31 bits are the
    // table length. 0x80000010 means 16 bytes of tables and a stored version, while plain 16
    // leaves the version at 4.
    if (word < 0) {
        tablesLength = uint32_t(word) & 0x7FFFFFFFu;
        v->version = r.I32();
    } else {
        tablesLength = uint32_t(word);
    }
    const uint8_t* tables = r.here();
    r.Skip(Padded(tablesLength));
    if (tablesLength == 0)
        tables = nullptr;
    // The table gets its final size here and must not grow while items are read, since ReadShape
    // holds references into it. An item is at least its kind and id, 8 bytes.
    v->items.resize(size_t(r.Count("item", 8)));
    for (size_t i = 0; i < v->items.size() && !r.failed(); ++i) {
        VectorItem& item = v->items[i];
        item.kind = r.I32();
        item.id = r.I32();
        if (item.kind == kVectorShape)
            ReadShape(r, v->version, entries, v->items, item);
        else if (item.kind == kVectorBitmap)
            ReadBitmap(r, v->version, entries, tables, tablesLength, item);
    }
    if (!r.failed())
        ReadTimeline(r, v->items.size(), *v);
    if (!r.failed() && !Finite(v->timeline.bounds))
        r.Fail("the timeline's bounds are not finite pixel values");
    // Every failure ends here, partly read items included. The textures go first, because deleting
    // the records would lose the pointers to them.
    if (r.failed()) {
        Vector_FreeTextures(v);
        delete v;
        return nullptr;
    }
    return v;
}

// 0x83 writes four bytes of 1 and 0x05 six bytes of 0. If the runs end before the mask is full,
// the rest is left as it was, so the caller has to clear the mask beforehand when that matters.
void Vector_UnpackMask(const uint8_t* runs, uint32_t length, uint8_t* mask, size_t size)
{
    size_t at = 0;
    for (uint32_t i = 0; i < length && at < size; ++i) {
        const uint8_t b = runs[i];
        size_t n = size_t(b & 0x7F) + 1;
        if (n > size - at)
            n = size - at;
        std::memset(mask + at, b >> 7, n);
        at += n;
    }
}
