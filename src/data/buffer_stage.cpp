// A typed write staged for a buffer: the stage's block holds the buffer's bytes from its
// position on. The block is a grow buffer whose offsets start at that position and whose phase
// carries the position's place in the alignment, so that its typed writes align exactly as the
// buffer's own would; the buffer's size is followed beside it, by the buffer's growth rule.
#include "data/buffer_stage.h"

#include <algorithm>
#include <cstring>

namespace {

// The block's first size: 128 KB, room for most saves at once, or less where the buffer has
// less room from its position on; the block grows as its writes need.
constexpr int64_t kFirstBlock = 0x20000;

int32_t FirstBlock(const IBuffer& target)
{
    return int32_t(std::clamp<int64_t>(int64_t(target.size) - std::max(target.position, 0), 0, kFirstBlock));
}

} // namespace

BufferStage::BufferStage() : m_block(int32_t(kFirstBlock), eBuffer_Grow, 1) {}

BufferStage::BufferStage(const IBuffer& target)
    : m_block(FirstBlock(target), eBuffer_Grow, target.alignment),
      m_start(std::max(target.position, 0)),
      m_size(target.size)
{
    const int64_t a = m_block.alignment;
    m_block.phase = int32_t(((int64_t(target.phase) + m_start) % a + a) % a);
    if (m_start < target.size) {
        m_under = target.data + m_start;
        m_underLength = target.size - m_start;
    }
}

void BufferStage::KeepSkipped(int64_t at)
{
    const int64_t from = m_block.position;
    if (at <= from)
        return;
    if (at > m_block.size && !m_block.GrowTo(at))
        return;   // refused: the write that follows is refused too
    const int64_t kept = std::min(at, m_underLength);
    if (kept > from)
        std::memcpy(m_block.data + from, m_under + from, size_t(kept - from));
}

int64_t BufferStage::SizeAfterTypedItems() const
{
    const int64_t end = m_start + m_block.position;
    return end <= m_size ? m_size : Buffer_GrownSize(m_size, end);
}

void BufferStage::Write(int type, const ScriptValue* value)
{
    if (m_block.alignment > 1)
        return WriteAligned(type, value, nullptr);
    m_block.Write(type, value);
}

void BufferStage::WriteTextItem(const char* text)
{
    if (m_block.alignment > 1)
        return WriteAligned(0, nullptr, text);
    m_block.WriteString(text);
}

__attribute__((noinline)) void BufferStage::WriteAligned(int type, const ScriptValue* value, const char* text)
{
    KeepSkipped(m_block.NextTypedOffset());
    if (value)
        m_block.Write(type, value);
    else
        m_block.WriteString(text);
}

void BufferStage::WriteRaw(const void* bytes, int32_t count)
{
    m_size = SizeAfterTypedItems();
    m_block.WriteBytes(bytes, 1, count);
    m_size = std::max(m_size, m_start + m_block.position);
}

void BufferStage::Read(int, ScriptValue* out)
{
    ReleaseValue(*out);
    SetReal(*out, 0);
}

bool BufferStage::Commit(IBuffer* target) const
{
    const int64_t length = m_block.position;
    const int64_t size = SizeAfterTypedItems();
    // Items past the largest size a buffer can have are refused or cut by its own writes.
    if (m_start + length > kBufferMaxSize)
        return false;
    if (size > target->size && target->type != eBuffer_Grow)
        return false;
    target->refused = false;
    if (!target->GrowTo(size))
        return false;
    if (length > 0)
        std::memcpy(target->data + m_start, m_block.data, size_t(length));
    target->position = int32_t(m_start + length);
    target->MarkUsed(target->position);
    return true;
}
