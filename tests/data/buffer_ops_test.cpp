// Whole-buffer operations: the range rules of saving, loading, copying and hashing on plain and
// wrap buffers, both fill layouts, base64 decoding of only the decoded bytes, and compression;
// files, digests, base64 and zlib streams checked against md5sum, sha1sum, base64 and python3.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "buffer_support.h"
#include "core/memory/memory.h"
#include "platform/file_area_support.h"

namespace {

// Gives what the command prints to standard output, or the empty text if it cannot be started. The
// exit status is dropped, so callers judge by the output or by the files left behind.
std::string Shell(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char chunk[256];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;)
        out.append(chunk, n);
    // pclose waits for the command to end, so a file the command writes is complete before the
    // test loads it.
    pclose(p);
    return out;
}

void Set(IBuffer& b, const std::vector<uint8_t>& bytes)
{
    // Stores straight into the block, so position and `used` stay as they were. The shorter of the
    // list and the buffer sets the end.
    for (size_t i = 0; i < bytes.size() && i < size_t(b.size); ++i)
        b.data[i] = bytes[i];
}

std::vector<uint8_t> Counting(int n)
{
    std::vector<uint8_t> v;
    // Each byte equals its own offset, so the result of a copy shows which offsets it was read
    // from.
    for (int i = 0; i < n; ++i)
        v.push_back(uint8_t(i));
    return v;
}

TEST(BufferOps, SaveWritesTheClampedRangeAndLoadFollowsTheDestinationType)
{
    InFileArea in;
    Buffer_Standard four(4, eBuffer_Fixed, 1);
    Set(four, {1, 2, 3, 4});
    // Offset 10 is clamped to the last byte, 3, and the length 5 is cut to the one byte left
    // there.
    ASSERT_TRUE(four.Save("last.bin", 10, 5));
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "last.bin"), "\x04");
    // A length of -1 means everything up to the end.
    ASSERT_TRUE(four.Save("tail.bin", 1, -1));
    EXPECT_EQ(ReadTestFile(in.area.savePrefix + "tail.bin"), "\x02\x03\x04");

    WriteTestFile(in.area.savePrefix + "hundred.bin", std::string(100, 'x'));
    IBuffer empty;
    ASSERT_TRUE(empty.Load("hundred.bin", 0, -1, 0));
    EXPECT_EQ(empty.size, 100);

    Buffer_Standard fixed(10, eBuffer_Fixed, 1);
    WriteTestFile(in.area.savePrefix + "ten.bin", "abcdefghij");
    // Only two of the ten bytes fit behind offset 8. The rest is dropped and the load still counts
    // as a success.
    ASSERT_TRUE(fixed.Load("ten.bin", 0, -1, 8));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed.data), 10), std::string(8, '\0') + "ab");

    Buffer_Standard wrap(10, eBuffer_Wrap, 1);
    ASSERT_TRUE(wrap.Load("ten.bin", 0, -1, 8));   // continues at 0
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 10), "cdefghijab");
    // Here the offset 2 and the length 3 select from the file, and the last argument is the place
    // in the buffer.
    EXPECT_TRUE(wrap.Load("ten.bin", 2, 3, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 3), "cde");

    EXPECT_FALSE(fixed.Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(fixed.Load("http://example.com/ten.bin", 0, -1, 0));
    // The name does not exist under the save prefix, so the load falls back to the assets folder
    // beside the executable.
    WriteTestFile(in.area.exeDir + "/assets/bundled.bin", "XY");
    ASSERT_TRUE(fixed.Load("bundled.bin", 0, -1, 0));
    EXPECT_EQ(fixed.data[0], 'X');
}

TEST(BufferOps, CopyAndDigestsAcrossTheWrapEnd)
{
    Buffer_Standard wrap(10, eBuffer_Wrap, 1);
    Set(wrap, Counting(10));
    Buffer_Standard dest(6, eBuffer_Fixed, 1);
    wrap.Copy(8, 6, &dest, 0);
    EXPECT_EQ(Bytes(dest), (std::vector<uint8_t>{8, 9, 0, 1, 2, 3}));
    Buffer_Standard grow(0, eBuffer_Grow, 1);
    // Bytes 4 and 5 of the source go to offsets 3 and 4, so five bytes are needed. The gap in
    // front of them reads as zero.
    dest.Copy(4, -1, &grow, 3);   // a growing destination is made exactly large enough
    EXPECT_EQ(Bytes(grow), (std::vector<uint8_t>{0, 0, 0, 2, 3}));
    wrap.Copy(0, 4, &wrap, 8);    // into itself, across its own end
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{2, 3, 2, 3, 4, 5, 6, 7, 0, 1}));

    Buffer_Standard w4(4, eBuffer_Wrap, 1), f4(4, eBuffer_Fixed, 1), ref(8, eBuffer_Fixed, 1), ref2(2, eBuffer_Fixed, 1);
    Set(w4, {'a', 'b', 'c', 'd'});
    Set(f4, {'a', 'b', 'c', 'd'});
    Set(ref, {'c', 'd', 'a', 'b', 'c', 'd', 'a', 'b'});
    Set(ref2, {'c', 'd'});
    Out a, b, c, d;
    // From offset 2, eight bytes run round the wrap buffer twice as cdabcdab, which is what `ref`
    // holds. The fixed buffer stops at its end and hashes only "cd".
    w4.MD5(&a.v, 2, 8);
    ref.MD5(&b.v, 0, -1);
    f4.MD5(&c.v, 2, 8);
    ref2.MD5(&d.v, 0, -1);
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(c.str(), d.str());
    EXPECT_NE(a.str(), c.str());

    Buffer_Standard none(0, eBuffer_Fixed, 1);
    Out md5, sha;
    // The 7 is a marker: MD5 of an empty buffer leaves the slot alone, while SHA1 stores the
    // digest of zero bytes.
    SetReal(md5.v, 7);
    none.MD5(&md5.v, 0, -1);
    EXPECT_EQ(md5.num(), 7);   // untouched
    none.SHA1(&sha.v, 0, -1);
    EXPECT_EQ(sha.str(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(BufferOps, FillLayouts)
{
    Buffer_Standard packed(10, eBuffer_Fixed, 1);
    Set(packed, std::vector<uint8_t>(10, 0xEE));
    // 258 is 0x0102, stored as 2, 1. Nine bytes hold four whole values; the odd byte 8 is cleared
    // instead of taking half a value, and byte 9 lies outside the range.
    packed.Fill(0, 9, eBuffer_U16, Real(258), -1, true);
    EXPECT_EQ(Bytes(packed), (std::vector<uint8_t>{2, 1, 2, 1, 2, 1, 2, 1, 0, 0xEE}));

    Buffer_Standard aligned(10, eBuffer_Fixed, 4);
    Set(aligned, std::vector<uint8_t>(10, 0xEE));
    // With alignment 4 the values start at 0, 4 and 8, and the padding between them is written as
    // zero.
    aligned.Fill(0, -1, eBuffer_U8, Real(7), -1, true);
    EXPECT_EQ(Bytes(aligned), (std::vector<uint8_t>{7, 0, 0, 0, 7, 0, 0, 0, 7, 0}));

    Buffer_Standard strided(8, eBuffer_Fixed, 1);
    // A stride of 3 drops the fourth byte of each value. Two strides fit into eight bytes, and the
    // last two stay zero.
    strided.Fill(0, -1, eBuffer_U32, Real(0x04030201), 3, false);   // cut to the stride
    EXPECT_EQ(Bytes(strided), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 0, 0}));

    Buffer_Standard wide(16, eBuffer_Fixed, 1);
    wide.Fill(0, 8, eBuffer_F64, Real(1.5), -1, true);
    wide.Fill(8, 8, eBuffer_U64, Real(5), -1, true);
    EXPECT_EQ(Bytes(wide), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 5, 0, 0, 0, 0, 0, 0, 0}));

    Buffer_Standard wrap(4, eBuffer_Wrap, 1);
    wrap.Fill(3, 4, eBuffer_U8, Real(9), -1, true);   // runs across the end
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{9, 9, 9, 9}));
    // The encoding of an empty text has no bytes, so a loop that advanced by the encoded size
    // would never get further.
    wrap.Fill(0, -1, eBuffer_Text, Text(""), -1, true);   // an empty value still ends
}

TEST(BufferOps, Base64DecodeCopiesOnlyTheDecodedBytes)
{
    IBuffer three;
    ASSERT_TRUE(three.DecodeBase64("AQID", 0, -1));
    EXPECT_EQ(Bytes(three), (std::vector<uint8_t>{1, 2, 3}));
    IBuffer four;
    // Eight characters could hold six bytes, but the two padding signs reduce that to four, and
    // the empty buffer grows to exactly this size.
    ASSERT_TRUE(four.DecodeBase64("AQIDBA==", 0, -1));
    EXPECT_EQ(four.size, 4);
    Buffer_Standard fixed(6, eBuffer_Fixed, 1);
    Set(fixed, std::vector<uint8_t>(6, 0xEE));
    ASSERT_TRUE(fixed.DecodeBase64("AQID", 2, -1));
    // Byte 5 shows the limit: the four characters decode to three bytes, and nothing is stored
    // behind them.
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0xEE, 0xEE, 1, 2, 3, 0xEE}));
    EXPECT_FALSE(fixed.DecodeBase64(nullptr, 0, -1));
    Out text;
    fixed.EncodeBase64(&text.v, 2, 3);
    EXPECT_EQ(text.str(), "AQID");
}

TEST(BufferOps, CompressRoundTripsAndBadStreamsFail)
{
    Buffer_Standard b(5000, eBuffer_Fixed, 1);
    for (int i = 0; i < b.size; ++i)
        b.data[i] = uint8_t(i * 7 % 13);
    int32_t length = -1;
    uint8_t* packed = b.Compress(100, -1, &length);
    ASSERT_NE(packed, nullptr);
    // The final true gives the compressed block to `z`, which frees it. The inflated block stays
    // with the caller and is freed by hand.
    Buffer_Standard z(packed, length, eBuffer_Fixed, 1, true);
    int32_t outLength = 0;
    uint8_t* inflated = z.Decompress(&outLength);
    ASSERT_NE(inflated, nullptr);
    ASSERT_EQ(outLength, 4900);
    EXPECT_EQ(std::vector<uint8_t>(inflated, inflated + outLength), std::vector<uint8_t>(b.data + 100, b.data + 5000));
    MemoryManager::Free(inflated);

    Buffer_Standard none(0, eBuffer_Fixed, 1);
    EXPECT_EQ(none.Compress(0, -1, &length), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(b.Decompress(&outLength), nullptr);   // not a zlib stream
    // Decompress goes by `used`, not by the size, so lowering it cuts the stream. The three lost
    // bytes belong to the checksum that ends a zlib stream.
    z.used = length - 3;                             // truncated
    EXPECT_EQ(z.Decompress(&outLength), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("inflate failed with error:{0}"), std::string::npos);
    EXPECT_EQ(outLength, 0);
}

TEST(BufferOps, OutsideToolsAgree)
{
    InFileArea in;
    Buffer_Standard b(1000, eBuffer_Fixed, 1);
    // 31 is odd, so the bytes run through all 256 values before repeating, and 1000 of them cover
    // every one.
    for (int i = 0; i < b.size; ++i)
        b.data[i] = uint8_t(i * 31 + 7);
    ASSERT_TRUE(b.Save("ref.bin", 0, -1));
    const std::string file = in.area.savePrefix + "ref.bin";
    Out md5, sha, b64;
    b.MD5(&md5.v, 0, -1);
    b.SHA1(&sha.v, 0, -1);
    b.EncodeBase64(&b64.v, 0, -1);
    // The tools print the file name after the digest, so only the 32 hex digits of MD5, or the 40
    // of SHA-1, are compared.
    EXPECT_EQ(Shell("md5sum " + file).substr(0, 32), md5.str());
    EXPECT_EQ(Shell("sha1sum " + file).substr(0, 40), sha.str());
    // -w0 turns off the line breaks base64 would otherwise insert, which the encoder here does not
    // produce.
    EXPECT_EQ(Shell("base64 -w0 " + file), b64.str());

    int32_t length = 0;
    uint8_t* packed = b.Compress(0, -1, &length);
    ASSERT_NE(packed, nullptr);
    Buffer_Standard z(packed, length, eBuffer_Fixed, 1, true);
    ASSERT_TRUE(z.Save("ref.z", 0, -1));
    // Both sides are printed as hex, so that binary content can be compared as text.
    EXPECT_EQ(Shell("python3 -c \"import sys,zlib;sys.stdout.write(zlib.decompress(open(sys.argv[1],'rb').read()).hex())\" " +
                  in.area.savePrefix + "ref.z"),
              Shell("python3 -c \"import sys;sys.stdout.write(open(sys.argv[1],'rb').read().hex())\" " + file));

    // Streams of every level python3 writes inflate here; a truncated one does not.
    for (int level = 0; level <= 9; ++level) {
        const std::string name = "level" + std::to_string(level) + ".z";
        Shell("python3 -c \"import sys,zlib;open(sys.argv[2],'wb').write(zlib.compress(open(sys.argv[1],'rb').read()," +
            std::to_string(level) + "))\" " + file + " " + in.area.savePrefix + name);
        IBuffer loaded;
        ASSERT_TRUE(loaded.Load(name.c_str(), 0, -1, 0)) << level;
        int32_t outLength = 0;
        uint8_t* out = loaded.Decompress(&outLength);
        ASSERT_NE(out, nullptr) << level;
        EXPECT_EQ(std::vector<uint8_t>(out, out + outLength), Bytes(b)) << level;
        MemoryManager::Free(out);
    }
}

} // namespace
