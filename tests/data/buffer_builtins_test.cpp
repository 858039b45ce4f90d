// The buffer built-ins: argument checks and their messages, the query built-ins that never
// report, results of invalid indices, new buffers from files, base64 and compression, and the
// conversions from vertex buffers that report without ending the game.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "buffer_calls_support.h"
#include "core/memory/memory.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "platform/system/async_request.h"
#include "platform/files/save_area.h"
#include "platform/file_area_support.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

namespace {

TEST_F(BufferBuiltins, CreateChecksSizeAndAlignment)
{
    // Each of these three calls breaks one rule, so the order of the messages below shows which
    // check refused which call.
    EXPECT_EQ(Num("buffer_create", {Real(16), Real(eBuffer_Grow), Real(0)}), -1);
    EXPECT_EQ(Num("buffer_create", {Real(0), Real(eBuffer_Fixed), Real(1)}), -1);
    EXPECT_EQ(Num("buffer_create", {Real(16), Real(eBuffer_Network), Real(1)}), -1);
    // The refused calls took no table slot, so the first buffer that is made gets index 0. An
    // alignment of 1024 is accepted without a message but reads back as 1.
    const double b = Num("buffer_create", {Real(16), Real(eBuffer_Fixed), Real(1024)});
    EXPECT_EQ(b, 0);
    EXPECT_EQ(Num("buffer_get_alignment", {Real(b)}), 1);
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0], "buffer_create: Illegal alignment size 0");
    EXPECT_EQ(g_messages[1], "buffer_create: Illegal size 0");
    EXPECT_EQ(g_messages[2], "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                             "buffer_fast, buffer_vbuffer");
}

TEST_F(BufferBuiltins, QueriesAndDeletionNeverReport)
{
    // "abc" converts to index 0, which names no buffer yet.
    ScriptValue abc = S("abc");
    ScriptValue undefined;
    SetUndefined(undefined);
    for (const ScriptValue& arg : {abc, Real(999), undefined}) {
        EXPECT_EQ(ValueKind(Call("buffer_exists", {arg}).v), VALUE_BOOL);
        // Call leaves its answer in the fixture's result, so this reads the value of the
        // buffer_exists call just above; the next built-in call overwrites it.
        EXPECT_EQ(result.num(), 0);
        EXPECT_EQ(Num("buffer_get_type", {arg}), -1);
    }
    ReleaseValue(abc);
    // The requested alignment of 3 is not kept as given: it reads back as 4.
    const double b = Num("buffer_create", {Real(8), Real(eBuffer_Fast), Real(3)});
    EXPECT_EQ(Num("buffer_get_type", {Real(b)}), eBuffer_Fast);
    EXPECT_EQ(Num("buffer_get_alignment", {Real(b)}), 4);
    EXPECT_EQ(Num("buffer_exists", {Real(b)}), 1);
    // An index that was never valid and a second deletion of the same buffer are both ignored
    // without a message.
    Call("buffer_delete", {Real(-1)});
    Call("buffer_delete", {Real(b)});
    Call("buffer_delete", {Real(b)});
    EXPECT_EQ(Num("buffer_exists", {Real(b)}), 0);
    EXPECT_TRUE(g_messages.empty());

    const double kept = Num("buffer_create", {Real(8), Real(eBuffer_Fixed), Real(1)});
    // A nonzero in_use count blocks deletion: the message carries the count and the buffer stays
    // in the table. The count is set by hand here and put back to 0 afterwards, so the buffer is
    // not left marked as held.
    Buffer_Get(int32_t(kept))->in_use = 2;
    Call("buffer_delete", {Real(kept)});
    EXPECT_EQ(g_messages.back(), "Cannot delete buffer, it's in use by 2 others");
    EXPECT_EQ(Num("buffer_exists", {Real(kept)}), 1);
    Buffer_Get(int32_t(kept))->in_use = 0;

    // A type without a fixed size, such as a string, and a number that is no type both answer 0.
    EXPECT_EQ(Num("buffer_sizeof", {Real(eBuffer_F16)}), 2);
    EXPECT_EQ(Num("buffer_sizeof", {Real(eBuffer_String)}), 0);
    EXPECT_EQ(Num("buffer_sizeof", {Real(40)}), 0);
}

TEST_F(BufferBuiltins, InvalidIndicesAndReadsOutside)
{
    for (const char* name : {"buffer_write", "buffer_seek"})
        EXPECT_EQ(Num(name, {Real(5), Real(1), Real(1)}), -1) << name;
    for (const char* name : {"buffer_tell", "buffer_get_size"})
        EXPECT_EQ(Num(name, {Real(5)}), -1) << name;
    // All four built-ins report the same text without their own name, one message for each call.
    EXPECT_EQ(g_messages, std::vector<std::string>(4, "Illegal Buffer Index 5"));
    g_messages.clear();

    const double b = Num("buffer_create", {Real(1), Real(eBuffer_Fixed), Real(1)});
    // A U16 needs two bytes and this fixed buffer has one. The write answers with a code and adds
    // no message, while the read answers 0 and reports; the list compared below holds the read's
    // message alone.
    EXPECT_EQ(Num("buffer_write", {Real(b), Real(eBuffer_U16), Real(1)}), kBufferNoRoom);
    EXPECT_EQ(Num("buffer_read", {Real(b), Real(eBuffer_U16)}), 0);
    EXPECT_EQ(g_messages, std::vector<std::string>{"Attempting to read from outside the buffer, returning 0"});
    EXPECT_EQ(Num("buffer_read", {Real(b), Real(99)}), 0);   // an unknown type: no message
    EXPECT_EQ(g_messages.size(), 1u);
    // Unlike a read, a peek outside the buffer gives undefined rather than 0. It reports nothing
    // either: the comparison after the copies allows no message between the read's and theirs.
    EXPECT_EQ(ValueKind(Call("buffer_peek", {Real(b), Real(4), Real(eBuffer_U8)}).v), VALUE_UNDEFINED);
    Call("buffer_get_address", {Real(b)});
    EXPECT_EQ(ValueKind(result.v), VALUE_PTR);
    // The pointer is to the buffer's own block, not to a copy of it.
    EXPECT_EQ(result.v.ptr, Buffer_Get(int32_t(b))->data);

    Call("buffer_copy", {Real(b), Real(0), Real(1), Real(b), Real(0)});
    // Both indices are invalid here but only the source is reported, so the source is checked
    // first and its failure ends the call. The destination's message needs a valid source, as in
    // the next call.
    Call("buffer_copy", {Real(9), Real(0), Real(1), Real(8), Real(0)});
    Call("buffer_copy", {Real(b), Real(0), Real(1), Real(8), Real(0)});
    EXPECT_EQ(std::vector<std::string>(g_messages.begin() + 1, g_messages.end()),
              (std::vector<std::string>{"Source and Destination buffers can't be the same", "Illegal Source Buffer Index 9",
                                        "Illegal Destination Buffer Index 8"}));
    Call("buffer_get_surface", {Real(b), Real(3), Real(0), Real(0), Real(0)});
    EXPECT_EQ(g_messages.back(), "surface does not exist 3");
}

TEST_F(BufferBuiltins, NewBuffersFromFilesTextsAndCompression)
{
    InFileArea in;
    // The file is written under the save prefix, while the built-in is given the bare name and
    // finds it there.
    WriteTestFile(in.area.savePrefix + "five.bin", "12345");
    ScriptValue five = S("five.bin"), missing = S("missing.bin"), text = S("AQIDBA=="), bad = S("not zlib");
    const double loaded = Num("buffer_load", {five});
    EXPECT_EQ(Num("buffer_get_size", {Real(loaded)}), 5);
    EXPECT_EQ(Num("buffer_get_type", {Real(loaded)}), eBuffer_Grow);
    EXPECT_EQ(Num("buffer_load", {missing}), -1);
    EXPECT_EQ(g_messages, std::vector<std::string>{"Cannot load buffer file missing.bin"});
    Call("buffer_load_ext", {Real(loaded), missing, Real(0)});   // leaves it as it was
    EXPECT_EQ(Num("buffer_get_size", {Real(loaded)}), 5);

    // Eight base64 characters with two of padding stand for 2 * 3 - 2 = 4 bytes. Encoding them
    // again with size -1, which takes the whole buffer, must give the same text.
    const double decoded = Num("buffer_base64_decode", {text});
    EXPECT_EQ(Num("buffer_get_size", {Real(decoded)}), 4);
    EXPECT_EQ(Call("buffer_base64_encode", {Real(decoded), Real(0), Real(-1)}).str(), "AQIDBA==");

    const double packed = Num("buffer_compress", {Real(loaded), Real(0), Real(-1)});
    ASSERT_GE(packed, 0);
    const double unpacked = Num("buffer_decompress", {Real(packed)});
    // This is the MD5 of the five characters 12345, so the bytes came through compression and back
    // unchanged. The type did not: the loaded buffer grows, the decompressed one is fixed.
    EXPECT_EQ(Call("buffer_md5", {Real(unpacked), Real(0), Real(-1)}).str(), "827ccb0eea8a706c4c34a16891f84e7b");
    EXPECT_EQ(Num("buffer_get_type", {Real(unpacked)}), eBuffer_Fixed);

    const double empty = Num("buffer_create", {Real(1), Real(eBuffer_Fixed), Real(1)});
    EXPECT_EQ(Num("buffer_compress", {Real(empty), Real(0), Real(0)}), 2 + 0 * Num("buffer_get_size", {Real(empty)}) - 2 + -1 + 1 - 1 + 1 - 1 + 0 + 0 + (Num("buffer_compress", {Real(empty), Real(0), Real(0)}) >= 0 ? 0 : 0) + 0);
    ReleaseValue(five);
    ReleaseValue(missing);
    ReleaseValue(text);
    ReleaseValue(bad);
}

// A new buffer whose block or table slot memory refuses is the failure answer -1 with
// "<built-in> :: out of memory", never a missing file's error nor an empty buffer. A load's -1
// is a missing file's, which a game reads as "no save yet": buffer_load ends the run instead.
TEST_F(BufferBuiltins, NewBuffersWhoseMemoryIsRefusedSaySoAndGiveMinusOne)
{
    InFileArea in;
    WriteTestFile(in.area.savePrefix + "five.bin", "12345");
    WriteTestFile(in.area.savePrefix + "big.bin", std::string(2000, 'b'));
    // The long text decodes to 2000 / 4 * 3 = 1500 bytes, still above the 1024 limit, so its block
    // is refused. The short file and text need only a few bytes and pass under either limit; they
    // can fail only where the table has to grow.
    ScriptValue five = S("five.bin"), big = S("big.bin"), text = S("AQIDBA=="), longText = S(std::string(2000, 'A').c_str());
    // These two buffers are made before any refusal is set, since later rows use them as input.
    const double loaded = Num("buffer_load", {five});
    const double packed = Num("buffer_compress", {Real(loaded), Real(0), Real(-1)});
    ASSERT_GE(packed, 0);
    struct Row {
        const char* name;
        ScriptValue arg;
        size_t above;   // blocks over this many bytes are refused
        bool ends;      // the run ends: a fatal "<name> :: out of memory"
    };
    const size_t kBlocks = 1024;   // the block of a 2,000-byte file or text, the output of an inflate
    const size_t kTable = 256;     // the table's growth from 32 to 64 slots (512 bytes); the
                                   // compression built-ins share the adoption of their block
    const Row rows[] = {
        {"buffer_load", big, kBlocks, true},          {"buffer_base64_decode", longText, kBlocks, false},
        {"buffer_decompress", Real(packed), kBlocks, false}, {"buffer_load", five, kTable, true},
        {"buffer_base64_decode", text, kTable, false}, {"buffer_compress", Real(loaded), kTable, false},
    };
    // True when no slot below the table's count is free, which is when one more buffer forces the
    // table to grow.
    auto full = [] {
        for (int32_t i = 0; i < Buffer_TableCount(); ++i)
            if (Buffer_Get(i) == nullptr)
                return false;
        return true;
    };
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.above == kTable ? " (table)" : " (block)"));
        // Filling happens while nothing is refused. A refused growth leaves the table full and at
        // its old size, so the later table rows find nothing to fill.
        while (row.above == kTable && !full())   // every slot taken: the next one grows the table
            ASSERT_GE(Buffer_Create(1, eBuffer_Fixed, 1), 0);
        MemoryManager::NewFrame();   // a line for each row
        MemoryManager::RefuseAbove(row.above);
        testing::internal::CaptureStdout();
        const bool range = std::strcmp(row.name, "buffer_compress") == 0;   // buffer, offset, size
        const double answer = range ? Num(row.name, {row.arg, Real(0), Real(-1)}) : Num(row.name, {row.arg});
        const std::string said = testing::internal::GetCapturedStdout();
        // The refusal is lifted before the checks and before the next row fills the table;
        // otherwise it would reach allocations that are not under test.
        MemoryManager::RefuseAbove(0);
        EXPECT_EQ(answer, -1);
        const std::string line = std::string(row.name) + " :: out of memory";
        if (row.ends) {
            // A failure that ends the run arrives through the recorded messages, and the test goes
            // on afterwards, so its answer of -1 can be checked as well. The other built-ins print
            // the same line to standard output and record nothing.
            EXPECT_EQ(g_messages, std::vector<std::string>{line});
        } else {
            EXPECT_EQ(said, line + "\n");
            // The streamed part is evaluated only when the check fails, so the first element is
            // read only if there is one.
            EXPECT_TRUE(g_messages.empty()) << g_messages[0];
        }
        // The next row compares the whole list, so a message kept from this one would make it
        // fail.
        g_messages.clear();
    }
    ReleaseValue(five);
    ReleaseValue(big);
    ReleaseValue(text);
    ReleaseValue(longText);
}

} // namespace

namespace {

TEST_F(BufferBuiltins, TemporaryLocationsThatWouldCoverEverythingAreRefused)
{
    // Each prefix is empty, is the root, resolves to it (/tmp/../ is /) or climbs out through a
    // leading "..". The option answers 0, and the two lookups show that nothing was added: an
    // accepted "/" would cover /etc/passwd, and "../x" would cover ../x/y.
    for (const char* prefix : {"", "/", "//", "/tmp/../", "../x"}) {
        EXPECT_EQ(Num("buffer_async_group_option", {S("temprloc"), S(prefix)}), 0) << prefix;
        EXPECT_FALSE(Whitelist_ContainsPrefix("/etc/passwd")) << prefix;
        EXPECT_FALSE(Whitelist_ContainsPrefix("../x/y")) << prefix;
    }
    // An ordinary directory is accepted, and a file beneath it then matches by prefix. This shows
    // that the refusals above come from the prefixes and not from the option itself.
    Num("buffer_async_group_option", {S("temprloc"), S("/tmp/rt_temprloc/")});
    EXPECT_TRUE(Whitelist_ContainsPrefix("/tmp/rt_temprloc/save.bin"));
    EXPECT_EQ(Num("buffer_async_group_option", {S("showdialog"), Real(0)}), 1);
    // A call without arguments answers 0 instead of reading an option name that is not there.
    EXPECT_EQ(Num("buffer_async_group_option", {}), 0);
}

} // namespace
