// A typed write staged for a buffer: the items written to a stage are laid out as the buffer's
// own typed writes would lay them out from its position (its alignment and phase, the bytes
// skipped to align keeping what the buffer held there, the size a grow buffer reaches), in a
// block of the stage's own, and reach the buffer in one step once all are written. The buffer
// is not touched before that, and a stage costs what is written to it, whatever the buffer's
// size.
#pragma once

#include <cstdint>

#include "data/buffer.h"
#include "vm/values/value_save.h"

class BufferStage final : public IValueBuffer {
public:
    // Stands for a new empty grow buffer of alignment 1.
    BufferStage();
    // Stands for the buffer from its position on. The buffer must stay as it is until Commit.
    explicit BufferStage(const IBuffer& target);
    BufferStage(const BufferStage&) = delete;
    BufferStage& operator=(const BufferStage&) = delete;

    // False when the block could not be had.
    bool Valid() const { return m_block.Valid(); }
    // Set when memory was refused to the block while items were written (the stage then lacks
    // an item); cleared by ClearRefused.
    bool Refused() const { return m_block.refused; }
    void ClearRefused() { m_block.refused = false; }

    void Write(int type, const ScriptValue* value) override;
    void WriteTextItem(const char* text) override;
    void WriteRaw(const void* bytes, int32_t count) override;
    // A stage is only written: a read gives the real 0.
    void Read(int type, ScriptValue* out) override;
    int64_t BytesLeft() const override { return 0; }

    // The bytes written, from the buffer's position on.
    const uint8_t* Bytes() const { return m_block.data; }
    int64_t Length() const { return m_block.position; }

    // Puts the bytes into the target (the buffer the stage stands for) and moves its position
    // past them, growing a grow buffer to the size its own writes would have given it. False,
    // with the target as it was, when it cannot take them whole: they pass the end of a buffer
    // that does not grow (cut, or wrapped over a wrap buffer's start, no reader could take them
    // back), or the largest size a buffer can have, or the target's growth was refused (its
    // `refused` is then set).
    bool Commit(IBuffer* target) const;

private:
    // The bytes between the position and at, which the next typed item skips to align, take
    // the buffer's bytes there (past its end zero, as a growth leaves them).
    void KeepSkipped(int64_t at);
    // A typed item (value, or else the text) of a buffer whose alignment is above 1, written
    // after its skipped bytes are kept; out of line, so that an item of alignment 1 goes
    // straight on to the block.
    void WriteAligned(int type, const ScriptValue* value, const char* text);
    // The size the buffer would have after the typed items written since m_size was last
    // followed: each item past its end doubles it until the item fits, and the items' ends only
    // rise, so the growth to the last one's end is the growth all of them made. Followed at a
    // raw write (which grows it to the write's end) and at the commit, so that a typed item
    // costs the stage nothing beyond a test of the alignment.
    int64_t SizeAfterTypedItems() const;

    IBuffer m_block;                  // the buffer's bytes from m_start on, as far as written
    int64_t m_start = 0;              // the buffer's position when the stage began
    int64_t m_size = 0;               // the buffer's size as of the last raw write
    const uint8_t* m_under = nullptr; // the buffer's bytes from m_start on
    int64_t m_underLength = 0;        // and how many there are
};
