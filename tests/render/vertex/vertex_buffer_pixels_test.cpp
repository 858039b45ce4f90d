// Vertex buffers of the game's own formats drawn on Mesa and read back: colour and texture
// coordinates, frozen as well as copied, an element that feeds no input between used ones,
// and a game shader taking two colours of one vertex.
#include "render/gl_support.h"
#include "render/vertex_support.h"

#include "render/shaders/shader_table.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"

#include <string>

namespace {

// Builds triangles through the built-in vertex calls, submits them in a real window and reads
// pixels inside and outside their edges. Triangle writes the positions and leaves the other
// elements to a callback, which must write them in the order of the format so that each vertex
// completes before the next begins. The fixture creates its VertexCalls after the window and
// deletes it, together with the shader table, before the window is torn down.
struct VertexPixels : GLWindow {
    void SetUp() override
    {
        GLWindow::SetUp();
        calls = new VertexCalls;
    }
    void TearDown() override
    {
        delete calls;
        Shader_FreeTable();
        GLWindow::TearDown();
    }
    double Call(const char* name, std::initializer_list<double> args = {}) { return calls->Call(name, args); }
    // A triangle over the top-left corner: (0, 0), (40, 0), (0, 40); write(v, i) adds the
    // elements other than the position of vertex i.
    template <typename Write>
    double Triangle(int32_t format, Write write)
    {
        const double vb = Call("vertex_create_buffer");
        Call("vertex_begin", {vb, double(format)});
        const double corners[3][2] = {{0, 0}, {40, 0}, {0, 40}};
        for (int i = 0; i < 3; i++) {
            Call("vertex_position", {vb, corners[i][0], corners[i][1]});
            write(vb, i);
        }
        Call("vertex_end", {vb});
        // vertex_end complains about a vertex left incomplete, so an empty report shows that the
        // callback filled the last one.
        EXPECT_EQ(calls->Report(), "");
        return vb;
    }
    VertexCalls* calls = nullptr;
};

TEST_F(VertexPixels, CustomFormatsDrawInsideTheirEdges)
{
    ASSERT_TRUE(opened);
    // Four opaque green texels: wherever the triangle samples, the result is green.
    const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    const int texture = GR_Texture_CreateFromPixels(2, 2, green, sizeof green);
    ASSERT_GE(texture, 0);
    const int32_t coloured = calls->PositionColour();
    const int32_t textured = calls->Format({{2, 1}, {5, 2}, {2, 4}});
    const int32_t padded = calls->Format({{2, 1}, {2, 5}, {5, 2}});   // usage 5 feeds no input
    const double red = Triangle(coloured, [&](double vb, int) { Call("vertex_colour", {vb, 0x0000FF, 1}); });
    // The vertex colour is white so that it leaves the texture's colour unchanged. The coordinates
    // run (0, 0), (1, 0), (0, 1) over the three corners.
    const double tex = Triangle(textured, [&](double vb, int i) {
        Call("vertex_colour", {vb, 0xFFFFFF, 1});
        Call("vertex_texcoord", {vb, double(i == 1), double(i == 2)});
    });
    // The two unused floats lie between position and colour, which puts the colour at byte 16. If
    // they were left out of the layout, the colour would be read from the wrong bytes.
    const double pad = Triangle(padded, [&](double vb, int) {
        Call("vertex_float2", {vb, 7, 7});
        Call("vertex_colour", {vb, 0xFF0000, 1});
    });
    const struct {
        const char* label;
        double vb;
        double texture;
        Rgba inside;
    } cases[] = {
        {"colour", red, -1, {255, 0, 0, 0}},
        {"texture", tex, double(texture), {0, 255, 0, 0}},
        {"padding element", pad, -1, {0, 0, 255, 0}},
    };
    // The copied round comes first because freezing cannot be undone: a frozen buffer gives up its
    // data in memory. Each buffer is thus frozen just once, in the second round.
    for (bool frozen : {false, true}) {
        for (const auto& c : cases) {
            // Cleared for each case, so a triangle left by the previous one cannot pass for this
            // one.
            ClearTo(0xFF000000u);
            if (frozen) Call("vertex_freeze", {c.vb});
            Call("vertex_submit", {c.vb, kPrimTriangleList, c.texture});
            EXPECT_EQ(calls->Report(), "") << c.label;
            EXPECT_TRUE(Near(Pixel(5, 5), c.inside)) << c.label << (frozen ? " frozen" : "");
            // The slanted edge runs along x + y = 40, so (30, 30) is outside and must stay black.
            EXPECT_TRUE(Near(Pixel(30, 30), {0, 0, 0, 0})) << c.label << (frozen ? " frozen" : "");
        }
    }
    GR_Texture_Free(texture);
}

TEST_F(VertexPixels, AGameShaderTakesTwoColoursOfOneVertex)
{
    ASSERT_TRUE(opened);
    // Only entries 2 and 3 hold text, the vertex and the fragment shader; the rest are null. The
    // fragment shader takes red from the first colour and green from the second.
    const char* texts[8] = {
        nullptr, nullptr,
        "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour0;\nattribute vec4 in_Colour1;\n"
        "uniform mat4 bw_Matrices[5];\nvarying vec4 c0;\nvarying vec4 c1;\n"
        "void main() { gl_Position = bw_Matrices[4] * vec4(in_Position, 1.0); c0 = in_Colour0; c1 = in_Colour1; }\n",
        "#version 120\nvarying vec4 c0;\nvarying vec4 c1;\nvoid main() { gl_FragColor = vec4(c0.r, c1.g, 0.0, 1.0); }\n",
    };
    const char* names[3] = {"in_Position", "in_Colour0", "in_Colour1"};
    CShader* s = Shader_Add("sh_two", 0, texts, nullptr, nullptr, 3, names);
    Shader_LoadOrMarkInvalid(s);
    ASSERT_EQ(s->error, nullptr) << s->error;
    // The same type and usage twice: the first feeds in_Colour0, the second in_Colour1.
    const int32_t format = calls->Format({{2, 1}, {5, 2}, {5, 2}});
    // Two identical calls fill the two colours in turn, since the builder moves on to the next
    // free element of that kind.
    const double vb = Triangle(format, [&](double b, int) {
        Call("vertex_colour", {b, 0x0000FF, 1});
        Call("vertex_colour", {b, 0x00FF00, 1});
    });
    ClearTo(0xFF000000u);
    Call("shader_set", {double(s->index)});
    Call("vertex_submit", {vb, kPrimTriangleList, -1});
    Call("shader_reset");
    // Yellow needs both inputs. If both read the same element, either red or green would be
    // missing.
    EXPECT_TRUE(Near(Pixel(5, 5), {255, 255, 0, 0}));
}

}  // namespace
