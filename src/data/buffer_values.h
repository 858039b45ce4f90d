// How one script value becomes the bytes of a buffer data type, and how those bytes become a
// value again: the encoding every typed write, poke, fill, read and peek shares.
#pragma once

#include <cstdint>

#include "script/value.h"
#include "vm/calls/arg_getters.h"

// The encoded bytes of one value. A text points into the value's own string (or into a scratch
// text made for a number, released when this goes away).
struct BufferEncoded {
    uint8_t bytes[8];
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int32_t textMark = -1;   // scratch texts made for a number given as a text

    BufferEncoded() = default;
    ~BufferEncoded()
    {
        if (textMark >= 0)
            ArgText_ReleaseTo(textMark);
    }
    BufferEncoded(const BufferEncoded&) = delete;
    BufferEncoded& operator=(const BufferEncoded&) = delete;

    // False for buffer_f16, unknown codes and a value that gives no text. fillGetters reads
    // the 16- and 32-bit unsigned types as signed integers, as a fill does.
    bool Encode(int32_t dataType, const ScriptValue& value, bool fillGetters = false);
};

// The value of n bytes (n = Buffer_SizeOf(dataType)) of a numeric data type; false with the
// value left alone for buffer_f16, the texts and unknown codes.
bool Buffer_DecodeValue(int32_t dataType, const uint8_t* bytes, ScriptValue& out);
