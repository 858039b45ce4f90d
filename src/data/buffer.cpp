// The buffer object: construction, memory and resizing, raw bytes and strings, and the save
// format's access. Typed access is in buffer_typed.cpp.
#include "data/buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/memory/memory.h"
#include "data/buffer_pins.h"
#include "vm/calls/builtin_table.h"

namespace {

// Keeps a block of bytes and moves raw data in and out of it at a position. The pointer memory is
// the one released, while data is where the contents start, and size never exceeds capacity.
// Growth goes through GrowTo, which uses spare room when it can and otherwise has Reallocate swap
// the block, so pointers taken from data must be fetched again afterwards. Strings and script
// values go through the typed access.
uint8_t* AlignUp(uint8_t* p, int32_t alignment)
{
    const uintptr_t a = uintptr_t(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

} // namespace

uint64_t Buffer_NextSerial()
{
    // Counting starts at 1, so 0 is never handed out, and the atomic step keeps numbers distinct
    // across threads.
    static std::atomic<uint64_t> s_next{1};
    return s_next++;
}

IBuffer::IBuffer() { SetReal(scratch, 0); }

IBuffer::IBuffer(int32_t size_, int32_t type_, int32_t alignment_)
{
    SetReal(scratch, 0);
    type = type_;
    alignment = Buffer_AlignmentFor(alignment_);
    // The extra alignment bytes pay for what AlignUp skips: with alignment 16, a block at an
    // address ending in 4 loses 12 bytes and still holds size_ bytes. A negative size allocates
    // nothing and ends as a failed allocation.
    if (size_ >= 0)
        memory = static_cast<uint8_t*>(
            MemoryManager::Alloc(size_t(size_) + size_t(alignment), __FILE__, __LINE__, true));
    if (!memory) {
        allocFailed = true;
        return;
    }
    data = AlignUp(memory, alignment);
    size = size_;
    capacity = size_;
    used = size_;
}

IBuffer::IBuffer(void* memory_, int32_t size_, int32_t type_, int32_t alignment_, bool owns)
{
    SetReal(scratch, 0);
    type = type_;
    alignment = Buffer_AlignmentFor(alignment_);
    memory = static_cast<uint8_t*>(memory_);
    data = memory;
    size = memory ? std::max(size_, 0) : 0;
    capacity = size;
    used = size;
    owns_memory = owns;
}

IBuffer::~IBuffer()
{
    if (owns_memory)
        Buffer_ReleaseBlock(memory);
    memory = nullptr;
    data = nullptr;
    ReleaseValue(scratch);
}

void IBuffer::MarkUsed(int64_t end)
{
    // The outer minimum also lowers used when the buffer has shrunk: with used at 100 and size now
    // 40, it becomes 40.
    used = int32_t(std::min<int64_t>(size, std::max<int64_t>(used, end)));
}

bool IBuffer::Reallocate(int64_t newSize, int64_t reserve)
{
    if (newSize < 0 || newSize > kBufferMaxSize)
        return false;
    reserve = std::clamp<int64_t>(reserve, newSize, kBufferMaxSize);
    uint8_t* block = static_cast<uint8_t*>(
        MemoryManager::Alloc(size_t(reserve) + size_t(alignment), __FILE__, __LINE__, false));
    if (!block) {
        Function_ReportRefusal();
        refused = true;
        return false;
    }
    uint8_t* newData = AlignUp(block, alignment);
    const int64_t kept = std::min<int64_t>(size, newSize);
    if (kept > 0)
        std::memcpy(newData, data, size_t(kept));
    // Only bytes up to newSize are cleared. Spare room beyond it is cleared by GrowTo when it is
    // taken into use.
    std::memset(newData + kept, 0, size_t(newSize - kept));
    // The old block may go only after its contents are copied. Wrapped memory the buffer does not
    // own stays with its owner, and from here on the buffer owns the new block.
    if (owns_memory)
        Buffer_ReleaseBlock(memory);
    memory = block;
    data = newData;
    capacity = reserve;
    size = int32_t(newSize);
    owns_memory = true;
    return true;
}

bool IBuffer::GrowTo(int64_t newSize)
{
    if (newSize <= size)
        return true;
    if (newSize > kBufferMaxSize)
        return false;
    if (owns_memory && data && newSize <= capacity) {
        std::memset(data + size, 0, size_t(newSize - size));
        size = int32_t(newSize);
        return true;
    }
    // Half the new size is added as reserve: growing from 100 to 101 reserves 151 bytes, so the
    // next 50 need no new block.
    return Reallocate(newSize, newSize + newSize / 2);
}

int32_t IBuffer::Resize(int32_t newSize)
{
    if (newSize < 0 || !Reallocate(newSize, newSize))
        return size;
    // A position at or past the new end returns to the start, and the phase that aligns typed
    // items goes with it.
    if (position >= size) {
        position = 0;
        phase = 0;
    }
    MarkUsed(position);
    return size;
}

int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count)
{
    int64_t n = int64_t(elementSize) * count;
    if (!source || n <= 0)
        return 0;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    if (type == eBuffer_Grow) {
        // A negative position counts as 0. If growth fails, nothing is written and the position
        // stays put.
        const int64_t p = std::max(position, 0);
        if (p + n > size && !GrowTo(p + n))
            return 0;
        std::memcpy(data + p, src, size_t(n));
        position = int32_t(p + n);
        MarkUsed(position);
        return int32_t(n);
    }
    if (size < 1)
        return 0;
    if (type == eBuffer_Wrap) {
        n = std::min(n, kBufferMaxSize);
        // The second modulo handles negative positions: -3 in a buffer of 10 becomes 7.
        int64_t p = ((int64_t(position) % size) + size) % size;
        if (p + n <= size) {
            std::memcpy(data + p, src, size_t(n));
            position = int32_t(p + n);
            MarkUsed(position);
            return int32_t(n);
        }
        // With size 10, position 8 and 5 bytes, 2 go to offset 8 and 3 to offset 0, leaving the
        // position at 3. MarkUsed runs before the modulo so that the end counts as 10, not 0.
        for (int64_t left = n; left > 0;) {
            const int64_t piece = std::min(size - p, left);
            std::memcpy(data + p, src, size_t(piece));
            src += piece;
            left -= piece;
            p += piece;
            MarkUsed(p);
            p %= size;
        }
        position = int32_t(p);
        return int32_t(n);
    }
    const int64_t p = std::max(position, 0);
    if (p >= size)
        return 0;
    // What does not fit is dropped, and the return value tells how much was written: 5 bytes at
    // position 8 of 10 give 2.
    const int64_t cut = std::min<int64_t>(n, size - p);
    std::memcpy(data + p, src, size_t(cut));
    position = int32_t(p + cut);
    MarkUsed(position);
    return int32_t(cut);
}

int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count)
{
    int64_t n = int64_t(elementSize) * count;
    if (!destination || n <= 0 || size < 1)
        return 0;
    uint8_t* dst = static_cast<uint8_t*>(destination);
    if (type == eBuffer_Wrap) {
        n = std::min(n, kBufferMaxSize);
        int64_t p = ((int64_t(position) % size) + size) % size;
        if (p + n <= size) {
            std::memcpy(dst, data + p, size_t(n));
            position = int32_t(p + n);
            return int32_t(n);
        }
        for (int64_t left = n; left > 0;) {
            const int64_t piece = std::min(size - p, left);
            std::memcpy(dst, data + p, size_t(piece));
            dst += piece;
            left -= piece;
            p = (p + piece) % size;
        }
        position = int32_t(p);
        return int32_t(n);
    }
    // Grow buffers are read here too, since reading never enlarges them; the limit is size, not
    // used.
    const int64_t p = std::max(position, 0);
    if (p >= size)
        return 0;
    const int64_t cut = std::min<int64_t>(n, size - p);
    std::memcpy(dst, data + p, size_t(cut));
    position = int32_t(p + cut);
    return int32_t(cut);
}

int32_t IBuffer::WriteString(const char* text)
{
    static const char kNullText[] = "\x04";
    if (type == eBuffer_Fast)
        return kBufferFastType;
    if (!text)
        text = kNullText;
    // A nonzero result means no item can be placed, so it is passed on before any byte is written.
    if (const int32_t result = BeginTypedWrite())
        return result;
    return PlaceTyped(reinterpret_cast<const uint8_t*>(text), int64_t(std::strlen(text)) + 1);
}

char* IBuffer::ReadString()
{
    ReleaseValue(scratch);
    Read(eBuffer_String, scratch);
    char* copy = nullptr;
    // The caller gets its own copy because scratch is released before returning; anything but a
    // string with text gives null.
    if (ValueKind(scratch) == VALUE_STRING && scratch.str && scratch.str->text)
        copy = DuplicateString(scratch.str->text);
    ReleaseValue(scratch);
    return copy;
}

void IBuffer::Write(int dataType, const ScriptValue* value)
{
    // A string value without text is sent to WriteString, which stores its substitute text.
    // Otherwise the dereferenced value selects the typed overload rather than this one.
    if (ValueKind(*value) == VALUE_STRING && (!value->str || !value->str->text))
        WriteString(nullptr);
    else
        Write(int32_t(dataType), *value);
}

void IBuffer::Read(int dataType, ScriptValue* out)
{
    // A failed read gives 0 here instead of the -3 that the typed Read leaves for a position
    // outside the buffer.
    if (Read(int32_t(dataType), *out) != 0) {
        ReleaseValue(*out);
        SetReal(*out, 0);
    }
}
