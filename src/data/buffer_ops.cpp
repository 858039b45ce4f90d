// Whole-buffer operations: files of the save area, base64, MD5 and SHA-1 digests, surfaces and
// zlib compression.
#include "data/buffer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/digests/base64.h"
#include "core/system/console.h"
#include "core/digests/md5.h"
#include "core/memory/memory.h"
#include "core/digests/sha1.h"
#include "data/buffer_surface_link.h"
#include "data/buffer_vertex_link.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "vm/calls/builtin_table.h"

// Carries out operations that take a whole range of a buffer at once. Save, EncodeBase64 and
// Compress bring their range into the buffer with ClampRange, while the digests go through
// FeedRange, which can also run round the end of a wrap buffer. Load and DecodeBase64 bring bytes
// in through a temporary block and Buffer_CopyMemoryToBuffer, which applies the rules of growing
// and wrapping ends. Surface pixels pass through the function pointers of g_BufferSurfaceLink, so
// the surface calls do nothing until those are set.
BufferSurfaceLink g_BufferSurfaceLink;
BufferVertexLink g_BufferVertexLink;

bool BufferSurface_Exists(int32_t surface)
{
    return g_BufferSurfaceLink.exists && g_BufferSurfaceLink.exists(surface);
}

// Moves the offset into the buffer first and then cuts the count to what is left from there, so a
// count is not shortened by the part of a negative offset that was clamped away. With size 10,
// offset 12 and count 5 become 9 and 1, and offset -3 with count 5 becomes 0 and 5. A negative
// count means everything up to the end. An empty buffer gives 0 and 0, so callers must test the
// count before using data.
void ClampRange(int32_t size, int32_t& offset, int32_t& count)
{
    if (size <= 0) {
        offset = 0;
        count = 0;
        return;
    }
    offset = std::clamp(offset, 0, size - 1);
    if (count < 0 || count > size - offset)
        count = size - offset;
}

namespace {

// Feeds count bytes from offset to a digest: a wrap buffer continues at 0 as often as the count
// asks, other buffers use the clamped range.
template <typename Feed>
void FeedRange(const IBuffer& b, int32_t offset, int32_t count, Feed feed)
{
    // Set before the type is looked at: on a wrap buffer a negative count is one full turn from
    // the offset, on the others ClampRange cuts it at the end.
    if (count < 0)
        count = b.size;
    if (b.type != eBuffer_Wrap) {
        ClampRange(b.size, offset, count);
        if (count > 0)
            feed(b.data + offset, size_t(count));
        return;
    }
    if (b.size <= 0)
        return;
    // The second % brings negative offsets into range: with size 10, -3 becomes 7. An offset of 8
    // with a count of 15 is then fed as pieces of 2, 10 and 3 bytes.
    int64_t at = ((int64_t(offset) % b.size) + b.size) % b.size;
    for (int64_t left = count; left > 0;) {
        const int64_t piece = std::min<int64_t>(b.size - at, left);
        feed(b.data + at, size_t(piece));
        left -= piece;
        at = (at + piece) % b.size;
    }
}

bool IsUrl(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

} // namespace

bool IBuffer::Save(const char* name, int32_t offset, int32_t count)
{
    if (!name)
        return false;
    ClampRange(size, offset, count);
    return LoadSave_WriteFile(name, count > 0 ? data + offset : nullptr, size_t(count));
}

bool IBuffer::Load(const char* name, int32_t srcOffset, int32_t count, int32_t dstOffset)
{
    if (!name || IsUrl(name))
        return false;
    size_t length = 0;
    uint8_t* bytes = nullptr;
    // The readers say ENOMEM when the file is there but its bytes' memory was refused.
    errno = 0;
    if (LoadSave_SaveFileExists(name))
        bytes = LoadSave_ReadSaveFile(name, &length);
    else if (LoadSave_BundleFileExists(name))
        bytes = LoadSave_ReadBundleFile(name, &length);
    // A file that is there but could not be held is no missing file: `refused` tells the
    // caller, which says so (every caller ends the run: its game cannot tell it from no file).
    if (!bytes) {
        // Tells the two failures apart: true when the file's memory was refused, false when
        // neither place has the file.
        refused = errno == ENOMEM;
        return false;
    }
    // A buffer of size 0 grows whatever its type, since otherwise it has no room to take a byte.
    // The length is capped before the cast so that it fits the int32_t parameter.
    Buffer_CopyMemoryToBuffer(this, bytes, int32_t(std::min<size_t>(length, kBufferMaxSize)), srcOffset, count,
                              dstOffset, type == eBuffer_Grow || size == 0, type == eBuffer_Wrap, false);
    MemoryManager::Free(bytes);
    return true;
}

void IBuffer::EncodeBase64(ScriptValue* out, int32_t offset, int32_t count)
{
    if (!out)
        return;
    ClampRange(size, offset, count);
    // A text that cannot be had ends the run: the game would write what it holds as the data.
    char* text = static_cast<char*>(
        MemoryManager::Alloc(Base64_EncodedSize(size_t(count)), __FILE__, __LINE__, false));
    if (!text) {
        Function_EndRefusal();
        return;
    }
    Base64Encode(count > 0 ? data + offset : nullptr, size_t(count), text);
    SetValueString(out, text);
    MemoryManager::Free(text);
}

bool IBuffer::DecodeBase64(const char* text, int32_t dstOffset, int32_t count)
{
    if (!text)
        return false;
    // Four characters of base64 decode to at most three bytes, and the extra 4 covers the rounding
    // down: 10 characters give 7 + 4 = 11 bytes.
    const size_t capacity = std::strlen(text) * 3 / 4 + 4;
    uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    if (!block) {
        Function_ReportRefusal();
        refused = true;
        return false;
    }
    // Only the decoded bytes are copied: no zero padding follows them.
    const size_t decoded = Base64Decode(text, capacity, block, false);
    Buffer_CopyMemoryToBuffer(this, block, int32_t(std::min<size_t>(decoded, kBufferMaxSize)), 0, count, dstOffset,
                              type == eBuffer_Grow || size == 0, type == eBuffer_Wrap, false);
    MemoryManager::Free(block);
    return true;
}

void IBuffer::MD5(ScriptValue* out, int32_t offset, int32_t count)
{
    if (!out || size <= 0)
        return;
    MD5Context ctx;
    MD5Init(&ctx);
    FeedRange(*this, offset, count, [&](const uint8_t* p, size_t n) { MD5Update(&ctx, p, n); });
    MD5Final(&ctx);
    // 16 digest bytes as two hex digits each, and the terminating zero.
    char hex[33];
    MD5_DigestToHex(&ctx, hex);
    SetValueString(out, hex);
}

// An empty buffer feeds nothing, so the result is the digest of an empty message, where MD5 leaves
// the output value as it was.
void IBuffer::SHA1(ScriptValue* out, int32_t offset, int32_t count)
{
    if (!out)
        return;
    SHA1Context ctx;
    SHA1Reset(&ctx);
    FeedRange(*this, offset, count, [&](const uint8_t* p, size_t n) { SHA1Input(&ctx, p, n); });
    SHA1Result(&ctx);
    char hex[41];
    SHA1_DigestToHex(&ctx, hex);
    SetValueString(out, hex);
}

void IBuffer::GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap)
{
    if (!BufferSurface_Exists(surface) || !g_BufferSurfaceLink.grabPixels || offset < 0 || rowGap < 0)
        return;
    const int64_t w = g_BufferSurfaceLink.width(surface), h = g_BufferSurfaceLink.height(surface);
    if (w <= 0 || h <= 0)
        return;
    const int64_t row = 4 * w;
    // The last row needs no gap after it. A surface 2 wide and 3 high with a gap of 4 has rows of
    // 8 bytes and needs 2 * 12 + 8 = 32 bytes from the offset. The sum is taken in 64 bits, and a
    // buffer too small for all the rows is left untouched.
    if (offset + (h - 1) * (row + rowGap) + row > size)
        return;
    uint8_t* pixels = g_BufferSurfaceLink.grabPixels(surface, int32_t(w), int32_t(h));
    if (!pixels)
        return;
    for (int64_t i = 0; i < h; ++i)
        std::memcpy(data + offset + i * (row + rowGap), pixels + i * row, size_t(row));
    MemoryManager::Free(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t rowGap)
{
    if (!BufferSurface_Exists(surface) || !g_BufferSurfaceLink.writePixels || offset < 0)
        return;
    const int64_t w = g_BufferSurfaceLink.width(surface), h = g_BufferSurfaceLink.height(surface);
    // The pixels are read as packed rows straight from the buffer, so all 4 * w * h bytes must lie
    // inside it before the pointer is handed over.
    if (w <= 0 || h <= 0 || offset + 4 * w * h > size)
        return;
    g_BufferSurfaceLink.writePixels(data + offset, surface, int32_t(w), int32_t(h));
}

// Returns a new block that the caller must free, or null for an empty range, refused memory or a
// failed compression; outLength is written only on success.
uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* outLength)
{
    ClampRange(size, offset, count);
    if (count <= 0)
        return nullptr;
    // Holds the capacity going into compress and the real compressed length coming out.
    // compressBound is the worst case, so the output cannot run out of room.
    uLongf length = compressBound(uLong(count));
    uint8_t* out = static_cast<uint8_t*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
    if (!out) {
        Function_ReportRefusal();
        return nullptr;
    }
    if (compress(out, &length, data + offset, uLong(count)) != Z_OK || length > uLongf(kBufferMaxSize)) {
        MemoryManager::Free(out);
        return nullptr;
    }
    if (outLength)
        *outLength = int32_t(length);
    return out;
}

// Inflates the used bytes from the start of the buffer into a block that the caller must free. The
// uncompressed size is not known beforehand, so the block grows as the output fills it. On every
// failure the result is null and outLength is 0.
uint8_t* IBuffer::Decompress(int32_t* outLength)
{
    if (outLength)
        *outLength = 0;
    if (!data || used <= 0)
        return nullptr;
    z_stream stream = {};
    stream.next_in = data;
    stream.avail_in = uInt(used);
    if (inflateInit(&stream) != Z_OK) {
        DebugConsole->Output("inflateInit failed with error:{0}\n");
        return nullptr;
    }
    // The first capacity and also the amount added at each growth: twice the input, but at least
    // 8192. 100 used bytes give 8192, 5000 give 10000.
    const int64_t step = 2 * int64_t(used) > 8191 ? std::min<int64_t>(2 * int64_t(used), kBufferMaxSize) : 8192;
    int64_t capacity = step;
    uint8_t* out = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(capacity), __FILE__, __LINE__, false));
    int result = out ? Z_OK : Z_MEM_ERROR;
    stream.next_out = out;
    stream.avail_out = uInt(capacity);
    while (result == Z_OK) {
        result = inflate(&stream, Z_NO_FLUSH);
        // With output room left, Z_OK is no proof of an end. On a truncated stream the next call
        // can make no progress and returns Z_BUF_ERROR, which ends the loop.
        if (result != Z_OK || stream.avail_out > 0)
            continue;   // done, failed, or the input ran out (the next call tells which)
        // The output is full: one more step, never past the largest buffer.
        if (capacity >= kBufferMaxSize) {
            result = Z_BUF_ERROR;
            break;
        }
        const int64_t grown = std::min(capacity + step, kBufferMaxSize);
        uint8_t* bigger = static_cast<uint8_t*>(
            MemoryManager::Realloc(out, size_t(grown), __FILE__, __LINE__, false));
        // The old block stays in out, to be freed after the loop with the other failures.
        if (!bigger) {
            result = Z_MEM_ERROR;
            break;
        }
        out = bigger;
        // The block may have moved, so the output pointer is set again, just past the bytes
        // already written.
        stream.next_out = out + capacity;
        stream.avail_out = uInt(grown - capacity);
        capacity = grown;
    }
    const int64_t total = int64_t(stream.total_out);
    inflateEnd(&stream);
    if (result == Z_MEM_ERROR) {
        Function_ReportRefusal();
        MemoryManager::Free(out);
        return nullptr;
    }
    // Only Z_STREAM_END means the whole stream was read and its checksum matched; partial output
    // is thrown away.
    if (result != Z_STREAM_END || total > kBufferMaxSize) {
        DebugConsole->Output("inflate failed with error:{0}\n");
        MemoryManager::Free(out);
        return nullptr;
    }
    if (outLength)
        *outLength = int32_t(total);
    return out;
}
