// The remote debugger's wire forms: a reader over one request that checks every read against
// the request's bytes (a read past the end marks the request bad instead of reading on), and
// the reply writer that appends little-endian numbers and strings to the client's reply buffer.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

struct DebugRequest {
    const uint8_t* bytes;
    int32_t length;
    int32_t at = 0;
    bool bad = false;   // a read went past the end: the request is refused

    DebugRequest(const uint8_t* b, int32_t n) : bytes(b), length(n) {}
    bool Has(int64_t n) const { return !bad && n >= 0 && int64_t(at) + n <= length; }
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    double F64();
    // A u32 length and that many bytes (`Debug_ReadString`).
    std::string String();
    // Skips n bytes; a pointer to them, or null when they are not all there.
    const uint8_t* Bytes(int64_t n);
    // A count of records of at least minSize bytes each: refused when they cannot all be there.
    int32_t Count(int32_t minSize);
};

// Appends to a reply buffer at its position, growing it.
void DebugReply_U8(IBuffer* b, uint8_t v);
void DebugReply_U16(IBuffer* b, uint16_t v);
void DebugReply_U32(IBuffer* b, uint32_t v);
void DebugReply_U64(IBuffer* b, uint64_t v);
void DebugReply_F32(IBuffer* b, float v);
void DebugReply_F64(IBuffer* b, double v);
void DebugReply_Bytes(IBuffer* b, const void* bytes, int32_t n);
// u32 (length + 1), the text and its NUL; "<null>" for none (`Debug_WriteString`).
void DebugReply_String(IBuffer* b, const char* text);
// Patches a u32 at an offset already written.
void DebugReply_PatchU32(IBuffer* b, int32_t offset, uint32_t v);
