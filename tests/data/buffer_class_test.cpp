// Typed access of the buffer classes: alignment and its phase on wrap buffers, growth, the
// encodings of every data type, texts, peeks and pokes across the end, seeks, resizing, size 0,
// the fast buffer's byte-only rules, and the string and byte pairs other subsystems use.
#include <gtest/gtest.h>

#include <cstring>

#include "buffer_support.h"
#include "core/memory/memory.h"

namespace {

TEST(BufferClass, AlignmentIsReducedModulo512ToAPowerOfTwo)
{
    // 600 leaves 88 after the modulo and rounds up to 128. 512 and 1024 leave 0, which counts as
    // alignment 1, while 511 still rounds up to 512.
    const int32_t cases[][2] = {{0, 1}, {1, 1}, {3, 4}, {300, 512}, {511, 512}, {512, 1}, {600, 128}, {1024, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Buffer_AlignmentFor(c[0]), c[1]) << c[0];
        Buffer_Standard b(8, eBuffer_Fixed, c[0]);
        // The address of the block itself must be a multiple of the rounded alignment, not just
        // the offsets inside it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % uintptr_t(c[1]), 0u) << c[0];
    }
}

TEST(BufferClass, EveryDataTypeRoundTripsWithItsEncoding)
{
    // Each row gives the value written, the value read back, the kind it comes back as and its
    // bytes, low byte first. 300 is 256 + 44, so a U8 keeps 44. U32 comes back as a 64-bit integer
    // because 4294967295 does not fit an int32. The bool row uses 0.7 because a plain cast to an
    // integer would give 0.
    struct Case {
        int32_t type;
        double value;
        double expected;
        uint32_t kind;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {eBuffer_U8, 300, 44, VALUE_INT32, {44}},
        {eBuffer_S8, 255, -1, VALUE_INT32, {0xFF}},
        {eBuffer_U16, -1, 65535, VALUE_INT32, {0xFF, 0xFF}},
        {eBuffer_S16, 65535, -1, VALUE_INT32, {0xFF, 0xFF}},
        {eBuffer_U32, 4294967295.0, 4294967295.0, VALUE_INT64, {0xFF, 0xFF, 0xFF, 0xFF}},
        {eBuffer_S32, 4294967295.0, -1, VALUE_INT32, {0xFF, 0xFF, 0xFF, 0xFF}},
        {eBuffer_U32, -1, 4294967295.0, VALUE_INT64, {0xFF, 0xFF, 0xFF, 0xFF}},
        {eBuffer_F32, 1.5, 1.5, VALUE_REAL, {0, 0, 0xC0, 0x3F}},
        {eBuffer_F64, 1.5, 1.5, VALUE_REAL, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {eBuffer_Bool, 0.7, 1, VALUE_INT32, {1}},
        {eBuffer_U64, 5, 5, VALUE_INT64, {5, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(8, eBuffer_Fixed, 1);
        ASSERT_EQ(b.Write(c.type, Real(c.value)), 0) << c.type;
        EXPECT_EQ(b.position, int32_t(c.bytes.size()));
        // Looking at the raw bytes catches an encoding that is wrong in the same way in Write and
        // Read, which a round trip alone would let through.
        EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + c.bytes.size()), c.bytes) << c.type;
        // Write has left the position behind the value, so the read needs the rewind. The peek
        // further down takes its own offset and needs none.
        b.Seek(eBuffer_SeekStart, 0);
        Out out;
        ASSERT_EQ(b.Read(c.type, out.v), 0);
        EXPECT_EQ(ValueKind(out.v), c.kind) << c.type;
        EXPECT_EQ(out.num(), c.expected) << c.type;
        Out peeked;
        b.Peek(0, c.type, peeked.v);
        EXPECT_EQ(peeked.num(), c.expected) << c.type;
    }
}

TEST(BufferClass, UnsupportedTypesAndMissingTextsFail)
{
    Buffer_Standard b(8, eBuffer_Fixed, 1);
    EXPECT_EQ(b.Write(eBuffer_F16, Real(1)), kBufferBadType);
    EXPECT_EQ(b.Write(99, Real(1)), kBufferBadType);
    // A string value whose text pointer is null differs from an empty text: it has nothing to
    // encode and is refused like a bad type. It is a bare ScriptValue, so it is released by hand.
    ScriptValue noText;
    InitValueString(&noText, nullptr);
    EXPECT_EQ(b.Write(eBuffer_String, noText), kBufferBadType);
    ReleaseValue(noText);
    // None of the three refused writes moved the position. A refused read behaves differently: it
    // still steps over the size of its type.
    EXPECT_EQ(b.position, 0);
    Out out;
    EXPECT_EQ(b.Read(eBuffer_F16, out.v), -1);
    EXPECT_EQ(out.num(), 0);
    EXPECT_EQ(b.position, 2);   // moved past the two bytes
}

TEST(BufferClass, FixedBufferRefusesAtTheEndAndReadsOutsideGiveMinusThree)
{
    Buffer_Standard b(4, eBuffer_Fixed, 1);
    EXPECT_EQ(b.Write(eBuffer_U32, Real(1)), 0);
    EXPECT_EQ(b.position, 4);
    EXPECT_EQ(b.Write(eBuffer_U8, Real(1)), kBufferNoRoom);
    Out out;
    // The return code only says that the read failed. The reason is placed in the value slot, as
    // the number kBufferOutside.
    EXPECT_EQ(b.Read(eBuffer_U8, out.v), -1);
    EXPECT_EQ(out.num(), kBufferOutside);
    // From position 2 a U32 needs bytes 2 to 5 of a four-byte buffer. The write is refused as a
    // whole, so the two bytes that would fit keep their old content.
    b.Seek(eBuffer_SeekStart, 2);
    EXPECT_EQ(b.Write(eBuffer_U32, Real(7)), kBufferNoRoom);   // does not fit: nothing stored
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(BufferClass, AlignedPositionsOnPlainAndWrapBuffers)
{
    Buffer_Standard b(16, eBuffer_Fixed, 4);
    // Position 1 is rounded up to 4 before the byte is stored, and the position then ends just
    // behind it at 5.
    b.Seek(eBuffer_SeekStart, 1);
    EXPECT_EQ(b.Write(eBuffer_U8, Real(9)), 0);
    EXPECT_EQ(b.data[4], 9);
    EXPECT_EQ(b.position, 5);

    // Ten bytes of wrap with alignment 4: the third u32 straddles the end (8, 9, 0, 1) and the
    // stream's alignment carries on through the phase.
    Buffer_Standard w(10, eBuffer_Wrap, 4);
    for (double v : {0x11111111, 0x22222222, 0x44332211})
        ASSERT_EQ(w.Write(eBuffer_U32, Real(v)), 0);
    EXPECT_EQ(w.position, 2);
    // The phase is what the wrapped bytes add to the alignment: 10 modulo 4 is 2. Position 2 plus
    // phase 2 is a multiple of 4, so the next byte goes to index 2 without padding. Rounding the
    // bare position would have moved it to 4.
    EXPECT_EQ(w.phase, 2);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x33, 0x44, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x11, 0x22}));
    ASSERT_EQ(w.Write(eBuffer_U8, Real(0xAB)), 0);
    EXPECT_EQ(w.data[2], 0xAB);   // stream offset 12
    // A seek from the start also clears the phase. With the old phase 2, position 8 would count as
    // 10 and be padded to 12, and the read would miss the value.
    w.Seek(eBuffer_SeekStart, 8);
    Out out;
    ASSERT_EQ(w.Read(eBuffer_U32, out.v), 0);
    EXPECT_EQ(out.num(), double(0x44332211));
    EXPECT_EQ(w.position, 2);
    EXPECT_EQ(w.phase, 2);
}

TEST(BufferClass, GrowBufferDoublesFromItsSizeAndKeepsUsed)
{
    Buffer_Standard b(1, eBuffer_Grow, 1);
    ASSERT_EQ(b.Write(eBuffer_U8, Real(1)), 0);
    ASSERT_EQ(b.Write(eBuffer_U32, Real(2)), 0);
    // The second write needs 1 + 4 = 5 bytes, so the size doubles 1, 2, 4, 8. `used` marks the end
    // of the written bytes, not the size of the block.
    EXPECT_EQ(b.size, 8);
    EXPECT_EQ(b.used, 5);
    Out out;
    b.Seek(eBuffer_SeekStart, 8);
    EXPECT_EQ(b.Read(eBuffer_U8, out.v), -1);   // reads do not grow

    Buffer_Standard empty(0, eBuffer_Grow, 1);   // size 0 grows from 1
    ASSERT_EQ(empty.Write(eBuffer_U32, Real(3)), 0);
    EXPECT_EQ(empty.size, 4);
}

TEST(BufferClass, TextsAndStrings)
{
    Buffer_Standard b(16, eBuffer_Grow, 1);
    // eBuffer_Text stores the characters alone, so the U8 zero after it supplies the terminator
    // that the first string read stops at. eBuffer_String adds its own, which takes "cd" from
    // position 3 to 6.
    ASSERT_EQ(b.Write(eBuffer_Text, Text("ab")), 0);
    EXPECT_EQ(b.position, 2);
    ASSERT_EQ(b.Write(eBuffer_U8, Real(0)), 0);
    ASSERT_EQ(b.Write(eBuffer_String, Text("cd")), 0);
    EXPECT_EQ(b.position, 6);
    ASSERT_EQ(b.Write(eBuffer_String, Real(2.5)), 0);   // a number is written as its text
    b.Seek(eBuffer_SeekStart, 0);
    Out first, second, third;
    ASSERT_EQ(b.Read(eBuffer_String, first.v), 0);
    EXPECT_EQ(first.str(), "ab");
    EXPECT_EQ(b.position, 3);
    ASSERT_EQ(b.Read(eBuffer_Text, second.v), 0);   // read alike, past the terminator
    EXPECT_EQ(second.str(), "cd");
    EXPECT_EQ(b.position, 6);
    ASSERT_EQ(b.Read(eBuffer_String, third.v), 0);
    EXPECT_EQ(third.str(), "2.50");

    // A text without terminator ends at `used`; beyond it a read gives the empty text.
    IBuffer loaded;
    ASSERT_EQ(loaded.WriteBytes("abc", 1, 3), 3);
    loaded.Seek(eBuffer_SeekStart, 0);
    Out text;
    ASSERT_EQ(loaded.Read(eBuffer_String, text.v), 0);
    EXPECT_EQ(text.str(), "abc");
    // The position moves by the three characters plus one for a terminator, even though none is
    // stored, and so ends one past the data.
    EXPECT_EQ(loaded.position, 4);
    Out peeked;
    loaded.Peek(0, eBuffer_String, peeked.v);
    EXPECT_EQ(ValueKind(peeked.v), VALUE_REAL);   // peeks of texts give real 0

    // The string pair: a null text travels as the one-character text with byte 4.
    Buffer_Standard s(4, eBuffer_Grow, 1);
    ASSERT_EQ(s.WriteString("hello"), 0);
    ASSERT_EQ(s.WriteString(nullptr), 0);
    s.Seek(eBuffer_SeekStart, 0);
    char* hello = s.ReadString();
    char* null = s.ReadString();
    EXPECT_STREQ(hello, "hello");
    EXPECT_STREQ(null, "\x04");
    // ReadString hands its caller a block of its own, which has to go back through
    // MemoryManager::Free.
    MemoryManager::Free(hello);
    MemoryManager::Free(null);
    // With the position at the end there is no text left, and ReadString answers null. That
    // differs from a stored null text, which comes back as the one-character text.
    s.Seek(eBuffer_SeekEnd, 0);
    EXPECT_EQ(s.ReadString(), nullptr);
}

TEST(BufferClass, PeeksAndPokesStayInsideAndWrapAcrossTheEnd)
{
    for (int32_t type : {eBuffer_Fixed, eBuffer_Grow}) {
        Buffer_Standard b(4, type, 1);
        // The slot starts out undefined, so finding it still undefined shows that a peek outside
        // the buffer writes nothing to it, not even a zero.
        Out untouched;
        b.Peek(-1, eBuffer_U8, untouched.v);
        b.Peek(3, eBuffer_U16, untouched.v);
        EXPECT_EQ(ValueKind(untouched.v), VALUE_UNDEFINED);
        // Bytes 2 to 5 are needed but only 2 and 3 exist, so nothing is stored. The growing buffer
        // refuses as well: a poke does not enlarge it.
        b.Poke(2, eBuffer_U32, Real(0xFFFFFFFF));
        EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0, 0, 0}));
        EXPECT_EQ(b.size, 4);
        b.Poke(2, eBuffer_U16, Real(0x0201));
        EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0, 1, 2}));
    }
    Buffer_Standard w(4, eBuffer_Wrap, 1);
    w.Poke(2, eBuffer_U32, Real(0x44332211));
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x33, 0x44, 0x11, 0x22}));
    Out out;
    w.Peek(3, eBuffer_U16, out.v);
    EXPECT_EQ(out.num(), 0x3322);   // byte 3 low, byte 0 high
    w.Peek(7, eBuffer_U8, out.v);   // offsets are taken modulo the size
    EXPECT_EQ(out.num(), 0x22);
    // Seven bytes, terminator included, start at offset 1: a, b, c land on 1 to 3, d on 0, then e,
    // f and the zero overwrite 1 to 3.
    w.Poke(1, eBuffer_String, Text("abcdef"));   // longer than the buffer: the last bytes win
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{'d', 'e', 'f', 0}));
    EXPECT_EQ(w.position, 0);
}

TEST(BufferClass, Seeks)
{
    Buffer_Standard b(10, eBuffer_Fixed, 1);
    // An offset from the end counts backwards: 10 - 3 = 7. A negative one would land past the end
    // and is clamped to the size.
    EXPECT_EQ(b.Seek(eBuffer_SeekEnd, 3), 7);
    EXPECT_EQ(b.Seek(eBuffer_SeekEnd, -3), 10);
    EXPECT_EQ(b.Seek(eBuffer_SeekStart, -5), 0);
    EXPECT_EQ(b.Seek(eBuffer_SeekStart, 50), 50);   // no upper clamp
    EXPECT_EQ(b.Seek(eBuffer_SeekRelative, -60), 0);
    EXPECT_EQ(b.Seek(7, 3), 0);   // unknown base

    Buffer_Standard w(10, eBuffer_Wrap, 4);
    // 12 modulo 10 gives position 2, and crossing the end once adds 10 modulo 4 = 2 to the phase.
    // Going back across the start takes that phase away again.
    EXPECT_EQ(w.Seek(eBuffer_SeekRelative, 12), 2);
    EXPECT_EQ(w.phase, 2);
    EXPECT_EQ(w.Seek(eBuffer_SeekRelative, -4), 8);   // back across the start
    EXPECT_EQ(w.phase, 0);
    // Both large offsets are multiples of the size 10, so the position comes back to 8 each time.
    EXPECT_EQ(w.Seek(eBuffer_SeekRelative, -2000000000), 8);
    EXPECT_EQ(w.Seek(eBuffer_SeekRelative, 2000000000), 8);
}

TEST(BufferClass, ResizeKeepsBytesZeroesNewOnesAndResetsAPositionPastTheEnd)
{
    Buffer_Standard b(16, eBuffer_Fixed, 8);
    b.Fill(0, -1, eBuffer_U8, Real(0xAA), 1, false);
    b.Seek(eBuffer_SeekStart, 12);
    // Position 12 lies outside the eight remaining bytes and goes to 0, not to the new end. `used`
    // is cut to 8 and stays there when the buffer is enlarged again, since the new bytes have not
    // been written.
    EXPECT_EQ(b.Resize(8), 8);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(b.used, 8);
    EXPECT_EQ(b.Resize(16), 16);
    EXPECT_EQ(b.used, 8);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 8, 0u);
    EXPECT_EQ(b.Resize(-1), 16);   // refused: nothing changes
    EXPECT_EQ(b.Resize(0), 0);
}

TEST(BufferClass, SizeZeroBuffersNeitherLoopNorTouchMemory)
{
    // Wrap buffers take offsets modulo their size, which size 0 does not allow, so each access has
    // to end before that step.
    Buffer_Standard w(0, eBuffer_Wrap, 4);
    Out out;
    EXPECT_EQ(w.Write(eBuffer_U8, Real(1)), kBufferNoRoom);
    EXPECT_EQ(w.Read(eBuffer_U8, out.v), -1);
    w.Peek(0, eBuffer_U8, out.v);
    w.Poke(0, eBuffer_U8, Real(1));
    EXPECT_EQ(w.Seek(eBuffer_SeekRelative, 5), 0);
    EXPECT_EQ(w.WriteBytes("x", 1, 1), 0);
    Buffer_Standard f(0, eBuffer_Fixed, 1);
    EXPECT_EQ(f.Write(eBuffer_U8, Real(1)), kBufferNoRoom);
    f.Fill(0, -1, eBuffer_U8, Real(1), -1, true);
    Buffer_Fast fast(0, eBuffer_Fast, 1);
    EXPECT_EQ(fast.Write(eBuffer_U8, Real(1)), kBufferNoRoom);
}

TEST(BufferClass, FastBufferTakesOnlyBytesAndReadsReals)
{
    // The alignment 4 has no effect on a fast buffer: two bytes written in a row fill both places,
    // where padding would have moved the second to offset 4.
    Buffer_Fast b(2, eBuffer_Fast, 4);
    EXPECT_EQ(b.Write(eBuffer_S16, Real(1)), kBufferFastType);
    EXPECT_EQ(b.Write(eBuffer_U8, Real(257)), 0);
    EXPECT_EQ(b.Write(eBuffer_U8, Real(2)), 0);
    EXPECT_EQ(b.Write(eBuffer_U8, Real(3)), kBufferNoRoom);
    b.Seek(eBuffer_SeekStart, 0);
    Out out;
    EXPECT_EQ(b.Read(eBuffer_U8, out.v), 0);
    EXPECT_EQ(ValueKind(out.v), VALUE_REAL);
    EXPECT_EQ(out.num(), 1);
    // The fast buffer returns the type error itself and sets the value to 0, while a standard
    // buffer returns -1 for a type it cannot read.
    EXPECT_EQ(b.Read(eBuffer_U32, out.v), kBufferFastType);
    EXPECT_EQ(out.num(), 0);
    b.Peek(5, eBuffer_U8, out.v);
    EXPECT_EQ(ValueKind(out.v), VALUE_REAL);   // a fast peek always gives a real
    b.Poke(1, eBuffer_U8, Real(9));
    b.Peek(1, eBuffer_U8, out.v);
    EXPECT_EQ(out.num(), 9);
}

TEST(BufferClass, RawBytesOnEveryType)
{
    Buffer_Standard fixed(4, eBuffer_Fixed, 1);
    fixed.Seek(eBuffer_SeekStart, 2);
    EXPECT_EQ(fixed.WriteBytes("abcd", 1, 4), 2);   // cut short
    EXPECT_EQ(fixed.position, 4);
    EXPECT_EQ(fixed.WriteBytes("abcd", 1, 4), 0);

    Buffer_Standard grow(2, eBuffer_Grow, 1);
    grow.Seek(eBuffer_SeekStart, 1);
    // Two elements of two bytes each: the result counts bytes, not elements. Growth is to 1 + 4 =
    // 5 here, without the doubling of typed writes.
    EXPECT_EQ(grow.WriteBytes("abcd", 2, 2), 4);
    EXPECT_EQ(grow.size, 5);   // exactly what is needed
    EXPECT_EQ(grow.position, 5);

    Buffer_Standard wrap(4, eBuffer_Wrap, 1);
    wrap.Seek(eBuffer_SeekStart, 3);
    // From offset 3 the six bytes go to 3, 0, 1, 2, 3, 0, so e replaces a and f replaces b. The
    // position ends at (3 + 6) modulo 4 = 1.
    EXPECT_EQ(wrap.WriteBytes("abcdef", 1, 6), 6);
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{'f', 'c', 'd', 'e'}));
    EXPECT_EQ(wrap.position, 1);
    char back[6] = {};
    wrap.Seek(eBuffer_SeekStart, 3);
    EXPECT_EQ(wrap.ReadBytes(back, 1, 6), 6);
    EXPECT_EQ(std::string(back, 6), "efcdef");
    EXPECT_EQ(wrap.position, 1);
    // A null source and a negative count both store nothing and give 0.
    EXPECT_EQ(wrap.WriteBytes(nullptr, 1, 3), 0);
    EXPECT_EQ(wrap.WriteBytes("a", 1, -3), 0);
}

TEST(BufferClass, ServesTheSaveFormat)
{
    Buffer_Standard b(1, eBuffer_Grow, 1);
    ScriptValue values[3];
    SetReal(values[0], 2.5);
    InitValueString(&values[1], "text");
    InitValueString(&values[2], nullptr);
    for (ScriptValue& v : values)
        WriteValueToBuffer(&v, &b);
    b.Seek(eBuffer_SeekStart, 0);
    Out back[3];
    // The reader is not told what to expect: the kind of each value comes from the stream, so
    // values must be read in the order they were written. The null text still comes back as a
    // string.
    for (Out& o : back)
        ReadValueFromBuffer(&o.v, &b);
    EXPECT_EQ(back[0].num(), 2.5);
    EXPECT_EQ(back[1].str(), "text");
    EXPECT_EQ(ValueKind(back[2].v), VALUE_STRING);
    for (ScriptValue& v : values)
        ReleaseValue(v);
}

} // namespace
