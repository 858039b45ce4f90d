// Byte streams: growth, typed reads and writes, damaged lengths, positioning, hex text,
// shared copies, game files, and zlib compression checked against Python's zlib.
#include "core/memory/memory.h"
#include "core/streams/stream.h"
#include "core/stream_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Lets unique_ptr release a stream through CStream::Destroy instead of delete, also when an ASSERT
// leaves the test early.
struct StreamDeleter {
    void operator()(CStream* s) const { CStream::Destroy(s); }
};
using StreamPtr = std::unique_ptr<CStream, StreamDeleter>;

// Text made by ReadNewString and ToHexString goes back to MemoryManager, so plain delete would not
// match its allocation.
struct TextDeleter {
    void operator()(char* p) const { MemoryManager::Free(p); }
};
using TextPtr = std::unique_ptr<char, TextDeleter>;

// A stream holding the bytes, positioned at 0.
StreamPtr StreamOf(const std::string& bytes)
{
    StreamPtr s(new CStream(0));
    s->Write(bytes.data(), int64_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

// Takes the whole buffer whatever the position is. A buffer that grew by doubling can end in zeros
// past the written bytes, which is why several tests cut the result with substr.
std::string Contents(const CStream& s)
{
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), size_t(s.GetSize()));
}

// Copies the integer in the machine's own byte order, so the result is little-endian on a
// little-endian machine.
std::string LE32(int32_t v)
{
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

} // namespace

TEST(Stream, GrowsToFirstWriteThenDoubles)
{
    CStream s(0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    // Sizes after each 4-byte write: the first allocates exactly 4, the next doubles to 8, and the
    // third needs 12 and gets 16. The fourth fills those 16, and the fifth needs 20 and gets 32.
    const int64_t sizes[] = {4, 8, 16, 16, 32};
    for (int64_t expected : sizes) {
        ASSERT_TRUE(s.WriteInteger(7));
        EXPECT_EQ(s.GetSize(), expected);
    }
    // Bytes of the grown buffer beyond what was written read zero.
    for (int64_t i = 20; i < 32; ++i) EXPECT_EQ(s.GetBuffer()[i], 0);
}

TEST(Stream, TypedValuesHaveTheStoredLayoutAndReadBack)
{
    CStream s(0);
    s.WriteInteger(-2);
    s.WriteInt64(0x0102030405060708LL);
    s.WriteReal(-1.5);
    s.WriteBoolean(true);
    s.WriteString("hé");
    s.WriteString(nullptr);
    const int64_t written = s.GetPosition();
    // A boolean takes four bytes. A string is a 4-byte length and its bytes without a terminator:
    // "hé" is three bytes in UTF-8, and a null pointer is stored as length 0. The sum is 35.
    EXPECT_EQ(written, 4 + 8 + 8 + 4 + (4 + 3) + 4);

    const std::string bytes = Contents(s).substr(0, size_t(written));
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(bytes.substr(4, 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
    // The offsets follow from the sizes before them: 4 + 8 + 8 = 20 for the boolean, 24 for the
    // string's length and 24 + 7 = 31 for the null string.
    EXPECT_EQ(bytes.substr(20, 4), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(bytes.substr(24, 7), LE32(3) + "hé");
    EXPECT_EQ(bytes.substr(31, 4), LE32(0));

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), -2);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(s.ReadReal(), -1.5);
    EXPECT_TRUE(s.ReadBoolean());
    TextPtr text(s.ReadNewString());
    EXPECT_STREQ(text.get(), "hé");
    // Starts as a non-null value, so the check below shows that ReadString itself stored the NULL.
    char* none = reinterpret_cast<char*>(1);
    s.ReadString(&none);   // stored length 0: NULL, position past the length
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(s.GetPosition(), written);
}

TEST(Stream, ReadsAtOrNearTheEndGiveZeroWithoutOverrunning)
{
    // At the end nothing moves; with part of a value left, the rest is consumed.
    auto s = StreamOf("\x01\x02");
    s->SetPosition(2);
    EXPECT_EQ(s->ReadInteger(), 0);
    EXPECT_EQ(s->GetPosition(), 2);
    s->SetPosition(0);
    EXPECT_EQ(s->ReadInteger(), 0);
    EXPECT_EQ(s->GetPosition(), 2);

    auto t = StreamOf(std::string(7, '\x55'));
    EXPECT_EQ(t->ReadReal(), 0.0);   // 7 of 8 bytes: the first word reads, the second does not
    EXPECT_EQ(t->GetPosition(), 7);
    EXPECT_EQ(t->ReadNewString(), nullptr);

    auto u = StreamOf("abcdef");
    // Zero-filled, so the two bytes read from position 4 are followed by a terminator for the
    // string comparison.
    char out[16] = {};
    u->SetPosition(4);
    EXPECT_EQ(u->Read(out, 16), 2);
    EXPECT_STREQ(out, "ef");
    EXPECT_EQ(u->Read(out, 16), 0);
    EXPECT_EQ(u->Read(nullptr, 1), 0);
}

TEST(Stream, DamagedBlockLengthsAreRefused)
{
    // Negative and oversized lengths must never be used to read or allocate.
    const int32_t lengths[] = {-1, INT32_MIN, 5, INT32_MAX};
    // Four bytes follow the length, so 5 is the smallest length that is too large. INT32_MAX is
    // the extreme case: added to the position 4 in 32 bits, it would overflow.
    for (int32_t n : lengths) {
        SCOPED_TRACE(n);
        const std::string data = LE32(n) + "abcd";
        auto s = StreamOf(data);
        EXPECT_EQ(s->ReadNewString(), nullptr);
        // A refused length sends the position to the end, so later reads give zero instead of
        // taking the block's bytes for values.
        EXPECT_EQ(s->GetPosition(), s->GetSize());

        s = StreamOf(data);
        EXPECT_EQ(s->ReadStream(), nullptr);
        EXPECT_EQ(s->GetPosition(), s->GetSize());

        s = StreamOf(data);
        EXPECT_FALSE(s->SkipBlock());
        EXPECT_EQ(s->GetPosition(), s->GetSize());

        s = StreamOf(data);
        // ZDecompressStream writes log lines to standard output; capturing keeps them out of the
        // test's own output.
        testing::internal::CaptureStdout();
        EXPECT_EQ(s->ZDecompressStream(), nullptr);
        testing::internal::GetCapturedStdout();
    }

    // A length that fits exactly is fine; a length of 0 gives an empty stream.
    auto s = StreamOf(LE32(4) + "abcd" + LE32(0) + LE32(2) + "xy" + "!");
    TextPtr text(s->ReadNewString());
    EXPECT_STREQ(text.get(), "abcd");
    StreamPtr empty(s->ReadStream());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSize(), 0);
    // The first block takes 4 + 4 bytes and the empty one only its 4-byte length, which makes 12.
    EXPECT_EQ(s->GetPosition(), 12);
    EXPECT_TRUE(s->SkipBlock());
    // 12 + 4 + 2 = 18: the block is skipped and the "!" after it stays unread.
    EXPECT_EQ(s->GetPosition(), 18);
}

TEST(Stream, SubStreamIsAnIndependentCopy)
{
    auto s = StreamOf(LE32(3) + "xyz" + "tail");
    StreamPtr sub(s->ReadStream());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetPosition(), 0);
    EXPECT_EQ(Contents(*sub), "xyz");
    EXPECT_EQ(s->GetPosition(), 7);
    // Overwrites the first byte of the copy. In the source the same byte lies at offset 4, after
    // the length, and must still be "x".
    sub->Write("Q", 1);
    EXPECT_EQ(Contents(*s).substr(4, 3), "xyz");
}

TEST(Stream, SeekAndSetPositionStayInsideTheStream)
{
    auto s = StreamOf("0123456789");
    struct Case { int64_t offset; int origin; int64_t expected; };
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. Rows build
    // on each other: 3, then 3 + 2 = 5, then 10 - 4 = 6. A target outside 0 to 10 or an unknown
    // origin gives the end: in the seventh row 10 - 11 = -1 becomes 10.
    const Case cases[] = {
        {3, 0, 3}, {2, 1, 5}, {-4, 2, 6}, {0, 2, 10}, {-1, 0, 10}, {1, 2, 10},
        {-11, 1, 10}, {2, 3, 10}, {4, 0x10000, 4},   // origin is 16 bits: 0x10000 is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(s->Seek(c.offset, c.origin), c.expected);
        // Pins the position for the next row, so one wrong Seek does not upset the rows after it.
        s->SetPosition(c.expected);
    }
    EXPECT_FALSE(s->SetPosition(11));
    EXPECT_FALSE(s->SetPosition(-1));
    // Both refused calls leave the position where the last row put it.
    EXPECT_EQ(s->GetPosition(), 4);
}

TEST(Stream, HexTextForm)
{
    auto s = StreamOf("\x0A\xFF");
    EXPECT_EQ(s->ToHexString(), nullptr);   // position 0
    // The text covers the bytes before the position, so two bytes give four upper-case digits,
    // while position 0 has nothing to show.
    s->SetPosition(2);
    TextPtr hex(s->ToHexString());
    EXPECT_STREQ(hex.get(), "0AFF");

    // Only the leading run of valid pairs decodes; nothing after a bad pair.
    struct Case { const char* text; std::string bytes; };
    // In "12zz34" decoding stops at "zz", so the valid "34" is dropped too; in "abc" the single
    // "c" makes no pair. A bad first pair leaves the stream empty.
    const Case cases[] = {
        {"0aff", std::string("\x0A\xFF", 2)},
        {"0g12", ""},
        {"12zz34", "\x12"},
        {"abc", "\xAB"},
        {"00", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = StreamOf("old contents");
        // Moved off 0 so that the check for position 0 proves that FromHexString rewinds.
        t->SetPosition(3);
        t->FromHexString(c.text);
        EXPECT_EQ(t->GetPosition(), 0);
        EXPECT_EQ(Contents(*t), c.bytes);
    }
    auto t = StreamOf("keep");
    // Empty text changes nothing, unlike text with a bad first pair, which clears the old
    // contents.
    t->FromHexString("");
    EXPECT_EQ(Contents(*t), "keep");
}

TEST(Stream, CopyFromCopiesSharesAndTakesWholeSources)
{
    auto src = StreamOf("abcdefgh");
    src->SetPosition(2);

    CStream copy(0);
    // Copying starts at the source's position: from 2, three bytes are "cde", and the source moves
    // on to 5.
    EXPECT_EQ(copy.CopyFrom(src.get(), 3, false), 3);
    EXPECT_EQ(Contents(copy), "cde");
    // The position is at the end of a 3-byte buffer, so the write has to grow it to 6 while the
    // input pointer still refers to the old buffer. Those bytes must stay readable until they are
    // copied.
    EXPECT_EQ(copy.Write(copy.GetBuffer(), 3), 3);   // its own bytes, while it grows
    EXPECT_EQ(Contents(copy), "cdecde");
    EXPECT_EQ(src->GetPosition(), 5);

    CStream view(0);
    // Five of eight bytes are consumed, so a request for 100 gets "fgh". With sharing on, the view
    // points straight into the source's buffer, and its own position ends at 3.
    EXPECT_EQ(view.CopyFrom(src.get(), 100, true), 3);   // only what is left
    EXPECT_TRUE(view.IsView());
    EXPECT_EQ(view.GetBuffer(), src->GetBuffer() + 5);
    EXPECT_EQ(view.GetPosition(), 3);
    EXPECT_EQ(src->GetPosition(), 8);
    // Writing to a view gives it its own copy; the source is untouched.
    view.SetPosition(0);
    // Replaces "fg" and leaves the "h", which shows that the private copy holds all of the view's
    // bytes and not just the new ones.
    view.Write("XY", 2);
    EXPECT_FALSE(view.IsView());
    EXPECT_EQ(Contents(view), "XYh");
    EXPECT_EQ(Contents(*src), "abcdefgh");

    CStream whole(0);
    whole.Write("<", 1);
    src->SetPosition(4);
    // A count of 0 takes the whole source from its start, although its position is 4. Sharing is
    // requested, but this stream already holds "<", so the bytes are appended as a copy.
    EXPECT_EQ(whole.CopyFrom(src.get(), 0, true), 8);
    EXPECT_FALSE(whole.IsView());
    EXPECT_EQ(Contents(whole).substr(0, 9), "<abcdefgh");
    EXPECT_EQ(src->GetPosition(), 8);
    EXPECT_EQ(whole.CopyFrom(src.get(), -1, false), 0);
}

TEST(Stream, ReadFileTakesTheFileFromAnOffset)
{
    TempHome home;
    WriteFileBytes(home.File("data.bin"), "0123456789");
    CStream s(0);
    EXPECT_TRUE(s.ReadFile(home.File("data.bin").c_str(), 4));
    EXPECT_EQ(Contents(s), "456789");
    // An offset equal to the file's length succeeds and gives an empty stream; one byte further is
    // a failure.
    EXPECT_TRUE(s.ReadFile(home.File("data.bin").c_str(), 10));
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_FALSE(s.ReadFile(home.File("data.bin").c_str(), 11));
    EXPECT_FALSE(s.ReadFile(home.File("missing.bin").c_str(), 0));
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

namespace {

// Data that compresses partly: text runs mixed with random bytes, over several windows.
std::string SampleData()
{
    std::string data;
    // 150,000 bytes exceed four of deflate's 32 KiB windows. The random parts are seeded with the
    // line number, so every run builds the same data.
    for (int i = 0; data.size() < 150000; ++i) {
        data += "line " + std::to_string(i) + " of the sample text, repeated often\n";
        if (i % 50 == 0) data += RandomBytes(700, uint32_t(i));
    }
    return data;
}

// Checks the ten streams made by Deflate against the input, then writes zlib's own stream for each
// level and one that needs a preset dictionary. A mismatch exits with 1, which RunCommand passes
// on as the status.
const char* kPython = R"PY(
import sys, zlib, os
d = sys.argv[1]
data = open(os.path.join(d, 'input.bin'), 'rb').read()
for level in range(10):
    ours = open(os.path.join(d, 'ours%d.z' % level), 'rb').read()
    if zlib.decompress(ours) != data:
        print('mismatch at level %d' % level)
        sys.exit(1)
    open(os.path.join(d, 'py%d.z' % level), 'wb').write(zlib.compress(data, level))
c = zlib.compressobj(6, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY, b'dictionary words')
open(os.path.join(d, 'dict.z'), 'wb').write(c.compress(data[:1000]) + c.flush())
print('ok')
)PY";

} // namespace

TEST(StreamCompression, InteroperatesWithPythonZlibAtEveryLevel)
{
    TempHome home;
    const std::string data = SampleData();
    WriteFileBytes(home.File("input.bin"), data);
    for (int level = 0; level <= 9; ++level) {
        auto src = StreamOf(data);
        CStream packed(0);
        ASSERT_EQ(src->Deflate(&packed, level), 0);
        EXPECT_EQ(src->GetPosition(), src->GetSize());
        // Deflate leaves the position at the end of the zlib stream, but the buffer can be larger;
        // only the part before the position belongs in the file.
        WriteFileBytes(home.File("ours" + std::to_string(level) + ".z"),
                       Contents(packed).substr(0, size_t(packed.GetPosition())));
    }
    WriteFileBytes(home.File("check.py"), kPython);
    int status = 0;
    const std::string out = RunCommand("python3 " + home.File("check.py") + " " + home.Path(), &status);
    ASSERT_EQ(status, 0) << out;

    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(level);
        auto packed = StreamOf(ReadFileBytes(home.File("py" + std::to_string(level) + ".z")));
        CStream plain(0);
        ASSERT_EQ(packed->Inflate(&plain), 0);
        EXPECT_EQ(plain.GetPosition(), int64_t(data.size()));
        // Comparing to a boolean keeps a mismatch from printing 150,000 bytes of data.
        EXPECT_TRUE(Contents(plain).substr(0, data.size()) == data);
    }

    // A stream that needs a preset dictionary counts as invalid.
    auto dict = StreamOf(ReadFileBytes(home.File("dict.z")));
    CStream plain(0);
    // -3 is zlib's data error; zlib itself answers a missing dictionary with a separate positive
    // code.
    EXPECT_EQ(dict->Inflate(&plain), -3);
}

TEST(StreamCompression, TruncatedDamagedAndTrailingInput)
{
    const std::string data = SampleData();
    auto src = StreamOf(data);
    CStream packed(0);
    ASSERT_EQ(src->Deflate(&packed, -1), 0);
    const std::string z = Contents(packed).substr(0, size_t(packed.GetPosition()));

    // The cuts leave nothing, one header byte, half the stream, and all but the last checksum
    // byte. Even the last, where the compressed data is complete, must fail.
    for (size_t cut : {size_t(0), size_t(1), z.size() / 2, z.size() - 1}) {
        SCOPED_TRACE(cut);
        auto in = StreamOf(z.substr(0, cut));
        CStream out(0);
        EXPECT_EQ(in->Inflate(&out), -3);
    }
    std::string damaged = z;
    // The low four bits of this byte name the compression method; zlib accepts only 8, and 0x79
    // gives 9.
    damaged[0] = 0x79;   // header check fails
    CStream out(0);
    EXPECT_EQ(StreamOf(damaged)->Inflate(&out), -3);

    // Bytes after the end of the zlib stream stay unread.
    auto in = StreamOf(z + "TRAILER");
    CStream plain(0);
    ASSERT_EQ(in->Inflate(&plain), 0);
    EXPECT_EQ(in->GetPosition(), int64_t(z.size()));

    EXPECT_EQ(StreamOf("x")->Deflate(&plain, 12), -2);   // a level zlib refuses
}

TEST(StreamCompression, EmptySourceStillMakesAZlibStream)
{
    CStream empty(0), packed(0), plain(0);
    ASSERT_EQ(empty.Deflate(&packed, -1), 0);
    // Even without data, a zlib stream has its header and checksum.
    EXPECT_GT(packed.GetPosition(), 0);
    packed.SetPosition(0);
    EXPECT_EQ(packed.Inflate(&plain), 0);
    EXPECT_EQ(plain.GetPosition(), 0);
}

TEST(StreamCompression, CompressedBlockRoundTrip)
{
    const std::string data = SampleData();
    auto src = StreamOf(data);
    // An odd starting position shows that ZCompressStream packs the source from its beginning and
    // then puts the position back.
    src->SetPosition(17);

    CStream file(0);
    file.WriteInteger(42);
    ASSERT_TRUE(file.ZCompressStream(src.get()));
    EXPECT_EQ(src->GetPosition(), 17);
    file.WriteInteger(43);

    // The block's length is the compressor's whole buffer: the zlib stream, then zeros.
    file.SetPosition(4);
    const int32_t blockLength = file.ReadInteger();
    auto check = StreamOf(data);
    CStream packed(0);
    check->Deflate(&packed, -1);
    EXPECT_EQ(blockLength, packed.GetSize());
    EXPECT_GE(blockLength, packed.GetPosition());

    file.SetPosition(0);
    EXPECT_EQ(file.ReadInteger(), 42);
    testing::internal::CaptureStdout();
    StreamPtr plain(file.ZDecompressStream());
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPosition(), 0);
    // The result can be longer than the data because it keeps the spare end of the decompression
    // buffer, so only the leading part is compared.
    EXPECT_GE(plain->GetSize(), int64_t(data.size()));
    EXPECT_TRUE(Contents(*plain).substr(0, data.size()) == data);
    // Reading 43 here proves that the zeros after the zlib stream were skipped along with the
    // block.
    EXPECT_EQ(file.ReadInteger(), 43);
    EXPECT_EQ(log, "ZDecompressStream " + std::to_string(blockLength) + "\nDone ZDecompressStream\n");

    // A damaged block gives NULL; the reader moves past it.
    std::string bad = LE32(8) + "garbage!" + LE32(44);
    auto damaged = StreamOf(bad);
    testing::internal::CaptureStdout();
    EXPECT_EQ(damaged->ZDecompressStream(), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(damaged->ReadInteger(), 44);
}
