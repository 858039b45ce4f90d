// The text forms of the data structures: upper-case hex of a little-endian record that starts
// with a version (102 stack, 202 queue, 302 list, 402 map, 502 priority, 602 grid; the x01
// versions and a legacy map text are read too). The value records are shared by all six.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream;
struct ScriptValue;

// Bounds-checked reading of a decoded record: any read past the end fails the whole record.
struct DsRecordReader {
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool failed = false;

    size_t Left() const { return size - position; }
    int32_t Int32();
    int64_t Int64();
    double Real();
    // A new holder of the next string's bytes; a zero-length string gives null with *empty.
    bool Bytes(size_t count, const uint8_t** out);
    // True when count records of at least minBytes each can still be there.
    bool CanHold(int64_t count, int64_t minBytes);
};

// Reading modes of value records.
enum DsReadMode : int32_t { DS_READ_CURRENT = 0, DS_READ_LEGACY = 1, DS_READ_PREVIOUS = 2 };

void Ds_WriteValue(CStream* stream, const ScriptValue& value);
// Releases the value, then reads one record into it; false when the record is refused.
bool Ds_ReadValue(ScriptValue& value, DsRecordReader& reader, int32_t mode);

// The hex text of a finished record (new text, caller frees). Memory refused while writing the
// record or its text ends the run (Function_EndRefusal): null only where that returns.
char* Ds_RecordText(CStream* stream);
// Decodes the hex text into a new block (caller frees); *size 0 and null for no pairs. A
// refused block ends the run, as above. Every refusal while a record is read does so too: a
// structure read short, or left as it was, would be written back as the player's data.
uint8_t* Ds_DecodeText(const char* text, size_t* size);
