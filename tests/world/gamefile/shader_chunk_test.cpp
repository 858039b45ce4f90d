// The SHDR chunk: records in chunk order with empty slots skipped, texts, attribute names and
// blobs read as written, every offset checked against the file; without a device every shader
// is marked invalid and the game still loads.
#include <gtest/gtest.h>

#include <string>

#include "render/shaders/shader_table.h"
#include "world/loader_support.h"

namespace {

const char kGame[] =
    "name shaders\n"
    "shader sh_a\n  type 2\n  source 3 \"vertex a\"\n  source 4 \"fragment a\"\n  source 8 \"eight\"\n"
    "  attributes in_Position in_Colour1\nend\n"
    "empty_shader\n"
    "shader sh_b\n  source 3 \"vertex b\"\n  source 4 \"fragment b\"\n  extension 2\nend\n"
    "shader sh_c\n  extension 0\nend\n";

class ShaderChunkTest : public LoaderTest {
public:
    void TearDown() override
    {
        Shader_FreeTable();
        LoaderTest::TearDown();
    }
    // File offset of word i of the n-th record (by its slot in the chunk's list).
    uint64_t Record(int slot) const { return Word(Chunk("SHDR").payload + 4 + 4 * uint64_t(slot)); }
};

TEST_F(ShaderChunkTest, RecordsTextsAttributesAndBlobs)
{
    Build(kGame);
    // Blob 1 of sh_b: the two bytes "ve" of its vertex text; blob 6 its fragment text.
    const uint64_t b = Record(2);
    Put(b + 48, TextOffset("vertex b"));
    Put(b + 52, 2);
    Put(b + 88, TextOffset("fragment b"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(Refusal(), "");
    const std::string log = testing::internal::GetCapturedStdout();

    ASSERT_EQ(Shader_Count(), 3) << "the empty slot makes no record";
    CShader* a = Shader_Get(0);
    CShader* sb = Shader_Get(1);
    CShader* c = Shader_Get(2);
    EXPECT_STREQ(a->name, "sh_a");
    EXPECT_EQ(sb->index, 1);
    EXPECT_EQ(a->type, 2);
    EXPECT_EQ(sb->type, 1) << "bit 31 cleared";
    EXPECT_STREQ(a->texts[2], "vertex a");
    EXPECT_STREQ(a->texts[7], "eight");
    EXPECT_EQ(a->texts[0], nullptr);
    ASSERT_EQ(a->attribCount, 2);
    EXPECT_STREQ(a->attribNames[1], "in_Colour1");
    for (const uint8_t* blob : a->blobs) EXPECT_EQ(blob, nullptr) << "no extension block";
    ASSERT_NE(sb->blobs[0], nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sb->blobs[0]), 2), "ve");
    EXPECT_EQ(sb->blobSizes[0], 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(sb->blobs[5]), "fragment b");
    for (const uint8_t* blob : c->blobs) EXPECT_EQ(blob, nullptr) << "version 0 has no blobs";

    EXPECT_EQ(Shader_FindByName("sh_b"), 1);
    EXPECT_EQ(Shader_FindByName("sh_"), -1);
    for (int i = 0; i < 3; i++) EXPECT_STREQ(Shader_Get(i)->error, "Invalid shader") << "no device: nothing compiled";
    EXPECT_NE(log.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_c\":\n"),
              std::string::npos);
}

TEST_F(ShaderChunkTest, OffsetsOutsideTheFileRefuseIt)
{
    struct Case {
        const char* what;
        int slot;
        uint64_t word;      // byte offset in the record
        uint32_t value;     // relative to the file size when `beyond`
        bool beyond;
    } cases[] = {
        {"entry", 0, ~uint64_t(0), 0, true},
        {"name", 0, 0, 4, true},
        {"text", 0, 8 + 4 * 3, 1, true},
        {"attribute count", 0, 40, 0x40000000, false},
        {"attribute name", 0, 44, 2, true},
        {"blob", 2, 48, 1, true},
        {"blob size", 2, 52, 0x7FFFFFFF, false},
    };
    for (const Case& c : cases) {
        Build(kGame);
        const uint64_t at = Record(c.slot);
        uint32_t value = c.beyond ? uint32_t(image_.size()) + c.value : c.value;
        if (c.word == ~uint64_t(0)) Put(Chunk("SHDR").payload + 4, value);
        else Put(at + c.word, value);
        if (c.what == std::string("blob size")) Put(at + 48, TextOffset("vertex b"));
        testing::internal::CaptureStdout();
        const std::string refusal = Refusal();
        testing::internal::GetCapturedStdout();
        EXPECT_NE(refusal, "") << c.what;
        Shader_FreeTable();
        TearDown();
        SetUp();
    }
}

}  // namespace
