// What vector and skeleton draws queue on the recording back end: a vector fill's fringe
// quads only while anti-aliasing is on, and a skeleton drawn in red at half alpha carrying
// that colour in every vertex.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/skeleton_scramble.h"
#include "assets/skeleton_sprite.h"
#include "assets/sprite.h"
#include "assets/vector_draw.h"
#include "gamebuild/vector_shapes.h"
#include "render/recorded_support.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

namespace {

namespace vec = gb::vec;

struct Vertex {
    float x, y;
    uint32_t colour;
};

class VectorSkeletonRecorded : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        ASSERT_TRUE(Start());
    }
    void TearDown() override
    {
        g_VectorAA = false;
        Graphics_ResetBatch();
        GR_Texture_FreeAll();
        RecordedBackend::TearDown();
    }
    // The vertices queued since the last call (position and colour), in either layout.
    std::vector<Vertex> Queued()
    {
        const BatchView view = Graphics_BatchView();
        std::vector<Vertex> out;
        for (int i = 0; i < view.count; ++i) {
            const uint8_t* at = view.storage + size_t(i) * size_t(view.stride);
            if (view.format == kFormatTextured) {
                TexturedVertex v;
                std::memcpy(&v, at, sizeof v);
                out.push_back({v.x, v.y, v.colour});
            } else if (view.format == kFormatColour) {
                ColourVertex v;
                std::memcpy(&v, at, sizeof v);
                out.push_back({v.x, v.y, v.colour});
            }
        }
        Graphics_ResetBatch();
        return out;
    }
};

TEST_F(VectorSkeletonRecorded, FringeVerticesOnlyWithAntiAliasing)
{
    // A solid red triangle (0,0), (20,0), (0,20) in pixels, each edge with a fringe.
    vec::Shapes s;
    s.version = 6;
    vec::Item item;
    item.id = 1;
    vec::Group g;
    vec::Fill red;
    red.colour = 0xFF0000FF;
    g.fills.push_back(red);
    vec::Part p;
    p.fill_vertices = {0, 0, 400, 0, 0, 400};
    p.fill_triangles = {0, 1, 2};
    p.fill_fringe = {0, 1, 1, 2, 2, 0};
    p.fill_offsets = {-1, -1, 1, -1, -1, 1};
    g.parts.push_back(p);
    item.groups.push_back(g);
    s.items.push_back(item);
    s.bounds[1] = s.bounds[3] = 400;
    vec::Frame f;
    f.placements.push_back(vec::Placement{});
    s.frames.push_back(f);
    const std::vector<uint8_t> bytes = vec::write(s);
    CSprite sprite;
    ASSERT_TRUE(sprite.ReadVectorData(bytes.data(), bytes.size(), 0, 0, nullptr, 0));

    Queued();
    const struct {
        bool antiAlias;
        size_t vertices;
    } cases[] = {{false, 3}, {true, 3 + 3 * 6}, {false, 3}};
    for (const auto& c : cases) {
        g_VectorAA = c.antiAlias;
        sprite.DrawVectorFrame(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<Vertex> v = Queued();
        ASSERT_EQ(v.size(), c.vertices) << c.antiAlias;
        // The fill comes last: opaque red where placed.
        const Vertex& fill = v[v.size() - 3];
        EXPECT_EQ(fill.x, 10.0f);
        EXPECT_EQ(fill.colour & 0xFFFF00u, 0u) << std::hex << fill.colour;
        EXPECT_GE(fill.colour & 0xFF, 0xFEu);
        EXPECT_GE(fill.colour >> 24, 0xFEu);
        if (c.antiAlias) {
            // The first fringe quad: inner p as the fill's, outer p past it by its offset,
            // faded out.
            EXPECT_EQ(v[0].colour, fill.colour);
            EXPECT_EQ(v[0].x, 10.0f);
            EXPECT_LT(v[2].x, 10.0f);
            EXPECT_EQ(v[2].colour >> 24, 0u);
        }
    }
    sprite.Clear();
}

TEST_F(VectorSkeletonRecorded, SkeletonDrawnRedAtHalfAlphaColoursItsVertices)
{
    // As a game file holds it: the scrambled texts, then the page's PNG.
    std::vector<uint8_t> block;
    int32_t lengths[3] = {};
    const char* names[3] = {"hero.json", "hero.atlas", "hero.png"};
    for (int i = 0; i < 3; ++i) {
        std::ifstream in(std::string(TEST_GAMES_DIR "/skeleton/") + names[i], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (i < 2)
            Skeleton_ScrambleText(bytes.data(), bytes.size());
        lengths[i] = int32_t(bytes.size());
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    CSkeletonSprite skeleton(block.data(), lengths[0], lengths[1], lengths[2], 32, 32);
    ASSERT_TRUE(skeleton.IsValid()) << skeleton.error;
    Queued();
    skeleton.DrawFrame(0, 100, 100, 1, 1, 0, 0x0000FF, 0.5f);
    const std::vector<Vertex> v = Queued();
    ASSERT_FALSE(v.empty()) << "the region and the mesh are drawn";
    for (const Vertex& vertex : v)
        EXPECT_EQ(vertex.colour, 0x7F0000FFu);
}

}  // namespace
