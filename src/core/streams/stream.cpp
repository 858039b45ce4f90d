// CStream storage, positioning, raw and typed reads and writes, and the hex text form.
#include "core/streams/stream.h"

#include "core/digests/hex.h"
#include "core/memory/memory.h"
#include "core/streams/stream_files.h"

#include <algorithm>
#include <cstring>

CStream::CStream(int64_t initialSize)
{
    if (initialSize > 0) {
        m_buffer = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(initialSize), __FILE__, __LINE__, true));
        // m_size is set only once the block exists, so a refused allocation leaves an empty
        // stream.
        if (m_buffer) m_size = initialSize;
    }
}

CStream::~CStream()
{
    ReleaseBuffer();
}

void CStream::Destroy(CStream* stream)
{
    delete stream;
}

// A view's bytes belong to another stream and are not freed. m_position is left alone, so it can
// lie past m_size afterwards.
void CStream::ReleaseBuffer()
{
    if (!m_view) MemoryManager::Free(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
    m_view = false;
}

bool CStream::SetPosition(int64_t position)
{
    // A position equal to m_size is allowed: it is the end, where the next write appends.
    if (position < 0 || position > m_size) return false;
    m_position = position;
    return true;
}

// The stream takes the block over and later frees it through MemoryManager. Handing in the current
// buffer again only changes its size and rewinds.
void CStream::SetBuffer(void* data, int64_t size)
{
    if (data != m_buffer) ReleaseBuffer();
    m_buffer = static_cast<uint8_t*>(data);
    m_size = data && size > 0 ? size : 0;
    m_view = false;
    m_position = 0;
}

int64_t CStream::Seek(int64_t offset, int origin)
{
    int64_t target;
    // Only the low 16 bits of origin count, so 65537 acts as 1.
    switch (int16_t(origin)) {
    case 0: target = offset; break;
    case 1: target = m_position + offset; break;
    case 2: target = m_size + offset; break;
    default: return m_position;
    }
    // A target out of range leaves the position unchanged. With 10 bytes, Seek(-3, 2) goes to 7,
    // while Seek(1, 2) aims at 11 and does not move.
    SetPosition(target);
    return m_position;
}

bool CStream::ReadFile(const char* fileName, int64_t startOffset)
{
    ReleaseBuffer();
    int64_t length = 0;
    uint8_t* data = static_cast<uint8_t*>(GameFiles_Read(fileName, &length));
    if (!data) return false;

    // An offset equal to the file's length succeeds and leaves the stream empty.
    bool ok = startOffset >= 0 && startOffset <= length;
    if (ok && length - startOffset > 0) {
        const int64_t count = length - startOffset;
        // The tail is copied into its own block so that m_buffer is the start of a block, which
        // ReleaseBuffer can free.
        m_buffer = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(count), __FILE__, __LINE__, false));
        if (m_buffer) {
            std::memcpy(m_buffer, data + startOffset, size_t(count));
            m_size = count;
        } else {
            ok = false;
        }
    }
    MemoryManager::Free(data);
    return ok;
}

bool CStream::Reserve(int64_t count)
{
    // Compared by subtraction because m_position + count could overflow.
    if (count > INT64_MAX - m_position) return false;
    const int64_t end = m_position + count;
    // A view goes on even when the bytes fit, since it needs its own copy before it is written to.
    if (!m_view && end <= m_size) return true;

    // Doubles the size, or takes the needed end if that is larger. With size 100 and position 90,
    // 50 more bytes give 200, while 200 more give 290. The whole new size counts as m_size, so
    // unwritten bytes read as zeros.
    const int64_t newSize = end <= m_size ? m_size : std::max(m_size > INT64_MAX / 2 ? INT64_MAX : 2 * m_size, end);
    uint8_t* grown;
    if (m_view) {
        // Writing to a view gives it a private copy: the source's buffer is never touched.
        grown = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(newSize), __FILE__, __LINE__, true));
        if (!grown) {
            m_growthRefused = true;
            return false;
        }
        if (m_size > 0) std::memcpy(grown, m_buffer, size_t(m_size));
    } else {
        grown = static_cast<uint8_t*>(MemoryManager::Realloc(m_buffer, size_t(newSize), __FILE__, __LINE__));
        if (!grown) {
            m_growthRefused = true;
            return false;
        }
        // The manager may hand back a block that already had room; what lies past the old
        // size must read zero either way.
        std::memset(grown + m_size, 0, size_t(newSize - m_size));
    }
    m_buffer = grown;
    m_size = newSize;
    m_view = false;
    return true;
}

int64_t CStream::Write(const void* bytes, int64_t count)
{
    if (count < 1 || !bytes) return 0;
    // Bytes taken from this stream's own buffer must survive its growth.
    const uintptr_t from = uintptr_t(bytes), base = uintptr_t(m_buffer);
    const bool own = m_buffer && from >= base && from < base + uint64_t(m_size);
    if (!Reserve(count)) return 0;
    // Growth may have moved the buffer, so the source is found again by its offset from the old
    // base.
    if (own) bytes = m_buffer + (from - base);
    // The source may overlap the destination within the same buffer, hence memmove.
    std::memmove(m_buffer + m_position, bytes, size_t(count));
    m_position += count;
    return count;
}

int64_t CStream::Read(void* destination, int64_t count)
{
    const int64_t n = std::min(count, Remaining());
    if (n <= 0 || !destination) return 0;
    std::memcpy(destination, m_buffer + m_position, size_t(n));
    m_position += n;
    return n;
}

int64_t CStream::CopyFrom(CStream* source, int64_t count, bool share)
{
    if (!source || source == this || count < 0) return 0;

    if (count == 0) {
        // The whole source, from its first byte, into an owned buffer here.
        const int64_t n = source->m_size;
        if (n > 0 && !Write(source->m_buffer, n)) return 0;
        // An empty source writes nothing, so Reserve(0) is what turns a view here into an owned
        // buffer.
        if (n == 0 && m_view && !Reserve(0)) return 0;
        source->m_position = source->m_size;
        return n;
    }

    const int64_t n = std::min(count, source->Remaining());
    if (n <= 0) return 0;
    // The view borrows the source's bytes, so it must not be used once the source frees or moves
    // its buffer. It starts positioned at its end; seek back before reading.
    if (share) {
        ReleaseBuffer();
        m_buffer = source->m_buffer + source->m_position;
        m_size = n;
        m_position = n;
        m_view = true;
    } else if (!Write(source->m_buffer + source->m_position, n)) {
        return 0;
    }
    source->m_position += n;
    return n;
}

// Reads all or nothing: with 3 bytes left, a 4-byte read gives zeros and skips those 3. A position
// already past the end is not pulled back.
bool CStream::ReadExact(void* out, int count)
{
    const int64_t left = Remaining();
    if (left >= count) {
        std::memcpy(out, m_buffer + m_position, size_t(count));
        m_position += count;
        return true;
    }
    std::memset(out, 0, size_t(count));
    if (left > 0) m_position = m_size;
    return false;
}

int32_t CStream::ReadInteger()
{
    uint8_t b[4];
    ReadExact(b, 4);
    // Lowest byte first whatever the host's order: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

bool CStream::ReadBoolean()
{
    return ReadInteger() != 0;
}

int64_t CStream::ReadInt64()
{
    uint8_t b[8];
    ReadExact(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return int64_t(v);
}

double CStream::ReadReal()
{
    const uint64_t bits = uint64_t(ReadInt64());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A negative length, or one beyond the remaining bytes, gives -1 and moves to the end, so that
// later reads return zeros rather than misplaced data. Fewer than four bytes left read as length
// 0, not as an error.
int64_t CStream::ReadBlockLength(int32_t* stored)
{
    const int32_t n = ReadInteger();
    if (stored) *stored = n;
    if (n < 0 || n > Remaining()) {
        m_position = std::max(m_position, m_size);
        return -1;
    }
    return n;
}

char* CStream::ReadNewString()
{
    const int64_t n = ReadBlockLength();
    // Null stands for an empty string as well as for a bad length.
    if (n <= 0) return nullptr;
    char* text = static_cast<char*>(MemoryManager::Alloc(size_t(n) + 1, __FILE__, __LINE__, true));
    if (!text) {
        // Skips the text even though it could not be kept, so the next field is read from the
        // right place.
        m_position += n;
        return nullptr;
    }
    Read(text, n);
    return text;
}

CStream* CStream::ReadStream()
{
    const int64_t n = ReadBlockLength();
    if (n < 0) return nullptr;
    CStream* stream = new CStream(0);
    // Growing from nothing takes exactly n bytes, so the new stream's size is the block's length.
    // A zero length gives an empty stream, not null.
    if (n > 0 && stream->Write(m_buffer + m_position, n) != n) {
        delete stream;
        m_position += n;
        return nullptr;
    }
    stream->m_position = 0;
    m_position += n;
    return stream;
}

bool CStream::SkipBlock()
{
    const int64_t n = ReadBlockLength();
    if (n < 0) return false;
    m_position += n;
    return true;
}

bool CStream::WriteInteger(int32_t value)
{
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Write(b, 4) == 4;
}

bool CStream::WriteBoolean(bool value)
{
    return WriteInteger(value ? 1 : 0);
}

bool CStream::WriteInt64(int64_t value)
{
    // Room for both halves is made first, so a refusal cannot leave half a value behind.
    if (!Reserve(8)) return false;
    WriteInteger(int32_t(uint64_t(value)));
    WriteInteger(int32_t(uint64_t(value) >> 32));
    return true;
}

bool CStream::WriteReal(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteInt64(int64_t(bits));
}

bool CStream::WriteString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // The length is stored in 32 bits, which sets the limit. Length and text are reserved together
    // so that neither is written alone; null text is stored as length 0.
    if (length > size_t(INT32_MAX) || !Reserve(4 + int64_t(length))) return false;
    WriteInteger(int32_t(length));
    Write(text, int64_t(length));
    return true;
}

char* CStream::ToHexString() const
{
    // Only bytes before the position are shown, because m_size may include spare zeros. Writing 3
    // bytes and then 1 to an empty stream gives size 6 but position 4, hence 8 digits.
    const int64_t count = std::min(m_position, m_size);
    if (count <= 0) return nullptr;
    char* text = static_cast<char*>(MemoryManager::Alloc(size_t(count) * 2 + 1, __FILE__, __LINE__, false));
    if (text) Hex_Encode(m_buffer, size_t(count), text, true);
    return text;
}

void CStream::FromHexString(const char* text)
{
    // Null or empty text leaves the stream as it was, while text without a leading hex pair
    // empties it.
    if (!text || !*text) return;
    const size_t pairs = Hex_LeadingPairs(text);
    ReleaseBuffer();
    m_position = 0;
    if (pairs == 0) return;
    m_buffer = static_cast<uint8_t*>(MemoryManager::Alloc(pairs, __FILE__, __LINE__, false));
    if (!m_buffer) return;
    Hex_Decode(text, pairs, m_buffer);
    m_size = int64_t(pairs);
}
