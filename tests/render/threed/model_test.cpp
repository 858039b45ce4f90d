// 3D models on the recording GL table: the saved text against a golden file, round trips
// through files and buffers, refused and short texts, and drawing through recorded batches
// (one per texture, reused, re-coloured, recorded anew when the slot's texture changed).
#include "render/recorded_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "data/buffer_table.h"
#include "render/threed/graphics_recorder.h"
#include "render/threed/model.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

namespace {

namespace fs = std::filesystem;

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Ten words from floats, with the integer fields given as integers.
void Add(int32_t id, int32_t kind, std::initializer_list<double> values)
{
    uint32_t w[10] = {};
    int i = 0;
    for (double d : values) {
        w[i] = ModelCommand_IsInteger(kind, i) ? uint32_t(int32_t(d)) : Bits(float(d));
        i++;
    }
    GR_Model_AddCommand(id, kind, w);
}

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Models : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        ASSERT_TRUE(Start());
        dir = fs::temp_directory_path() / ("models_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        GR_Model_FreeAll();
        Buffer_FreeAll();
        GR_SetDrawColour(0);
        fs::remove_all(dir);
        RecordedBackend::TearDown();
    }
    // A model of every kind of command once.
    int32_t Sample()
    {
        const int32_t id = GR_Model_Create();
        Add(id, kModelBegin, {4});
        Add(id, kModelVertex, {1, 2, 3});
        Add(id, kModelVertexColour, {1, 2, 3, 0xFFFFFF, 0.5});
        Add(id, kModelVertexTexture, {1, 2, 3, 0.25, 0.75});
        Add(id, kModelEnd, {});
        Add(id, kModelCylinder, {0, 0, 0, 10, 10, 20, 1, 2, 1, 24});
        Add(id, kModelEllipsoid, {-1.5, -1, -1, 1, 1, 1, 1, 1, 7});
        return id;
    }
    std::string Text(int32_t id)
    {
        const fs::path p = dir / "out.txt";
        EXPECT_TRUE(GR_Model_Save(id, p.c_str()));
        return Slurp(p);
    }
    bool LoadText(int32_t id, const std::string& text)
    {
        const fs::path p = dir / "in.txt";
        std::ofstream(p, std::ios::binary) << text;
        return GR_Model_Load(id, p.c_str());
    }
    fs::path dir;
};

TEST_F(Models, SavedTextMatchesTheGoldenFile)
{
    EXPECT_EQ(Text(Sample()), Slurp(fs::path(RUNNER_SOURCE_DIR) / "tests/render/model_saved.txt"));
}

TEST_F(Models, FileAndBufferRoundTripsKeepTheCommands)
{
    const int32_t a = Sample();
    const std::string saved = Text(a);
    const int32_t b = GR_Model_Create();
    ASSERT_TRUE(GR_Model_Load(b, (dir / "out.txt").c_str()));
    EXPECT_EQ(Text(b), saved);
    const C3DModel* m = GR_Model_Get(b);
    ASSERT_EQ(m->count, 7);
    EXPECT_EQ(m->commands[2]->value[3], 0xFFFFFFu);
    EXPECT_EQ(m->commands[5]->value[8], 1u);
    EXPECT_EQ(m->commands[5]->value[9], 24u);
    EXPECT_EQ(m->commands[0]->value[0], Bits(4));

    // Through a buffer: the writer leaves zero terminators and the position at the start; an
    // aligned buffer is read from its data.
    for (int alignment : {1, 8}) {
        const int32_t buffer = Buffer_Create(64, 1, alignment);
        ASSERT_TRUE(GR_Model_SaveBuffer(a, buffer));
        EXPECT_EQ(Buffer_Get(buffer)->position, 0);
        const int32_t c = GR_Model_Create();
        ASSERT_TRUE(GR_Model_LoadBuffer(c, buffer)) << alignment;
        EXPECT_EQ(Text(c), saved) << alignment;
        Buffer_Free(buffer);
    }
    EXPECT_FALSE(GR_Model_SaveBuffer(a, 999));
    EXPECT_FALSE(GR_Model_LoadBuffer(a, 999));
}

TEST_F(Models, TextsRefusedShortOrUnterminated)
{
    const int32_t id = Sample();
    const struct {
        const char* text;
        bool ok;
        int count;
    } cases[] = {
        {"100 \n1\n2 1 2 3 0 0 0 0 0 0 0\n", false, 0},
        {"99\n1\n2 1 2 3 0 0 0 0 0 0 0\n", false, 0},
        {"", false, 0},
        {"100\n0\n2 1 2 3 0 0 0 0 0 0 0\n", true, 0},
        {"100", true, 0},
        {"100\r\n2\r\n\r\n2 1 2 3 0 0 0 0 0 0 0\r\n3 1 2 3 255.9 1", true, 2},   // last line unterminated
        {"100\n1000000000\n2 1 2 3\n", true, 1},   // the count allocates nothing by itself
        {"100\n-5\n2 1 2 3\n", true, 0},
        {"100\n2\n2 1 2 3 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0 0 0\n4 0 0 0 0 0 0 0 0 0 0\n", true, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadText(id, c.text), c.ok) << c.text;
        EXPECT_EQ(GR_Model_Get(id)->count, c.count) << c.text;
    }
    // The unterminated last line came in whole; its colour was truncated.
    LoadText(id, cases[5].text);
    const C3DModelCommand* last = GR_Model_Get(id)->commands[1];
    EXPECT_EQ(last->kind, 3);
    EXPECT_EQ(last->value[3], 255u);
    EXPECT_EQ(last->value[4], Bits(1));
    EXPECT_EQ(last->value[5], 0u);   // fields the line lacks read 0
    EXPECT_FALSE(GR_Model_Load(id, (dir / "missing.txt").c_str()));
    // A file that cannot be written (below a file) answers false.
    EXPECT_FALSE(GR_Model_Save(id, (dir / "in.txt" / "model.txt").c_str()));
}

TEST_F(Models, TableReusesTheLowestFreeId)
{
    const int32_t a = GR_Model_Create(), b = GR_Model_Create();
    GR_Model_Destroy(a);
    EXPECT_EQ(GR_Model_Create(), a);
    EXPECT_EQ(GR_Model_Create(), b + 1);
    Add(a + 100, kModelVertex, {1, 2, 3});   // an unknown id is ignored
    EXPECT_FALSE(GR_Model_Save(-1, (dir / "x").c_str()));
}

TEST_F(Models, DrawsRecordOncePerTextureAndRecolourPlainVertices)
{
    const int32_t id = GR_Model_Create();
    Add(id, kModelBegin, {kPrimTriangleStrip});
    Add(id, kModelVertex, {0, 0, 0});
    Add(id, kModelVertexColour, {1, 0, 0, 0x0000FF, 1});
    Add(id, kModelVertex, {0, 1, 0});
    Add(id, kModelVertex, {1, 1, 0});
    Add(id, kModelEnd, {});
    const int page = GR_Texture_Create(32, 32, false, 0, 0);
    C3DModel* m = GR_Model_Get(id);

    GR_SetDrawColour(0x00FF00);
    GR_Model_Draw(id, 0, 0, 0, -1);
    GR_Model_Draw(id, 0, 0, 0, page);
    ASSERT_EQ(m->batchCount, 2);
    ASSERT_EQ(m->first->batch.triangles.count, 6);   // the strip unrolled
    EXPECT_EQ(m->first->batch.colour, 0xFF00FF00u);

    // A command added later is not seen by the recorded batches.
    Add(id, kModelBlock, {0, 0, 0, 1, 1, 1, 1, 1});
    GLRecorder_Clear();
    GR_Model_Draw(id, 5, 0, 0, -1);
    GR_Model_Draw(id, 5, 0, 0, page);
    EXPECT_EQ(m->batchCount, 2);
    EXPECT_EQ(m->first->batch.triangles.count, 6);
    EXPECT_EQ(GLRecorder_Count("glDrawArrays"), 2);
    EXPECT_EQ(GLRecorder_Count("glGenBuffers"), 0);   // the buffers of the first draws serve again
    EXPECT_EQ(GLRecorder_Count("glBufferData"), 0);

    // Another draw colour changes the plain vertices only.
    GR_SetDrawColour(0x0000AA);
    GR_Model_Draw(id, 0, 0, 0, -1);
    int plain = 0, marked = 0;
    for (int i = 0; i < m->first->batch.triangles.count; i++) {
        const uint32_t c = m->first->batch.triangles.data[i].colour;
        plain += c == 0xFF0000AAu;
        marked += c == 0xFF0000FFu;
    }
    EXPECT_EQ(plain, 4);
    EXPECT_EQ(marked, 2);

    // A freed slot taken again by another texture records anew.
    GR_Texture_Free(page);
    const int again = GR_Texture_Create(16, 16, false, 0, 0);
    ASSERT_EQ(again, page);
    GR_Model_Draw(id, 0, 0, 0, page);
    EXPECT_EQ(m->batchCount, 2);
    EXPECT_EQ(m->last->batch.triangles.count, 6 + 36);
    GR_Texture_Free(again);
}

TEST_F(Models, OnlyExplicitColoursNeverRecolour)
{
    const int32_t id = GR_Model_Create();
    Add(id, kModelBegin, {kPrimPointList});
    Add(id, kModelVertexColour, {1, 0, 0, 0x0000FE, 1});
    Add(id, kModelEnd, {});
    GR_Model_Draw(id, 0, 0, 0, -1);
    C3DModel* m = GR_Model_Get(id);
    EXPECT_EQ(m->first->batch.colour, 1u);
    GR_SetDrawColour(0x123456);
    GR_Model_Draw(id, 0, 0, 0, -1);
    EXPECT_EQ(m->first->batch.points.data[0].colour, 0xFF0000FFu);
}

}  // namespace
