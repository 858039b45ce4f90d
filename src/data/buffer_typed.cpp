// Typed access of buffers: aligned writes and reads that advance the position, peeks and pokes
// at an offset, seeks; and the byte-only variants of fast buffers.
#include "data/buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory.h"
#include "data/buffer_values.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// Reads n bytes (at most 8) of a wrap buffer from offset on, continuing at 0.
void GatherWrapped(const uint8_t* data, int64_t size, int64_t offset, int64_t n, uint8_t* out)
{
    // The index is reduced for every byte, so a value wider than the whole buffer repeats its
    // bytes: with size 4, offset 3 and n 2 the bytes come from 3 and then 0. The size must not be
    // 0; Read and Peek turn an empty wrap buffer away first.
    for (int64_t i = 0; i < n; ++i)
        out[i] = data[(offset + i) % size];
}

// Stores n bytes into a wrap buffer from offset on, continuing at 0.
void ScatterWrapped(uint8_t* data, int64_t size, int64_t offset, const uint8_t* src, int64_t n)
{
    // The offset must already lie below size, or the first piece would be zero or negative; Poke
    // reduces it beforehand. A text longer than the buffer goes round more than once, and its
    // later bytes overwrite the earlier ones.
    while (n > 0) {
        const int64_t piece = std::min(size - offset, n);
        std::memcpy(data + offset, src, size_t(piece));
        src += piece;
        n -= piece;
        offset = (offset + piece) % size;
    }
}

// A string value of length bytes that are not terminated. A text that cannot be had ends the
// run: read as "", it would be taken for the buffer's data.
void SetText(ScriptValue& out, const uint8_t* bytes, int64_t length)
{
    char* text = static_cast<char*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    if (!text) {
        Function_EndRefusal();
        return;
    }
    std::memcpy(text, bytes, size_t(length));
    // The bytes in the buffer need not end in a zero, so the copy has one more byte and gets its
    // own terminator before it is used as a C string.
    text[length] = '\0';
    SetValueString(&out, text);
    MemoryManager::Free(text);
}

} // namespace

// Doubles from the present size, counting 0 as 1: size 10 and end 35 go through 20 to 40. The
// result is cut to kBufferMaxSize, so it covers end only because PlaceTyped refuses a larger end
// before asking.
int64_t Buffer_GrownSize(int64_t size, int64_t end)
{
    int64_t grown = std::max<int64_t>(size, 1);
    while (grown < end)
        grown *= 2;
    return std::min(grown, kBufferMaxSize);
}

// Moves the position to the next aligned place for a typed access. It fails only for an empty wrap
// buffer, whose size would otherwise be used as a divisor later on.
bool IBuffer::AlignForTyped()
{
    if (type == eBuffer_Wrap && size <= 0)
        return false;
    position = int32_t(std::min(NextTypedOffset(), kBufferMaxSize));
    return true;
}

// Brings a wrap position that ran past the end, through a seek or alignment, back into the buffer.
// Phase plus position keeps its remainder by alignment: size 10, alignment 8, position 23 and
// phase 0 become position 3 and phase 4, and both 23 and 7 leave 7.
void IBuffer::NormaliseWrap()
{
    if (size <= 0 || position < size)
        return;
    const int64_t whole = int64_t(position) / size * size;
    phase = int32_t((phase + whole) % alignment);
    position = int32_t(position - whole);
}

int32_t IBuffer::BeginTypedWrite()
{
    if (!AlignForTyped())
        return kBufferNoRoom;
    // PlaceTyped and the wrap branch of Read need position below size, so whole laps are dropped
    // before any room is measured.
    if (type == eBuffer_Wrap)
        NormaliseWrap();
    // A grow buffer may start at or past its end because PlaceTyped enlarges it; a wrap buffer is
    // already below size here. Others are refused even for a write of zero bytes.
    if (position >= size && type != eBuffer_Grow)
        return kBufferNoRoom;
    return 0;
}

// Aligns first, then encodes, then stores. A refused data type therefore writes nothing but leaves
// the position at the aligned place.
int32_t IBuffer::Write(int32_t dataType, const ScriptValue& value)
{
    if (const int32_t result = BeginTypedWrite())
        return result;
    BufferEncoded encoded;
    if (!encoded.Encode(dataType, value))
        return kBufferBadType;
    return PlaceTyped(encoded.data, encoded.length);
}

// Copies encoded bytes at the position and advances it. BeginTypedWrite must have succeeded just
// before, since the wrap loop makes no progress from a position at or past the end.
int32_t IBuffer::PlaceTyped(const uint8_t* bytes, int64_t n)
{
    const int64_t end = int64_t(position) + n;
    if (end > size && type != eBuffer_Wrap) {
        // The limit is tested before growing, and growing comes before the copy because GrowTo may
        // change data. A failure returns with contents and position as they were.
        if (type != eBuffer_Grow || end > kBufferMaxSize || !GrowTo(Buffer_GrownSize(size, end)))
            return kBufferNoRoom;
    }
    if (type == eBuffer_Wrap) {
        // Byte order across the end: each time the stream reaches the end it carries the phase.
        const uint8_t* src = bytes;
        for (int64_t left = n; left > 0;) {
            const int64_t piece = std::min<int64_t>(size - position, left);
            std::memcpy(data + position, src, size_t(piece));
            src += piece;
            left -= piece;
            position = int32_t(position + piece);
            // Also taken when the value ends exactly at the end, so the position never rests on
            // size. With size 10 and alignment 4 each lap moves the phase by 2, which keeps later
            // alignment relative to the endless stream and not to the buffer's start.
            if (position == size) {
                phase = int32_t((int64_t(phase) + size) % alignment);
                position = 0;
            }
        }
    } else {
        if (n > 0)
            std::memcpy(data + position, bytes, size_t(n));
        position = int32_t(end);
    }
    MarkUsed(position);
    return 0;
}

// Reads one value and advances the position. The result is released and set to 0 first, so an
// undecodable type gives 0 with -1, while a read outside the buffer gives kBufferOutside with -1.
int32_t IBuffer::Read(int32_t dataType, ScriptValue& out)
{
    ReleaseValue(out);
    SetReal(out, 0);
    if (!AlignForTyped()) {
        SetReal(out, kBufferOutside);
        return -1;
    }
    if (type == eBuffer_Wrap)
        NormaliseWrap();
    if (position >= size) {
        SetReal(out, kBufferOutside);
        return -1;
    }
    if (dataType == eBuffer_String || dataType == eBuffer_Text) {
        int64_t length = 0;
        if (position < used) {
            const uint8_t* start = data + position;
            // The search for the terminator stops at used, not at size, so a text without one ends
            // with the written data. A position between used and size gives an empty text, and a
            // text is not followed across the end of a wrap buffer.
            const void* zero = std::memchr(start, 0, size_t(used - position));
            length = zero ? static_cast<const uint8_t*>(zero) - start : used - position;
        }
        SetText(out, data + position, length);
        // Steps over the terminator as well: "abc" read from 0 leaves the position at 4. The step
        // is made even when no terminator was found, so the position can pass the end; the next
        // typed access deals with that.
        position = int32_t(std::min(int64_t(position) + length + 1, kBufferMaxSize));
        return 0;
    }
    const int64_t n = Buffer_SizeOf(dataType);
    uint8_t bytes[8] = {};
    if (type == eBuffer_Wrap) {
        const int64_t end = int64_t(position) + n;
        // The comparison is strict so that a value ending exactly at the end takes the other
        // branch and wraps to 0. With size 8, position 4 and n 4, end is 8: the phase moves on by
        // 8 and the position becomes 0.
        if (end < size) {
            std::memcpy(bytes, data + position, size_t(n));
            position = int32_t(end);
        } else {
            GatherWrapped(data, size, position, n, bytes);
            phase = int32_t((phase + end / size * size) % alignment);
            position = int32_t(end % size);
        }
    } else {
        // A value that fits only in part is refused whole, with the position left at the aligned
        // place.
        if (int64_t(position) + n > size) {
            SetReal(out, kBufferOutside);
            return -1;
        }
        std::memcpy(bytes, data + position, size_t(n));
        position = int32_t(position + n);
    }
    if (!Buffer_DecodeValue(dataType, bytes, out))
        return -1;
    return 0;
}

// Reads at an offset without aligning or moving the position. An offset outside the buffer returns
// before the result is released, so the caller's value stays as it was.
void IBuffer::Peek(int32_t offset, int32_t dataType, ScriptValue& out)
{
    const int64_t n = Buffer_SizeOf(dataType);
    if (offset < 0)
        return;
    uint8_t bytes[8] = {};
    if (type == eBuffer_Wrap) {
        if (size <= 0)
            return;
        GatherWrapped(data, size, offset % size, n, bytes);
    } else {
        // Subtracting in 64 bits keeps an offset near the int32 maximum from overflowing, which
        // offset + n in 32 bits would do.
        if (int64_t(offset) > int64_t(size) - n)
            return;
        if (n > 0)
            std::memcpy(bytes, data + offset, size_t(n));
    }
    ReleaseValue(out);
    // Types that Buffer_DecodeValue refuses leave this 0 as the result.
    SetReal(out, 0);
    Buffer_DecodeValue(dataType, bytes, out);
}

// Stores at an offset without moving the position or aligning. It never enlarges the buffer, not
// even a grow buffer: a value that does not fit whole is dropped silently.
void IBuffer::Poke(int32_t offset, int32_t dataType, const ScriptValue& value)
{
    if (offset < 0 || dataType < eBuffer_U8 || dataType > eBuffer_Text || dataType == eBuffer_F16)
        return;
    BufferEncoded encoded;
    if (!encoded.Encode(dataType, value))
        return;
    const int64_t n = encoded.length;
    if (type == eBuffer_Wrap) {
        if (size <= 0)
            return;
        const int64_t at = offset % size;
        ScatterWrapped(data, size, at, encoded.data, n);
        MarkUsed(at + n);
        return;
    }
    if (int64_t(offset) + n > size)
        return;
    if (n > 0)
        std::memcpy(data + offset, encoded.data, size_t(n));
    MarkUsed(int64_t(offset) + n);
}

// Moves the position and returns where it ended up; an unknown base changes nothing. Seeks from
// the start or the end also reset the phase, so alignment counts from the buffer's start again.
int32_t IBuffer::Seek(int32_t base, int32_t offset)
{
    switch (base) {
    case eBuffer_SeekStart:
        // Only negative offsets are corrected. A position past the end is kept: a grow buffer
        // extends to it on the next write, and a wrap buffer folds it back then.
        position = std::max(offset, 0);
        phase = 0;
        break;
    case eBuffer_SeekRelative: {
        int64_t p = int64_t(position) + offset;
        if (type != eBuffer_Wrap) {
            // The upper bound is the largest buffer size, not the current one, so a relative seek
            // may also go past the end.
            position = int32_t(std::clamp<int64_t>(p, 0, kBufferMaxSize));
            break;
        }
        if (size <= 0)
            break;
        const int64_t a = alignment;
        // The steps are rounded up so that p lands inside the buffer: with size 10, p = -3 needs
        // (3 + 9) / 10 = 1 step and becomes 7, and p = -10 becomes 0.
        if (p < 0) {
            // Each step back over the whole buffer moves the phase back by size.
            const int64_t steps = (-p + size - 1) / size;
            // Adding a - size % a stands for subtracting size without going negative. With size 10
            // and alignment 4 one step back adds 2, the remainder of -10 by 4. Reducing steps
            // first keeps the product small.
            phase = int32_t((phase + steps % a * (a - size % a)) % a);
            p += steps * size;
        }
        if (p >= size) {
            const int64_t steps = p / size;
            phase = int32_t((phase + steps % a * (size % a)) % a);
            p -= steps * size;
        }
        position = int32_t(p);
        break;
    }
    case eBuffer_SeekEnd:
        // The offset counts back from the end: 3 in a buffer of 10 gives 7. Negative offsets give
        // the end itself, and offsets beyond the size give 0.
        position = size - std::min(std::max(offset, 0), size);
        phase = 0;
        break;
    default: break;
    }
    return position;
}

// Bytes only, with no alignment and no growth; the two refusals have codes of their own.
int32_t Buffer_Fast::Write(int32_t dataType, const ScriptValue& value)
{
    if (dataType != eBuffer_U8)
        return kBufferFastType;
    if (position >= size)
        return kBufferNoRoom;
    // The getter takes a non-const argument array, hence the cast and index 0. Only the low 8 bits
    // are kept, so 300 is stored as 44.
    data[position++] = uint8_t(GetArgInt32(const_cast<ScriptValue*>(&value), 0));
    return 0;
}

// The result becomes 0 before the checks, so a refused read gives 0 along with its code and does
// not move the position.
int32_t Buffer_Fast::Read(int32_t dataType, ScriptValue& out)
{
    ReleaseValue(out);
    SetReal(out, 0);
    if (dataType != eBuffer_U8)
        return kBufferFastType;
    if (position >= size)
        return kBufferNoRoom;
    SetReal(out, data[position++]);
    return 0;
}

// Unlike IBuffer::Peek, a wrong type or an offset outside the buffer gives 0 and does not leave
// the old result in place.
void Buffer_Fast::Peek(int32_t offset, int32_t dataType, ScriptValue& out)
{
    ReleaseValue(out);
    SetReal(out, 0);
    if (dataType == eBuffer_U8 && offset >= 0 && offset < size)
        SetReal(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t dataType, const ScriptValue& value)
{
    if (dataType == eBuffer_U8 && offset >= 0 && offset < size)
        data[offset] = uint8_t(GetArgInt32(const_cast<ScriptValue*>(&value), 0));
}
