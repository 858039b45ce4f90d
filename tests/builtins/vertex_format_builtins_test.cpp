// Vertex formats built through the built-in table: offsets, stride, bits and masks, ids never
// given twice, the begin/add/end protocol and its exact reports, deletion, and byte-order
// reversal by format.
#include "builtin_call_support.h"

#include "render/vertex/vertex_format.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the format built-ins by name and frees all formats after each test, before the base
// fixture is taken down.
struct VertexFormats : BuiltinTest {
    void TearDown() override
    {
        VertexFormat_FreeAll();
        BuiltinTest::TearDown();
    }
    // Runs the calls and answers what they reported.
    std::string Reports(const std::vector<std::pair<const char*, std::vector<ScriptValue>>>& calls)
    {
        // Reports go to standard output, so it is captured around the calls. Nothing may return
        // between this line and the matching read, or the capture would stay open.
        testing::internal::CaptureStdout();
        for (const auto& [name, args] : calls) {
            ScriptValue v = Call(name, args);
            ReleaseValue(v);
        }
        return testing::internal::GetCapturedStdout();
    }
    // Builds a whole format from add calls that take no arguments and answers its id. No format
    // may be open beforehand, since a second begin is refused with a report.
    int32_t Make(const std::vector<const char*>& adds)
    {
        Call("vertex_format_begin", {});
        for (const char* a : adds) Call(a, {});
        return int32_t(Real("vertex_format_end", {}));
    }
};

TEST_F(VertexFormats, LayoutBitsMasksAndIds)
{
    const int32_t a = Make({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    ASSERT_NE(a & kVertexFormatIdBit, 0);
    const VertexFormat* f = VertexFormat_Find(a);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->numElements, 3);
    // The position takes two floats (8 bytes), the colour 4 bytes and the texture coordinate two
    // floats, so the offsets are 0, 8 and 12 and the stride is 12 + 8 = 20.
    const int offsets[] = {0, 8, 12};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(f->elements[i].offset, offsets[i]);
        EXPECT_EQ(f->elements[i].bit, 1u << i);
    }
    EXPECT_EQ(f->stride, 20);
    // The element mask joins the three element bits, 1 + 2 + 4 = 7. The usage mask is 2 + 4 + 16 =
    // 22, that is bits 1, 2 and 4, so it depends on what the elements are for and not on their
    // order.
    EXPECT_EQ(f->elementMask, 7u);
    EXPECT_EQ(f->usageMask, 22u);
    ASSERT_NE(f->attribTable, nullptr) << "registered with the back end";

    const int32_t b = Make({"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_color",
                            "vertex_format_add_textcoord"});
    EXPECT_EQ(b, a + 1);
    // Position and normal take 12 bytes each and the colour 4, which puts the texture coordinate
    // at 28 and the end at 36.
    EXPECT_EQ(VertexFormat_Find(b)->stride, 36);
    EXPECT_EQ(VertexFormat_Find(b)->elements[3].offset, 28);
    const int32_t same = Make({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    EXPECT_EQ(same, b + 1) << "equal formats are not shared";
    // A format with no elements is still valid, takes an id and has stride 0.
    const int32_t empty = Make({});
    EXPECT_EQ(VertexFormat_Find(empty)->stride, 0);

    Call("vertex_format_delete", {R(a)});
    EXPECT_EQ(VertexFormat_Find(a), nullptr);
    Call("vertex_format_delete", {R(a)});   // unknown: nothing
    EXPECT_EQ(Make({}), empty + 1) << "a deleted id is not given again";
    EXPECT_NE(VertexFormat_Find(b), nullptr);
}

TEST_F(VertexFormats, ProtocolReports)
{
    // The order of the cases matters. The first four need no format open; the double begin then
    // leaves one open, which the last three need in order to get as far as the type and usage
    // checks.
    struct Case {
        std::vector<std::pair<const char*, std::vector<ScriptValue>>> calls;
        const char* report;
    } cases[] = {
        {{{"vertex_format_end", {}}}, "vertex_format_end(): Can't end format, you haven't started one yet."},
        {{{"vertex_format_add_colour", {}}}, "vertex_format_add_colour(): haven't started a new format."},
        {{{"vertex_format_add_texcoord", {}}}, "vertex_format_add_textcoord(): haven't started a new format."},
        {{{"vertex_format_add_custom", {R(1), R(1)}}}, "vertex_format_add_custom(): haven't started a new format."},
        {{{"vertex_format_begin", {}}, {"vertex_format_begin", {}}},
         "vertex_format_begin(): Can't start a new format, still creating another one."},
        {{{"vertex_format_add_custom", {R(7), R(1)}}}, "vertex_format_add_custom(): illegal types"},
        {{{"vertex_format_add_custom", {R(1), R(0)}}}, "vertex_format_add_custom(): illegal usage"},
        {{{"vertex_format_add_custom", {R(1), R(15)}}}, "vertex_format_add_custom(): illegal usage"},
    };
    for (Case& c : cases) {
        const std::string out = Reports(c.calls);
        EXPECT_NE(out.find(c.report), std::string::npos) << c.report << "\n" << out;
    }
    // The format left open by the double begin is still open: 32 adds fill it, the 33rd is refused.
    ASSERT_TRUE(VertexFormat_IsOpen());
    // Type 6 and usage 14 are accepted without a report, next to the refused 7 and 15. The element
    // takes 4 bytes and is the first of the 32, as the refused custom adds left nothing behind.
    EXPECT_EQ(Reports({{"vertex_format_add_custom", {R(6), R(14)}}}), "");
    for (int i = 1; i < 32; i++) Call("vertex_format_add_normal", {});
    EXPECT_NE(Reports({{"vertex_format_add_normal", {}}}).find("vertex_format_add_normal(): Too many elements"),
              std::string::npos);
    // Both arguments are valid here, so only the lack of room can be the reason for the refusal.
    EXPECT_NE(Reports({{"vertex_format_add_custom", {R(1), R(1)}}}).find("vertex_format_add_custom(): Too many elements"),
              std::string::npos);
    const VertexFormat* f = VertexFormat_Find(int32_t(Real("vertex_format_end", {})));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->numElements, 32);
    // One element of 4 bytes and 31 normals of 12 make 376.
    EXPECT_EQ(f->stride, 4 + 31 * 12);
    // The last element uses the top bit of a 32-bit mask, so a 33rd would have no bit left.
    EXPECT_EQ(f->elements[31].bit, 0x80000000u);
    EXPECT_EQ(f->elementMask, 0xFFFFFFFFu);
}

TEST_F(VertexFormats, EndianSwapByFormat)
{
    const int32_t id = Make({"vertex_format_add_position", "vertex_format_add_colour"});   // 12 bytes
    const VertexFormat* f = VertexFormat_Find(id);
    std::vector<uint8_t> data(24);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i);
    // The arguments after the data are the vertex count, start offset, size and wrap switch. A
    // size of -1 sets no bound, so both 12-byte vertices are swapped.
    VertexFormat_EndianSwap(f, data.data(), 2, 0, -1, false);
    // The 8-byte position is reversed as two separate 4-byte floats, not as one block. Byte 23
    // ends the second colour, so it takes the value from byte 20.
    const uint8_t want[8] = {3, 2, 1, 0, 7, 6, 5, 4};
    EXPECT_EQ(std::memcmp(data.data(), want, 8), 0);
    EXPECT_EQ(data[23], 20);

    // Bounded: only whole vertices inside the size; wrapping: the walk goes round the buffer.
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i);
    VertexFormat_EndianSwap(f, data.data(), 5, 12, 20, false);
    EXPECT_EQ(data[12], 12) << "(20 - 12) / 12 = 0 vertices";
    // The bounded call changed nothing, so each byte still equals its index. The first vertex has
    // its position at 16 to 23 and its colour at 0 to 3; the second fills 4 to 15, so no byte is
    // swapped twice.
    VertexFormat_EndianSwap(f, data.data(), 2, 16, 24, true);
    EXPECT_EQ(data[16], 19);
    EXPECT_EQ(data[0], 3) << "the first vertex's colour wraps to offset 0";
    EXPECT_EQ(data[4], 7) << "the second vertex starts at offset 4";

    VertexFormat stride0{};
    VertexFormat_EndianSwap(&stride0, data.data(), 100, 0, 24, true);   // nothing, and no division by 0
}

}  // namespace
