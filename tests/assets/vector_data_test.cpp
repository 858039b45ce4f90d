// Vector shape data read back from what our writer makes: the header and part layouts of
// each format version, damaged data refused with their reasons, gradient colours, run-length
// masks, what reading sets on the sprite, and the point test of collision_shape.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "assets/sprite.h"
#include "assets/vector_data.h"
#include "gamebuild/vector_shapes.h"
#include "render/state/render_state.h"

namespace {

namespace vec = gb::vec;

// One shape item (id 7): a right triangle of 3 fill vertices and 1 triangle, in twentieths
// (0,0), (400,0), (0,400), solid red.
vec::Shapes Triangle(int32_t version)
{
    vec::Shapes s;
    s.version = version;
    vec::Item item;
    item.id = 7;
    vec::Group g;
    vec::Fill red;
    red.colour = 0xFF0000FF;
    g.fills.push_back(red);
    vec::Part p;
    p.fill_vertices = {0, 0, 400, 0, 0, 400};
    p.fill_triangles = {0, 1, 2};
    g.parts.push_back(p);
    item.groups.push_back(g);
    s.items.push_back(item);
    s.bounds[0] = 0, s.bounds[1] = 400, s.bounds[2] = 0, s.bounds[3] = 400;
    vec::Frame f;
    f.placements.push_back(vec::Placement{});
    s.frames.push_back(f);
    return s;
}

std::unique_ptr<VectorData> Read(const std::vector<uint8_t>& bytes, std::string* why = nullptr)
{
    char reason[200] = "";
    VectorData* v = Vector_Read(bytes.data(), bytes.size(), 0, reason, sizeof reason);
    if (why)
        *why = reason;
    return std::unique_ptr<VectorData>(v);
}

TEST(VectorData, EachVersionReadsItsHeaderAndParts)
{
    // Words of the part after its header: 6 for the vertices and 3 for the triangle.
    const struct {
        int32_t version;
        uint32_t firstWord;
        size_t partHeaderWords;
    } cases[] = {{4, 0, 8}, {5, 0x80000000u, 10}, {6, 0x80000000u, 12}, {8, 0x80000000u, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const std::vector<uint8_t> bytes = vec::write(Triangle(c.version));
        uint32_t first;
        std::memcpy(&first, bytes.data(), 4);
        EXPECT_EQ(first, c.firstWord);
        // header words, item count, kind, id, 4 bounds, group count, 3 group counts, fill kind
        // and colour, then the part; the timeline starts after it.
        const size_t header = c.version == 4 ? 1 : 2;
        const size_t timeline = 4 * (header + 1 + 2 + 4 + 1 + 3 + 2 + c.partHeaderWords + 9);
        int32_t frames;
        std::memcpy(&frames, bytes.data() + timeline + 4, 4);
        EXPECT_EQ(frames, 1);
        std::unique_ptr<VectorData> v = Read(bytes);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->version, c.version);
        ASSERT_EQ(v->items.size(), 1u);
        const VectorPart& p = v->items[0].groups[0].parts[0];
        EXPECT_EQ(p.fillVertices.size(), 3u);
        EXPECT_EQ(p.fillVertices[1].x, 400.0f);
        EXPECT_EQ(p.fillTriangles, (std::vector<uint16_t>{0, 1, 2}));
        EXPECT_EQ(v->timeline.bounds[1], 20.0f);   // twentieths become pixels
        ASSERT_EQ(v->timeline.frames.size(), 1u);
        EXPECT_EQ(v->timeline.frames[0].subshapes[0].multiply[3], 256);
    }
}

TEST(VectorData, DamagedDataAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        void (*spoil)(vec::Shapes&);
        const char* reason;
    };
    const Case cases[] = {
        {"a triangle past the vertices", [](vec::Shapes& s) { s.items[0].groups[0].parts[0].fill_triangles[2] = 3; },
         "fill triangle index 3 is past the part's 3 vertices"},
        {"a fill index past the fills", [](vec::Shapes& s) { s.items[0].groups[0].parts[0].fill = 1; },
         "fill index 1 is past the group's 1 fills"},
        {"a line index without colours", [](vec::Shapes& s) { s.items[0].groups[0].parts[0].line = 0; },
         "line index 0 is past the group's 0 line colours"},
        {"fringe offsets not one per vertex",
         [](vec::Shapes& s) { s.items[0].groups[0].parts[0].fill_offsets = {1, 1}; },
         "1 fill fringe offsets for 3 fill vertices"},
        {"a fringe edge past the vertices",
         [](vec::Shapes& s) { s.items[0].groups[0].parts[0].fill_fringe = {0, 9}; },
         "fill fringe index 9 is past the part's 3 vertices"},
        {"a placement of a missing item", [](vec::Shapes& s) { s.frames[0].placements[0].item = 1; },
         "a subshape places item 1 of 1"},
        {"masks too large",
         [](vec::Shapes& s) {
             s.mask_width = s.mask_height = 40000;
             s.masks = {{0x7F}};
         },
         "1 masks of 40000 x 40000 are too large"},
        {"an endless timeline bound", [](vec::Shapes& s) { s.bounds[1] = 1.0f / 0.0f; },
         "the timeline's bounds are not finite"},
        {"a bitmap longer than the data",
         [](vec::Shapes& s) {
             vec::Item b;
             b.kind = 2;
             b.width = b.height = 1000;
             b.data.resize(8);
             s.items.push_back(b);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vec::Shapes s = Triangle(6);
        c.spoil(s);
        std::string why;
        std::unique_ptr<VectorData> v = Read(vec::write(s), &why);
        if (c.reason[0] == '\0') {
            // Short pixel data only leave the bitmap without a texture.
            ASSERT_NE(v, nullptr) << why;
            EXPECT_EQ(v->items[1].texture, -1);
            continue;
        }
        EXPECT_EQ(v, nullptr);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // Every cut of good data is refused, never read past its end.
    const std::vector<uint8_t> good = vec::write(Triangle(8));
    for (size_t cut = 0; cut < good.size(); cut += 4) {
        std::string why;
        EXPECT_EQ(Read(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)), &why), nullptr) << cut;
        EXPECT_NE(why, "");
    }
    // Counts that cannot fit in what is left are refused before anything is allocated.
    std::vector<uint8_t> huge = good;
    const int32_t many = 0x7FFFFFFF;
    std::memcpy(huge.data() + 8, &many, 4);   // the item count
    std::string why;
    EXPECT_EQ(Read(huge, &why), nullptr);
    EXPECT_NE(why.find("item count 2147483647 does not fit"), std::string::npos) << why;
}

TEST(VectorData, GradientColoursAndBitmapFillPositions)
{
    VectorFill f;
    f.kind = kFillGradient;
    f.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    EXPECT_EQ(VectorGradient_ColourAt(f, 0), 0xFF0000FFu);
    EXPECT_EQ(VectorGradient_ColourAt(f, 255), 0xFFFF0000u);
    EXPECT_EQ(VectorGradient_ColourAt(f, 999), 0xFFFF0000u);   // clamped to 255
    // Half way: e = 128, red 255 x 128 / 256 = 127, blue 255 x 128 / 256 = 127 (+ 0).
    EXPECT_EQ(VectorGradient_ColourAt(f, 128) & 0x00FFFFFFu, 0x007F007Fu);
    EXPECT_EQ(VectorGradient_ColourAt(VectorFill{}, 10), 0u);

    // A bitmap fill names the first earlier item with its id; a later one is not found.
    vec::Shapes s = Triangle(6);
    vec::Item bitmap;
    bitmap.kind = 2;
    bitmap.id = 40;
    bitmap.width = bitmap.height = 1;
    bitmap.data = {1, 2, 3, 4};
    s.items.insert(s.items.begin(), bitmap);
    vec::Fill fill;
    fill.kind = 3;
    fill.bitmap_id = 40;
    vec::Fill later = fill;
    later.bitmap_id = 41;
    s.items[1].groups[0].fills = {fill, later};
    bitmap.id = 41;
    s.items.push_back(bitmap);
    s.frames[0].placements[0].item = 1;
    std::unique_ptr<VectorData> v = Read(vec::write(s));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->items[1].groups[0].fills[0].itemPosition, 0);
    EXPECT_EQ(v->items[1].groups[0].fills[1].itemPosition, -1);
}

TEST(VectorData, MasksBoxAndCullingRadiusOfAVectorFile)
{
    uint8_t mask[8];
    std::memset(mask, 9, sizeof mask);
    const uint8_t runs[] = {0x85, 0x00, 0x81};
    Vector_UnpackMask(runs, 3, mask, sizeof mask);
    const uint8_t want[8] = {1, 1, 1, 1, 1, 1, 0, 1};   // the last run is cut at the end
    EXPECT_EQ(std::memcmp(mask, want, 8), 0);

    vec::Shapes s = Triangle(6);
    s.bounds[0] = -60, s.bounds[1] = 200, s.bounds[2] = 20, s.bounds[3] = 100;   // -3..10, 1..5
    CSprite plain;
    ASSERT_TRUE([&] {
        const std::vector<uint8_t> b = vec::write(s);
        return plain.ReadVectorData(b.data(), b.size(), 2, 1, nullptr, 0);
    }());
    EXPECT_EQ(plain.width, 10);
    EXPECT_EQ(plain.height, 5);
    EXPECT_FALSE(plain.precise);
    EXPECT_EQ((std::vector<int32_t>{plain.bboxLeft, plain.bboxTop, plain.bboxRight, plain.bboxBottom}),
              (std::vector<int32_t>{-3, 1, 10, 5}));
    EXPECT_EQ(plain.xOrigin, 2);
    EXPECT_EQ(plain.frameCount, 1);
    // Farthest corner from (2, 1): (-3, 5) or (10, 5): sqrt(64 + 16) = 8.94 -> 8.
    EXPECT_EQ(plain.cullRadius, 8);

    s.mask_width = 4, s.mask_height = 2;
    s.masks = {{0x85, 0x01}};
    CSprite masked;
    const std::vector<uint8_t> b = vec::write(s);
    ASSERT_TRUE(masked.ReadVectorData(b.data(), b.size(), 0, 0, nullptr, 0));
    EXPECT_TRUE(masked.precise);
    EXPECT_EQ(masked.width, 4);
    ASSERT_EQ(masked.maskCount, 1);
    EXPECT_EQ(masked.masks[0][5], 1);
    EXPECT_EQ(masked.masks[0][6], 0);

    // A shape of no width tiled over an area: one column, not one per zero-width step.
    vec::Shapes flat = Triangle(6);
    flat.bounds[0] = flat.bounds[1] = 0;
    CSprite thin;
    const std::vector<uint8_t> fb = vec::write(flat);
    ASSERT_TRUE(thin.ReadVectorData(fb.data(), fb.size(), 0, 0, nullptr, 0));
    ASSERT_EQ(thin.width, 0);
    thin.DrawTiledVector(0, 5, 5, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);

    EXPECT_EQ(PositiveFmod(-1, 4), 3.0f);
    EXPECT_EQ(PositiveFmod(5, 0), 5.0f);
}

TEST(VectorData, CollisionShapeTestsTheFillTriangles)
{
    CSprite s;
    const std::vector<uint8_t> b = vec::write(Triangle(4));
    ASSERT_TRUE(s.ReadVectorData(b.data(), b.size(), 0, 0, nullptr, 0));
    // The triangle covers (0,0), (20,0), (0,20) in pixels at scale 1.
    const struct {
        const char* what;
        int32_t id;
        float x, y, angle, xscale, yscale, px, py;
        bool hit;
    } cases[] = {
        {"inside", 7, 0, 0, 0, 1, 1, 5, 5, true},
        {"beyond the hypotenuse", 7, 0, 0, 0, 1, 1, 11, 11, false},
        {"moved", 7, 100, 50, 0, 1, 1, 105, 55, true},
        {"scaled up", 7, 0, 0, 0, 2, 2, 15, 15, true},
        {"mirrored", 7, 0, 0, 0, -1, 1, -5, 5, true},
        {"turned a half turn", 7, 0, 0, 180, 1, 1, -5, -5, true},
        {"an id no item has", 8, 0, 0, 0, 1, 1, 5, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.CollisionShape(c.id, c.x, c.y, c.angle, c.xscale, c.yscale, c.px, c.py), c.hit) << c.what;
}

}  // namespace

namespace {

TEST(VectorData, AMaskedFrameLeavesEveryStateAsItFoundIt)
{
    // A mask (clip depth 3) over depths 2, 3 and 4, drawn with the states set to odd values.
    vec::Shapes s = Triangle(6);
    s.items.push_back(s.items[0]);
    s.frames[0].placements = {vec::Placement{}, vec::Placement{}, vec::Placement{}, vec::Placement{}};
    for (int i = 0; i < 4; ++i) {
        s.frames[0].placements[size_t(i)].depth = i + 1;
        s.frames[0].placements[size_t(i)].item = i % 2;
    }
    s.frames[0].placements[0].clip = 3;
    CSprite sprite;
    const std::vector<uint8_t> b = vec::write(s);
    ASSERT_TRUE(sprite.ReadVectorData(b.data(), b.size(), 0, 0, nullptr, 0));
    RenderStateManager::Reset();
    const int states[6] = {kRS_StencilRef, kRS_StencilEnable, kRS_StencilFunc, kRS_StencilPass, kRS_ColourWrite,
                           kRS_ZWrite};
    for (int i = 0; i < 6; ++i)
        RenderStateManager::SetRenderState(states[i], uint32_t(5 + i));
    RenderStateManager::SetSamplerState(0, kSS_AddressU, 1);
    RenderStateManager::SetSamplerState(0, kSS_AddressV, 0);
    sprite.DrawVectorFrame(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(RenderStateManager::GetRenderState(states[i]), uint32_t(5 + i)) << states[i];
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, kSS_AddressU), 1u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, kSS_AddressV), 0u);
    RenderStateManager::Reset();
}

}  // namespace
