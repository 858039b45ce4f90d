// Encoding and decoding of buffer data types (little-endian, IEEE 754 floats).
#include "data/buffer_values.h"

#include <cstring>

#include "data/buffer.h"
#include "vm/calls/arg_getters.h"

namespace {

// Copies in the byte order of the host, so the bytes are little-endian only on a little-endian
// machine. The type of n decides how many are written, which is why Encode casts to the exact
// width.
template <typename T>
void Put(uint8_t* bytes, T n)
{
    std::memcpy(bytes, &n, sizeof n);
}

template <typename T>
T Get(const uint8_t* bytes)
{
    T n;
    std::memcpy(&n, bytes, sizeof n);
    return n;
}

// Overwrites the value without releasing what it held; IBuffer's Read and Peek release it before
// decoding.
void SetInt32(ScriptValue& out, int32_t n)
{
    out.i64 = 0;
    out.i32 = n;
    out.flags = 0;
    out.kind = VALUE_INT32;
}

void SetInt64(ScriptValue& out, int64_t n)
{
    out.i64 = n;
    out.flags = 0;
    out.kind = VALUE_INT64;
}

} // namespace

// Texts and unknown codes give 0, as a text's length depends on its value. buffer_f16 has a size
// although it can be neither encoded nor decoded here.
int32_t Buffer_SizeOf(int32_t dataType)
{
    switch (dataType) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_Bool: return 1;
    case eBuffer_U16:
    case eBuffer_S16:
    case eBuffer_F16: return 2;
    case eBuffer_U32:
    case eBuffer_S32:
    case eBuffer_F32: return 4;
    case eBuffer_F64:
    case eBuffer_U64: return 8;
    default: return 0;
    }
}

// Takes the request modulo 512 and rounds up to a power of two: 0 gives 1, 3 gives 4, 300 gives
// 512, and 512 itself gives 1. The unsigned cast makes -1 into 511, hence 512. The result lies
// between 1 and 512, so it can be used as a divisor.
int32_t Buffer_AlignmentFor(int32_t requested)
{
    const uint32_t wanted = uint32_t(requested) % 512u;
    int32_t alignment = 1;
    while (uint32_t(alignment) < wanted)
        alignment <<= 1;
    return alignment;
}

bool BufferEncoded::Encode(int32_t dataType, const ScriptValue& value, bool fillGetters)
{
    ScriptValue* v = const_cast<ScriptValue*>(&value);
    // Numbers are encoded in the object's own array, so data may point into the object itself; a
    // copied object would point into the old one.
    data = bytes;
    length = Buffer_SizeOf(dataType);
    switch (dataType) {
    case eBuffer_U8:
    case eBuffer_S8: bytes[0] = uint8_t(GetArgInt32(v, 0)); return true;
    case eBuffer_Bool: bytes[0] = GetArgBool(v, 0) ? 1 : 0; return true;
    case eBuffer_U16: Put(bytes, uint16_t(fillGetters ? uint32_t(GetArgInt32(v, 0)) : GetArgUInt32(v, 0))); return true;
    case eBuffer_S16: Put(bytes, uint16_t(GetArgInt32(v, 0))); return true;
    case eBuffer_U32: Put(bytes, fillGetters ? uint32_t(GetArgInt32(v, 0)) : GetArgUInt32(v, 0)); return true;
    case eBuffer_S32: Put(bytes, GetArgInt32(v, 0)); return true;
    case eBuffer_F32: Put(bytes, GetArgFloat(v, 0)); return true;
    case eBuffer_F64: Put(bytes, GetArgReal(v, 0)); return true;
    case eBuffer_U64: Put(bytes, GetArgInt64(v, 0)); return true;
    case eBuffer_String:
    case eBuffer_Text: {
        // The mark must be taken before GetArgString can make a scratch text, or the destructor
        // would not release that text. The bytes are usable only while this object lives.
        textMark = ArgText_Mark();
        const char* text = GetArgString(v, 0);
        if (!text)
            return false;
        data = reinterpret_cast<const uint8_t*>(text);
        // buffer_string stores the terminator and buffer_text does not: "abc" takes 4 bytes or 3.
        length = int64_t(std::strlen(text)) + (dataType == eBuffer_String ? 1 : 0);
        return true;
    }
    default: return false;   // buffer_f16 and unknown codes
    }
}

bool Buffer_DecodeValue(int32_t dataType, const uint8_t* bytes, ScriptValue& out)
{
    switch (dataType) {
    case eBuffer_U8:
    // A bool comes back as the stored byte, so a byte of 2 reads as 2.
    case eBuffer_Bool: SetInt32(out, bytes[0]); return true;
    case eBuffer_S8: SetInt32(out, int8_t(bytes[0])); return true;
    case eBuffer_U16: SetInt32(out, Get<uint16_t>(bytes)); return true;
    case eBuffer_S16: SetInt32(out, Get<int16_t>(bytes)); return true;
    // Widened to 64 bits because values above 2147483647 do not fit an int32.
    case eBuffer_U32: SetInt64(out, Get<uint32_t>(bytes)); return true;
    case eBuffer_S32: SetInt32(out, Get<int32_t>(bytes)); return true;
    case eBuffer_F32: SetReal(out, double(Get<float>(bytes))); return true;
    case eBuffer_F64: SetReal(out, Get<double>(bytes)); return true;
    // The bits are taken as signed, so stored values from 2 to the power 63 upwards read as
    // negative.
    case eBuffer_U64: SetInt64(out, Get<int64_t>(bytes)); return true;
    default: return false;
    }
}
