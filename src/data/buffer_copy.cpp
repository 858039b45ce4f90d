// Copies into buffers and between blocks with the range rules of growing and wrapping ends,
// buffer-to-buffer copies, and fills of a range with a repeated value.
#include "data/buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory.h"
#include "data/buffer_values.h"
#include "vm/calls/builtin_table.h"

namespace {

// An offset brought into 0 .. length - 1, negatives counted back from the end.
int64_t WrapOffset(int64_t offset, int64_t length)
{
    return ((offset % length) + length) % length;
}

// The shared copy: the source range rules, then the destination's (dest of dstLength bytes,
// already grown by the caller when it grows). used, when given, is raised over every piece.
int32_t CopyRange(uint8_t* dest, int64_t dstLength, const uint8_t* src, int64_t srcLength, int64_t srcOffset,
                  int64_t count, int64_t dstOffset, bool dstWraps, bool srcWraps, IBuffer* used)
{
    if (dstWraps) {
        dstOffset = WrapOffset(dstOffset, dstLength);
        if (dstOffset + count <= dstLength)
            dstWraps = false;
    } else {
        if (dstOffset >= dstLength)
            return -1;
        count = std::min(count, dstLength - dstOffset);
    }
    if (!dstWraps && !srcWraps) {
        if (count > 0)
            std::memmove(dest + dstOffset, src + srcOffset, size_t(count));
        if (used)
            used->MarkUsed(dstOffset + count);
        return int32_t(dstOffset + count);
    }
    while (count > 0) {
        const int64_t piece = std::min({dstLength - dstOffset, count, srcLength - srcOffset});
        std::memmove(dest + dstOffset, src + srcOffset, size_t(piece));
        if (used)
            used->MarkUsed(dstOffset + piece);
        dstOffset = (dstOffset + piece) % dstLength;
        srcOffset = (srcOffset + piece) % srcLength;
        count -= piece;
    }
    return int32_t(dstOffset);
}

// The source side of a copy: offset and count brought into the source; false drops the wrap.
void SourceRange(int64_t srcLength, int64_t& srcOffset, int64_t& count, bool& srcWraps)
{
    if (count < 0)
        count = srcLength;
    if (srcWraps) {
        srcOffset = WrapOffset(srcOffset, srcLength);
        if (srcOffset + count <= srcLength)
            srcWraps = false;
    } else {
        srcOffset = std::clamp<int64_t>(srcOffset, 0, srcLength - 1);
        count = std::min(count, srcLength - srcOffset);
    }
}

} // namespace

int32_t Buffer_CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int32_t srcLength, int32_t srcOffset_,
                                  int32_t count_, int32_t dstOffset_, bool grow, bool dstWraps, bool srcWraps)
{
    if (!dest || !src || srcLength < 1 || (!grow && dest->size < 1))
        return -1;
    int64_t srcOffset = srcOffset_, count = count_;
    SourceRange(srcLength, srcOffset, count, srcWraps);
    const int64_t dstOffset = std::max(dstOffset_, 0);
    if (grow) {
        if (dstOffset + count > dest->size && !dest->GrowTo(dstOffset + count))
            return -1;
        if (dstOffset >= dest->size)
            return -1;   // nothing to copy into an empty buffer
        dstWraps = false;
    }
    return CopyRange(dest->data, dest->size, src, srcLength, srcOffset, count, dstOffset, dstWraps, srcWraps, dest);
}

int32_t Buffer_CopyMemoryToMemory(uint8_t* dest, int32_t dstLength, const uint8_t* src, int32_t srcLength,
                                  int32_t srcOffset_, int32_t count_, int32_t dstOffset_, bool dstWraps,
                                  bool srcWraps)
{
    if (!dest || !src || dstLength < 1 || srcLength < 1)
        return -1;
    int64_t srcOffset = srcOffset_, count = count_;
    SourceRange(srcLength, srcOffset, count, srcWraps);
    return CopyRange(dest, dstLength, src, srcLength, srcOffset, count, std::max(dstOffset_, 0), dstWraps,
                     srcWraps, nullptr);
}

void IBuffer::Copy(int32_t srcOffset, int32_t count, IBuffer* dest, int32_t dstOffset)
{
    if (!dest || !data)
        return;
    if (dest == this) {
        // A growing copy into itself would move the bytes it reads from: read from a copy.
        uint8_t* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size) + 1, __FILE__, __LINE__, false));
        if (!copy) {
            Function_ReportRefusal();
            return;
        }
        std::memcpy(copy, data, size_t(size));
        IBuffer source(copy, size, type, 1, true);
        source.Copy(srcOffset, count, dest, dstOffset);
        return;
    }
    Buffer_CopyMemoryToBuffer(dest, data, size, srcOffset, count, dstOffset,
                              dest->type == eBuffer_Grow || dest->size == 0, dest->type == eBuffer_Wrap,
                              type == eBuffer_Wrap);
}

namespace {

// Writes (or, with src null, zeroes) len bytes of a fill at stream offset at: the buffer's offset
// at % size on a wrap buffer.
void FillPut(IBuffer* b, int64_t at, int64_t len, const uint8_t* src)
{
    while (len > 0) {
        const int64_t start = at % b->size;
        const int64_t piece = std::min<int64_t>(b->size - start, len);
        if (src) {
            std::memcpy(b->data + start, src, size_t(piece));
            src += piece;
        } else {
            std::memset(b->data + start, 0, size_t(piece));
        }
        b->MarkUsed(start + piece);
        at += piece;
        len -= piece;
    }
}

} // namespace

void IBuffer::Fill(int32_t offset_, int32_t count_, int32_t dataType, const ScriptValue& value, int32_t stride,
                   bool zeroGaps)
{
    if (size <= 0 || dataType < eBuffer_U8 || dataType > eBuffer_Text || dataType == eBuffer_F16)
        return;
    BufferEncoded encoded;
    if (!encoded.Encode(dataType, value, true))
        return;
    int64_t offset = offset_, count = count_ < 0 ? size : count_;
    if (type == eBuffer_Wrap) {
        offset = ((offset % size) + size) % size;
    } else {
        if (offset < 0 || offset >= size)
            return;
        count = std::min<int64_t>(count, size - offset);
    }
    const int64_t n = stride >= 1 ? std::min<int64_t>(encoded.length, stride) : encoded.length;
    const int64_t a = alignment;
    auto gap = [&](int64_t from, int64_t to) {
        if (to > from && zeroGaps)
            FillPut(this, from, to - from, nullptr);
        else if (to > from)
            for (int64_t at = from; at < to;) {   // untouched bytes are still counted as used
                const int64_t start = at % size, piece = std::min<int64_t>(size - start, to - at);
                MarkUsed(start + piece);
                at += piece;
            }
    };
    const int64_t end = offset + count;
    int64_t at = offset;
    int64_t element = stride >= 1 ? offset : (offset + a - 1) & ~(a - 1);
    while (at < end) {
        gap(at, std::min(element, end));
        if (element >= end || end - element < n) {
            gap(std::max(at, element), end);
            break;
        }
        FillPut(this, element, n, encoded.data);
        at = element + n;
        int64_t next = stride >= 1 ? element + stride : (at + a - 1) & ~(a - 1);
        if (next <= element)
            next = element + (stride >= 1 ? stride : a);
        element = next;
    }
}
