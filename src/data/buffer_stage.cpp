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

void BufferStage::FollowSize(bool typed)
{
    const int64_t end = m_start + m_block.position;
    if (end <= m_size)
        return;
    if (end > kBufferMaxSize) {
        m_tooLarge = true;
        return;
    }
    m_size = typed ? Buffer_GrownSize(m_size, end) : end;
}

void BufferStage::Write(int type, const ScriptValue* value)
{
    KeepSkipped(m_block.NextTypedOffset());
    m_block.Write(type, value);
    FollowSize(true);
}

void BufferStage::WriteTextItem(const char* text)
{
    KeepSkipped(m_block.NextTypedOffset());
    m_block.WriteString(text);
    FollowSize(true);
}

void BufferStage::WriteRaw(const void* bytes, int32_t count)
{
    m_block.WriteBytes(bytes, 1, count);
    FollowSize(false);
}

void BufferStage::Read(int, ScriptValue* out)
{
    ReleaseValue(*out);
    SetReal(*out, 0);
}

bool BufferStage::Commit(IBuffer* target) const
{
    if (m_tooLarge || (m_size > target->size && target->type != eBuffer_Grow))
        return false;
    target->refused = false;
    if (!target->GrowTo(m_size))
        return false;
    const int64_t length = m_block.position;
    if (length > 0)
        std::memcpy(target->data + m_start, m_block.data, size_t(length));
    target->position = int32_t(m_start + length);
    target->MarkUsed(target->position);
    return true;
}
