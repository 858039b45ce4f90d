// One fuzzing input as a sequence of buffer operations on two buffer slots: create (any type,
// size and alignment), write, read, peek, poke, seek, resize, copy, fill, raw bytes, digests,
// base64 in and out, compression, and inflating a piece of the input; with bit 6 of the
// operation byte, the five conversions between binary buffers and vertex buffers over formats
// of 0, 20 and 36 bytes a vertex. Shared by the libFuzzer target and the test that replays the
// corpus in the normal build.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "builtin_calls.h"
#include "data/buffer_builtins.h"
#include "core/memory/memory.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "render/vertex/vertex_buffer.h"
#include "render/vertex/vertex_format.h"
#include "vm/debug/vm_error.h"

namespace buffer_fuzz {

// Reads numbers and texts off the input; past its end everything reads as 0.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool more() const { return at < size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint32_t u(int bytes)
    {
        uint32_t n = 0;
        for (int i = 0; i < bytes; ++i)
            n |= uint32_t(u8()) << (8 * i);
        return n;
    }
    // A signed number of about +-8 million: offsets and counts stay within what memory allows.
    int32_t offset() { return int32_t(u(3) << 8) >> 8; }
    std::string text()
    {
        const size_t n = std::min<size_t>(u8() % 32, size - std::min(at, size));
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s.c_str();   // up to the first zero byte
    }
};

// A value to write: a real from 8 input bytes or a string.
struct Value {
    ScriptValue v;
    explicit Value(Input& in)
    {
        if (in.u8() & 1) {
            InitValueString(&v, in.text().c_str());
        } else {
            double d;
            const uint64_t bits = uint64_t(in.u(4)) | uint64_t(in.u(4)) << 32;
            std::memcpy(&d, &bits, sizeof d);
            SetReal(v, d);
        }
    }
    ~Value() { ReleaseValue(v); }
};

// The conversion built-ins and the vertex-format ones, registered once.
inline void RegisterConversions()
{
    int32_t index;
    if (Function_Find("vertex_create_buffer_from_buffer", &index))
        return;
    Function_Buffers_Init();
    Function_BufferVertex_Init();
}

// Formats of 0 bytes (no elements), 20 (position 3D, colour, float) and 36 (position 3D,
// normal, colour, texture coordinate) a vertex.
inline void MakeFormats(int32_t formats[3])
{
    const int elements[3][4][2] = {{}, {{3, 1}, {5, 2}, {1, 5}}, {{3, 1}, {3, 3}, {5, 2}, {2, 4}}};
    for (int f = 0; f < 3; ++f) {
        VertexFormat_Begin();
        for (const auto& e : elements[f])
            if (e[0] != 0)
                VertexFormat_AddToOpen(e[0], e[1]);
        formats[f] = VertexFormat_End();
    }
}

// One conversion on a table copy of the slot's buffer; vb is the vertex buffer made last.
inline void Convert(Input& in, const IBuffer& b, const int32_t formats[3], double& vb)
{
    using builtin_calls::Call;
    using builtin_calls::Number;
    const int32_t source = Buffer_Create(b.size, eBuffer_Grow, 1);
    if (IBuffer* copy = Buffer_Get(source)) {
        if (b.size > 0 && b.data)
            std::memcpy(copy->data, b.data, size_t(b.size));
        copy->used = std::min(b.used, b.size);
    }
    const double format = formats[in.u8() % 3];
    const double type = in.u8() % 4, alignment = int32_t(in.u(2) % 1100);
    const double start = in.offset() % 4096, count = in.offset() % 100000;
    double made = -1;
    switch (in.u8() % 5) {
    case 0: made = Call("vertex_create_buffer_from_buffer", {Number(source), Number(format)}); break;
    case 1:
        made = Call("vertex_create_buffer_from_buffer_ext",
                    {Number(source), Number(format), Number(in.offset()), Number(count)});
        break;
    case 2: Call("buffer_create_from_vertex_buffer", {Number(vb), Number(type), Number(alignment)}); break;
    case 3:
        Call("buffer_create_from_vertex_buffer_ext",
             {Number(vb), Number(type), Number(alignment), Number(start), Number(count)});
        break;
    default:
        Call("buffer_copy_from_vertex_buffer",
             {Number(vb), Number(start), Number(count), Number(source), Number(in.offset() % 65536)});
        break;
    }
    if (made >= 0)
        vb = made;
}

inline void RunOne(const uint8_t* data, size_t size)
{
    // A value of the wrong kind for a data type is a script error; here it only gives the
    // getter's neutral value.
    const ScriptErrorReporter previous = g_ScriptErrorReporter;
    g_ScriptErrorReporter = [](const char*, bool) {};
    Input in{data, size};
    std::unique_ptr<IBuffer> slots[2];
    auto fresh = [](int32_t n, int32_t type, int32_t alignment) -> IBuffer* {
        if (type == eBuffer_Fast)
            return new Buffer_Fast(n, type, alignment);
        return new Buffer_Standard(n, type, alignment);
    };
    slots[0].reset(fresh(16, eBuffer_Wrap, 4));
    slots[1].reset(fresh(16, eBuffer_Grow, 1));
    ScriptValue out;
    SetUndefined(out);
    RegisterConversions();
    const ScriptErrorLink savedLink = g_ScriptErrorLink;
    g_ScriptErrorLink.dialogsOn = nullptr;
    g_ScriptErrorLink.requestRoom = nullptr;
    int32_t formats[3];
    MakeFormats(formats);
    double vb = -1;
    while (in.more()) {
        const uint8_t op = in.u8();
        IBuffer& b = *slots[op >> 7];
        IBuffer& other = *slots[(op >> 7) ^ 1];
        if (op & 0x40) {
            Convert(in, b, formats, vb);
            continue;
        }
        switch (op & 0x0F) {
        case 0: {
            const int32_t type = in.u8() % 5, n = int32_t(in.u(2)) - 16, alignment = int32_t(in.u(2) % 1100);
            IBuffer* made = fresh(std::max(n, 0), type, alignment);
            slots[op >> 7].reset(made);
            break;
        }
        case 1: {
            const int32_t type = in.u8() % 15;
            Value value(in);
            b.Write(type, value.v);
            break;
        }
        case 2: b.Read(in.u8() % 15, out); break;
        case 3: b.Peek(in.offset(), in.u8() % 15, out); break;
        case 4: {
            const int32_t offset = in.offset(), type = in.u8() % 15;
            Value value(in);
            b.Poke(offset, type, value.v);
            break;
        }
        case 5: {
            const int32_t base = in.u8() % 4;
            b.Seek(base, in.offset());
            break;
        }
        case 6: b.Resize(int32_t(in.u(2)) - 256); break;
        case 7: {
            const int32_t from = in.offset(), count = int32_t(in.u(2)) - 1, to = in.offset() % 65536;
            b.Copy(from, count, in.u8() & 1 ? &other : &b, to);
            break;
        }
        case 8: {
            const int32_t offset = in.offset(), count = int32_t(in.u(2)) - 1, type = in.u8() % 15;
            const int32_t stride = int8_t(in.u8());
            const bool zero = in.u8() & 1;
            Value value(in);
            b.Fill(offset, count, type, value.v, stride, zero);
            break;
        }
        case 9: {
            const int32_t offset = in.offset() % 65536;
            b.DecodeBase64(in.text().c_str(), offset, int32_t(in.u8()) - 1);
            break;
        }
        case 10: {
            // The rest of the input inflated through a buffer of its own.
            const size_t n = size - in.at;
            uint8_t* copy = static_cast<uint8_t*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
            std::memcpy(copy, data + in.at, n);
            in.at = size;
            Buffer_Standard packed(copy, int32_t(n), eBuffer_Fixed, 1, true);
            int32_t length = 0;
            MemoryManager::Free(packed.Decompress(&length));
            break;
        }
        case 11: {
            uint8_t bytes[64];
            const int32_t n = in.u8() % 64;
            if (in.u8() & 1) {
                for (int32_t i = 0; i < n; ++i)
                    bytes[i] = in.u8();
                b.WriteBytes(bytes, 1, n);
            } else {
                b.ReadBytes(bytes, 1, n);
            }
            break;
        }
        case 12: {
            const int32_t offset = in.offset(), count = int32_t(in.u(2)) - 1;
            switch (in.u8() % 3) {
            case 0: b.MD5(&out, offset, count); break;
            case 1: b.SHA1(&out, offset, count); break;
            default: b.EncodeBase64(&out, offset, count); break;
            }
            break;
        }
        case 13: {
            int32_t length = 0;
            uint8_t* packed = b.Compress(in.offset(), int32_t(in.u(2)) - 1, &length);
            if (packed)
                slots[(op >> 7) ^ 1].reset(new Buffer_Standard(packed, length, eBuffer_Fixed, 1, true));
            break;
        }
        case 14: {
            char* text = b.ReadString();
            MemoryManager::Free(text);
            b.WriteString(in.u8() & 1 ? nullptr : "text");
            break;
        }
        default: {
            int32_t length = 0;
            MemoryManager::Free(b.Decompress(&length));
            break;
        }
        }
    }
    ReleaseValue(out);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    Buffer_FreeAll();
    g_ScriptErrorLink = savedLink;
    g_ErrorsSuppressed = false;
    g_ScriptErrorReporter = previous;
}

} // namespace buffer_fuzz
