// Checked reads of debugger requests and the reply writer.
#include "net/debug_wire.h"

#include <cstring>

#include "data/buffer.h"

// Decodes a request front to back and appends the reply's fields. The first failed read sets bad,
// after which every further read yields zero or empty, so callers can read several fields and test
// bad once. The fixed-size and string writers all go through DebugReply_Bytes, which advances the
// buffer's position.
uint32_t DebugRequest::U32()
{
    if (!Has(4)) {
        bad = true;
        return 0;
    }
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    at += 4;
    return v;
}

uint64_t DebugRequest::U64()
{
    if (!Has(8)) {
        bad = true;
        return 0;
    }
    uint64_t v;
    std::memcpy(&v, bytes + at, 8);
    at += 8;
    return v;
}

double DebugRequest::F64()
{
    const uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

const uint8_t* DebugRequest::Bytes(int64_t n)
{
    if (!Has(n)) {
        bad = true;
        return nullptr;
    }
    const uint8_t* p = bytes + at;
    // The narrowing cannot lose bits, as Has has just shown that at + n is within the 32-bit
    // length.
    at += int32_t(n);
    return p;
}

std::string DebugRequest::String()
{
    const uint32_t n = U32();
    const uint8_t* p = Bytes(n);
    if (!p)
        return std::string();
    // The text ends at its first NUL, as a zeroed copy of the bytes would.
    const void* nul = std::memchr(p, 0, n);
    return std::string(reinterpret_cast<const char*>(p), nul ? size_t(static_cast<const uint8_t*>(nul) - p) : n);
}

int32_t DebugRequest::Count(int32_t minSize)
{
    const uint32_t n = U32();
    // The 64-bit product keeps a huge count from wrapping: with 30 bytes left and records of 12, a
    // count of 2 passes and 3 is refused.
    if (bad || int64_t(n) * minSize > int64_t(length - at)) {
        bad = true;
        return 0;
    }
    return int32_t(n);
}

void DebugReply_Bytes(IBuffer* b, const void* bytes, int32_t n)
{
    // When the buffer cannot grow, the whole append is dropped and the position stays put.
    const int64_t end = int64_t(b->position) + n;
    if (end > b->size && !b->GrowTo(end))
        return;
    std::memcpy(b->data + b->position, bytes, size_t(n));
    b->position = int32_t(end);
    b->MarkUsed(end);
}

void DebugReply_U8(IBuffer* b, uint8_t v) { DebugReply_Bytes(b, &v, 1); }
void DebugReply_U16(IBuffer* b, uint16_t v) { DebugReply_Bytes(b, &v, 2); }
void DebugReply_U32(IBuffer* b, uint32_t v) { DebugReply_Bytes(b, &v, 4); }
void DebugReply_U64(IBuffer* b, uint64_t v) { DebugReply_Bytes(b, &v, 8); }
void DebugReply_F32(IBuffer* b, float v) { DebugReply_Bytes(b, &v, 4); }
void DebugReply_F64(IBuffer* b, double v) { DebugReply_Bytes(b, &v, 8); }

void DebugReply_String(IBuffer* b, const char* text)
{
    if (!text)
        text = "<null>";
    const size_t n = std::strlen(text);
    DebugReply_U32(b, uint32_t(n + 1));
    DebugReply_Bytes(b, text, int32_t(n + 1));
}

void DebugReply_PatchU32(IBuffer* b, int32_t offset, uint32_t v)
{
    // Writes in place without moving the position; an offset outside the buffer is ignored.
    if (offset >= 0 && int64_t(offset) + 4 <= b->size)
        std::memcpy(b->data + offset, &v, 4);
}
