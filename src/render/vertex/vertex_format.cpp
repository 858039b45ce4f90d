// The registry of custom vertex formats, the building protocol and byte-order reversal.
#include "render/vertex/vertex_format.h"

#include "render/backend/vertex_batch.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace {

// Keeps finished vertex formats in buckets chosen by id, builds new ones one at a time, and
// reverses the bytes of vertex data laid out by a format. Begin creates the open format, AddToOpen
// appends elements to it, and End gives it an id and hands it to Add, after which Find can return
// it. The open format and its next bit are shared static state, so these calls must come in that
// order. Taking a format out flushes the batch first, then unregisters it and drops it from its
// bucket and the lookup cache.
constexpr int kBuckets = 128;
std::vector<VertexFormat*> s_buckets[kBuckets];
int s_count;
VertexFormat* s_cache;
bool s_cacheValid;
int32_t s_idCounter;
VertexFormat* s_open;
uint32_t s_nextBit;

// Masking the unsigned id keeps its low seven bits, so 0x1000085 lands in bucket 5 and a negative
// id still gives a valid index.
std::vector<VertexFormat*>& BucketOf(int32_t id) { return s_buckets[uint32_t(id) & (kBuckets - 1)]; }

void Unlink(VertexFormat* format)
{
    // The cache must go too, because Find reads s_cache->id and the caller may free the record
    // next.
    if (s_cache == format) s_cacheValid = false, s_cache = nullptr;
    std::vector<VertexFormat*>& b = BucketOf(format->id);
    for (std::size_t i = 0; i < b.size(); i++)
        if (b[i] == format) {
            b.erase(b.begin() + long(i));
            s_count--;
            return;
        }
}

void Destroy(VertexFormat* format)
{
    if (!format || !format->owned) return;
    delete[] format->elements;
    delete format;
}

}  // namespace

int VertexFormat_TypeSize(int type)
{
    static const int kSizes[7] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

int VertexFormat_TypeComponents(int type)
{
    static const int kComponents[7] = {0, 1, 2, 3, 4, 1, 1};
    return type >= 1 && type <= 6 ? kComponents[type] : 0;
}

void VertexFormat_AddElement(VertexFormat* f, int type, int usage, uint32_t bit)
{
    // Offsets follow from the sizes already present: adding a colour after a float3 gives offset
    // 12 and stride 16.
    int offset = 0;
    for (int i = 0; i < f->numElements; i++) offset += VertexFormat_TypeSize(f->elements[i].type);
    auto* grown = new VertexFormatElement[size_t(f->numElements) + 1];
    for (int i = 0; i < f->numElements; i++) grown[i] = f->elements[i];
    grown[f->numElements] = VertexFormatElement{offset, type, usage, bit};
    delete[] f->elements;
    f->elements = grown;
    f->numElements++;
    f->elementMask |= bit;
    f->stride = offset + VertexFormat_TypeSize(type);
    f->usageMask |= 1u << (usage & 31);
}

void VertexFormat_Add(VertexFormat* format)
{
    Graphics_RegisterVertexFormat(format);
    BucketOf(format->id).push_back(format);
    s_count++;
}

void VertexFormat_Remove(VertexFormat* format)
{
    for (VertexFormat* f : BucketOf(format->id)) {
        if (f != format) continue;
        Graphics_Flush();
        Graphics_UnregisterVertexFormat(format);
        Unlink(format);
        return;
    }
}

VertexFormat* VertexFormat_Find(int32_t id)
{
    // A remembered miss never answers here, since s_cache must be non-null, so a format added
    // after a failed lookup is still found.
    if (s_cacheValid && s_cache && s_cache->id == id) return s_cache;
    VertexFormat* found = nullptr;
    for (VertexFormat* f : BucketOf(id))
        if (f->id == id) {
            found = f;
            break;
        }
    s_cache = found;
    s_cacheValid = true;
    return found;
}

bool VertexFormat_Exists(int32_t id) { return VertexFormat_Find(id) != nullptr; }

void VertexFormat_Delete(uint32_t id)
{
    Graphics_Flush();
    for (VertexFormat* f : BucketOf(int32_t(id))) {
        if (f->id != int32_t(id)) continue;
        Graphics_UnregisterVertexFormat(f);
        // Unlink reads the id to pick the bucket, so it has to run before Destroy; the loop cannot
        // go on after the erase.
        Unlink(f);
        Destroy(f);
        return;
    }
}

void VertexFormat_FreeAll()
{
    Graphics_Flush();
    for (auto& bucket : s_buckets)
        for (VertexFormat* f : bucket) Graphics_UnregisterVertexFormat(f);
    for (int b = kBuckets - 1; b >= 0; b--) {
        std::vector<VertexFormat*> list = std::move(s_buckets[b]);
        s_buckets[b].clear();
        for (VertexFormat* f : list) Destroy(f);
    }
    s_count = 0;
    s_cache = nullptr;
    s_cacheValid = false;
    // The open format sits in no bucket, so the loops above do not reach it.
    if (s_open) {
        s_open->owned = true;
        Destroy(s_open);
    }
    s_open = nullptr;
    s_nextBit = 0;
}

bool VertexFormat_Begin()
{
    if (s_open) return false;
    s_open = new VertexFormat{};
    s_open->owned = true;
    s_nextBit = 1;
    return true;
}

int VertexFormat_AddToOpen(int type, int usage)
{
    if (!s_open) return 1;
    // After 32 elements the shift has pushed the bit out of the 32-bit value, and zero means full.
    if (s_nextBit == 0) return 2;
    VertexFormat_AddElement(s_open, type, usage, s_nextBit);
    s_nextBit <<= 1;
    return 0;
}

int32_t VertexFormat_End()
{
    if (!s_open) return -1;
    VertexFormat* f = s_open;
    // The id must be set before Add, which picks the bucket from it; counter 5 gives 0x1000005.
    f->id = s_idCounter++ | kVertexFormatIdBit;
    s_open = nullptr;
    s_nextBit = 0;
    VertexFormat_Add(f);
    return f->id;
}

bool VertexFormat_IsOpen() { return s_open != nullptr; }

void VertexFormat_EndianSwap(const VertexFormat* f, uint8_t* data, int64_t count, int64_t start, int64_t size,
                             bool wrap)
{
    if (!data || !f || f->stride <= 0 || count <= 0) return;
    if (size < 0 && wrap) return;
    const int64_t stride = f->stride;
    if (size >= 0) {
        if (wrap) {
            if (stride * count > size) count = size / stride;
        } else if (start + stride * count > size) {
            // With size 100, start 10 and stride 24, 90 / 24 leaves 3 whole vertices; a start past
            // size leaves none.
            count = (size - start) / stride;
        }
    }
    auto swapAt = [](uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3) {
        std::swap(*p0, *p3);
        std::swap(*p1, *p2);
    };
    // Needed only when the walk crosses the end. Each byte is wrapped on its own, since a
    // component may straddle it: with size 100, position 98 swaps bytes 98, 99, 0 and 1.
    if (wrap && size > 0 && start + stride * count > size) {
        start %= size;
        for (int64_t v = 0; v < count; v++) {
            for (int e = 0; e < f->numElements; e++) {
                const VertexFormatElement& el = f->elements[e];
                for (int c = 0; c < VertexFormat_TypeComponents(el.type); c++) {
                    const int64_t p = start + el.offset + 4 * c;
                    swapAt(data + p % size, data + (p + 1) % size, data + (p + 2) % size, data + (p + 3) % size);
                }
            }
            start = (start + stride) % size;
        }
        return;
    }
    uint8_t* at = data + start;
    for (int64_t v = 0; v < count; v++, at += stride)
        for (int e = 0; e < f->numElements; e++) {
            const VertexFormatElement& el = f->elements[e];
            for (int c = 0; c < VertexFormat_TypeComponents(el.type); c++) {
                uint8_t* p = at + el.offset + 4 * c;
                swapAt(p, p + 1, p + 2, p + 3);
            }
        }
}
