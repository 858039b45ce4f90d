// Binary buffers: a block of bytes with a position into which script values are written and
// from which they are read back as typed little-endian data, and the whole-buffer operations
// (files, base64, digests, copy, fill, surfaces, zlib). The buffer type decides what happens at
// the end of the memory: fixed refuses, grow enlarges, wrap continues at the start.
#pragma once

#include <cstdint>

#include "script/value.h"
#include "vm/values/value_save.h"

// Buffer types (the `type` field).
enum BufferType : int32_t {
    eBuffer_Fixed = 0,
    eBuffer_Grow = 1,
    eBuffer_Wrap = 2,
    eBuffer_Fast = 3,
    eBuffer_VBuffer = 4,
    eBuffer_Network = 5,   // a script constant only: no buffer has this type
};

// Data types in which values are written and read.
enum BufferDataType : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,
    eBuffer_U64 = 12,
    eBuffer_Text = 13,
};

// Seek bases.
enum BufferSeek : int32_t { eBuffer_SeekStart = 0, eBuffer_SeekRelative = 1, eBuffer_SeekEnd = 2 };

// Results of the typed operations.
constexpr int32_t kBufferBadType = -1;     // unsupported or unknown data type, missing text
constexpr int32_t kBufferNoRoom = -2;      // at or beyond the end of a buffer that cannot grow
constexpr int32_t kBufferFastType = -4;    // a fast buffer takes only buffer_u8
constexpr double kBufferOutside = -3.0;    // Read's out value for a read outside the buffer

// The largest size a buffer can have.
constexpr int64_t kBufferMaxSize = INT32_MAX;

// Bytes of a data type as buffer_sizeof reports them: 0 for texts and unknown codes.
int32_t Buffer_SizeOf(int32_t dataType);
// The alignment actually used for a requested one: modulo 512, rounded up to a power of two.
int32_t Buffer_AlignmentFor(int32_t requested);

// The range of a whole-buffer operation: offset into 0 .. size - 1, count (negative: all) cut to
// what is left; an empty buffer gives an empty range.
void ClampRange(int32_t size, int32_t& offset, int32_t& count);

// A number no buffer made before has.
uint64_t Buffer_NextSerial();

// The size a grow buffer of size bytes grows to for a typed item that ends at end, past its
// size: the size doubled until the item fits, at most kBufferMaxSize.
int64_t Buffer_GrownSize(int64_t size, int64_t end);

class IBuffer : public IValueBuffer {
public:
    // An empty grow buffer for loading into: no memory, size 0, alignment 1.
    IBuffer();
    // size zeroed bytes (memory is null when they cannot be had; see Valid).
    IBuffer(int32_t size, int32_t type, int32_t alignment);
    // Wraps the caller's memory as it is; with owns the buffer frees it.
    IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
    ~IBuffer() override;
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // False when the constructor could not get the memory it was asked for.
    bool Valid() const { return !allocFailed; }
    // Where the next typed item goes: the position moved on to the stream's next aligned offset
    // (the bytes between are skipped, keeping what they hold).
    int64_t NextTypedOffset() const
    {
        const int64_t a = alignment;
        return ((int64_t(position) + phase + a - 1) & ~(a - 1)) - phase;
    }

    // Typed access. Write -> 0, kBufferBadType or kBufferNoRoom; Read -> 0, or -1 with the out
    // value real -3 outside the buffer (real 0 for an unsupported type). Both align the position
    // first and advance it. Peek and Poke work at an offset and never move the position; a peek
    // outside the buffer leaves its out value untouched.
    virtual int32_t Write(int32_t dataType, const ScriptValue& value);
    virtual int32_t Read(int32_t dataType, ScriptValue& out);
    virtual int32_t Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t offset, int32_t dataType, ScriptValue& out);
    virtual void Poke(int32_t offset, int32_t dataType, const ScriptValue& value);

    // Whole-buffer operations (a negative count means the whole size).
    virtual bool Save(const char* name, int32_t offset, int32_t count);
    // False for a file in neither place or a web address; false with `refused` set, unsaid, when
    // the file is there but its bytes could not be held. The buffer's own growth to take them,
    // refused, is said and sets `refused` too.
    virtual bool Load(const char* name, int32_t srcOffset, int32_t count, int32_t dstOffset);
    virtual void EncodeBase64(ScriptValue* out, int32_t offset, int32_t count);
    virtual bool DecodeBase64(const char* text, int32_t dstOffset, int32_t count);
    virtual void MD5(ScriptValue* out, int32_t offset, int32_t count);
    virtual void SHA1(ScriptValue* out, int32_t offset, int32_t count);
    // -> the size afterwards; a negative size, or one that cannot be allocated, changes nothing.
    virtual int32_t Resize(int32_t newSize);
    virtual void Copy(int32_t srcOffset, int32_t count, IBuffer* dest, int32_t dstOffset);
    virtual void Fill(int32_t offset, int32_t count, int32_t dataType, const ScriptValue& value,
                      int32_t stride, bool zeroGaps);
    virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap);
    virtual void SetSurface(int32_t surface, int32_t offset, int32_t rowGap);
    // New memory-manager blocks the caller owns, or null.
    virtual uint8_t* Compress(int32_t offset, int32_t count, int32_t* outLength);
    virtual uint8_t* Decompress(int32_t* outLength);

    // A text as buffer_string (null: the one-character text "\x04"), laid out from the text's
    // own bytes; -> Write's result.
    int32_t WriteString(const char* text);
    // A buffer_string as a new memory-manager copy, or null.
    char* ReadString();
    // Raw bytes at the position, no alignment; -> bytes written or read.
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);

    // The save format's typed access (IValueBuffer).
    void Write(int type, const ScriptValue* value) override;
    void Read(int type, ScriptValue* out) override;
    void WriteTextItem(const char* text) override { WriteString(text); }
    void WriteRaw(const void* bytes, int32_t count) override { WriteBytes(bytes, 1, count); }
    int64_t BytesLeft() const override { return position < size ? int64_t(size) - position : 0; }

    // Grows to at least newSize, keeping spare room behind it so that repeated small growths
    // stay cheap; false when the size cannot be had. Bytes past the old size read as zero.
    bool GrowTo(int64_t newSize);
    // Raises `used` to cover an end offset (never past size).
    void MarkUsed(int64_t end);

    uint8_t* memory = nullptr;
    int64_t capacity = 0;     // bytes usable from data to the end of the block (size and spare room)
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t type = eBuffer_Grow;
    int32_t position = 0;
    int32_t used = 0;
    int32_t phase = 0;
    int32_t in_use = 0;
    ScriptValue scratch;
    bool owns_memory = true;
    // Unique per buffer made: a holder of an index can tell a new buffer there from its own.
    const uint64_t serial = Buffer_NextSerial();
    // Set when memory was refused to this buffer's growth, or to a load or decode into it (the
    // refusal said with Function_ReportRefusal); stays set until its reader clears it. A save
    // built in the buffer is abandoned when it is set.
    bool refused = false;

protected:
    bool allocFailed = false;

    // Moves the position to the next aligned offset of the stream; false when no typed access
    // is possible (a wrap buffer of size 0).
    bool AlignForTyped();
    // The two halves of a typed write around the item's encoding: the position aligned (0, or
    // kBufferNoRoom when no item can be written there), then the n bytes placed at it, the
    // buffer growing or wrapping as its type does (0 or kBufferNoRoom).
    int32_t BeginTypedWrite();
    int32_t PlaceTyped(const uint8_t* bytes, int64_t n);
    // Brings a wrap buffer's position into 0 .. size - 1, carrying the phase.
    void NormaliseWrap();
    // Replaces the block by one of newSize bytes (plus room up to reserve), keeping the contents.
    bool Reallocate(int64_t newSize, int64_t reserve);
};

// Runs work on the buffer and answers whether memory was refused to it meanwhile; a refusal
// from before stays recorded in `refused`.
template <typename Work>
bool Buffer_RefusedDuring(IBuffer* buffer, Work work)
{
    const bool before = buffer->refused;
    buffer->refused = false;
    work();
    const bool refused = buffer->refused;
    buffer->refused = refused || before;
    return refused;
}

// Types fixed, grow, wrap and vertex.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Type fast: byte-only access, no alignment and no `used` bookkeeping.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    using IBuffer::Read;
    using IBuffer::Write;
    int32_t Write(int32_t dataType, const ScriptValue& value) override;
    int32_t Read(int32_t dataType, ScriptValue& out) override;
    void Peek(int32_t offset, int32_t dataType, ScriptValue& out) override;
    void Poke(int32_t offset, int32_t dataType, const ScriptValue& value) override;
};

// Copies count bytes of a source block (from srcOffset) into a buffer at dstOffset, with the
// range rules of growing and wrapping ends -> the destination offset after the last byte, or -1
// when nothing can be copied. Updates the destination's `used`, never its position.
int32_t Buffer_CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int32_t srcLength, int32_t srcOffset,
                                  int32_t count, int32_t dstOffset, bool grow, bool dstWraps, bool srcWraps);
// The same between two blocks, without growth.
int32_t Buffer_CopyMemoryToMemory(uint8_t* dest, int32_t dstLength, const uint8_t* src, int32_t srcLength,
                                  int32_t srcOffset, int32_t count, int32_t dstOffset, bool dstWraps,
                                  bool srcWraps);
