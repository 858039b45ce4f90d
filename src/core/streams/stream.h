// CStream: a growable in-memory byte stream with a read/write position, typed little-endian
// reads and writes of the stored formats' scalar kinds, length-prefixed strings and
// sub-streams, a hexadecimal text form, and zlib compression through 16 KB windows.
//
// Every length or position taken from the data is checked against what is there: a negative
// or oversized length is refused (the read yields NULL or nothing and the position moves to
// the end of the stream), never used to read or allocate.
#pragma once

#include <cstdint>

class CStream
{
public:
    // An owned stream of that size, zero-filled, position 0; no buffer for size 0.
    explicit CStream(int64_t initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Frees an owned buffer and deletes the stream; NULL is ignored.
    static void Destroy(CStream* stream);

    uint8_t* GetBuffer() const { return m_buffer; }
    int64_t GetSize() const { return m_size; }
    int64_t GetPosition() const { return m_position; }
    bool IsView() const { return m_view; }
    // True once a growth of the buffer was refused: some write since was left out, so what
    // the stream holds is not the whole of what was written.
    bool GrowthRefused() const { return m_growthRefused; }

    // Positions outside 0..size are refused (false, position unchanged).
    bool SetPosition(int64_t position);
    // Takes over a memory-manager block as the buffer (not copied), position 0; an owned
    // buffer held before is freed.
    void SetBuffer(void* data, int64_t size);
    // Origin 0 start, 1 current position, 2 end; another origin, or a result outside
    // 0..size, changes nothing. Returns the position.
    int64_t Seek(int64_t offset, int origin);
    // Replaces the contents with the bytes of a game file (save area, else bundle) from
    // startOffset to its end; a missing file, or an offset outside it, leaves the stream
    // empty (false). The position is left as it was.
    bool ReadFile(const char* fileName, int64_t startOffset);

    // Raw bytes. Write grows the buffer and returns count, or 0 with nothing written for a
    // count below 1, a NULL source or a failed growth. Read copies min(count, bytes left).
    int64_t Write(const void* bytes, int64_t count);
    int64_t WriteBytes(const void* bytes, int64_t count) { return Write(bytes, count); }
    int64_t Read(void* destination, int64_t count);
    int64_t ReadBytes(void* destination, int64_t count) { return Read(destination, count); }

    // count > 0: copies (or, with share, views without copying) up to count bytes from the
    // source's position; count 0: copies the whole source to this position. A view never
    // frees or grows the source's buffer; writing to it first gives it a private copy.
    int64_t CopyFrom(CStream* source, int64_t count, bool share);

    // Typed reads: 0 (false, 0.0) at or past the end without moving; with only part of the
    // value left they also give 0 and move to the end.
    int32_t ReadInteger();
    bool ReadBoolean();
    int64_t ReadInt64();
    double ReadReal();
    // A new terminated text from the memory manager (the caller frees it), or NULL for a
    // stored length of 0 or a refused one.
    void ReadString(char** text) { *text = ReadNewString(); }
    char* ReadNewString();
    // A new stream holding a copy of the next stored block, positioned at 0 (empty for a
    // stored length of 0), or NULL for a refused length.
    CStream* ReadStream();
    // Moves past the next stored block; false for a refused length.
    bool SkipBlock();

    // Typed writes; false when the buffer cannot grow (the stream is unchanged).
    bool WriteInteger(int32_t value);
    bool WriteBoolean(bool value);
    bool WriteInt64(int64_t value);
    bool WriteReal(double value);
    bool WriteString(const char* text);   // NULL is written as length 0

    // Upper-case hex digits of the bytes before the position (new text, caller frees), or
    // NULL at position 0.
    char* ToHexString() const;
    // Replaces the contents with the bytes of the leading run of hex pairs of the text,
    // position 0; an empty or NULL text changes nothing.
    void FromHexString(const char* text);

    // Compresses from the position to the end into destination at its position.
    // 0, -1 when the destination cannot grow, -2 for a level zlib refuses.
    int Deflate(CStream* destination, int level);
    // Decompresses from the position into destination at its position. 0 when the zlib
    // stream ended, -3 when the input ran out first or is invalid (a stream that needs a
    // preset dictionary included), -4 when memory ran out, -1 when the destination cannot
    // grow. Input after the end of the zlib stream is not consumed.
    int Inflate(CStream* destination);

    // Writes a compressed block of the whole source (default level); the source's position
    // is kept. False when compression failed (nothing written).
    bool ZCompressStream(CStream* source);
    // Reads a compressed block and returns its bytes as a new stream at position 0, or NULL
    // when the block is damaged (the caller treats the resource as absent).
    CStream* ZDecompressStream();

private:
    bool m_view = false;       // the buffer belongs to another stream
    bool m_growthRefused = false;  // a growth was refused (see GrowthRefused)
    int64_t m_size = 0;        // bytes in the buffer (its capacity)
    int64_t m_position = 0;    // next byte to read or write
    uint8_t* m_buffer = nullptr;

    int64_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }
    // Makes room for `count` bytes at the position (growing, or un-sharing a view).
    bool Reserve(int64_t count);
    void ReleaseBuffer();
    // Reads a stored block length and checks it against the bytes left; -1 when refused
    // (the position is then at the end). The stored value goes to *stored when asked.
    int64_t ReadBlockLength(int32_t* stored = nullptr);
    // Reads exactly `count` bytes into out, or gives 0 and moves to the end.
    bool ReadExact(void* out, int count);
};
