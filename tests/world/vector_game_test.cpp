// A game made by our tools with vector sprites of versions 4, 5, 6 and 8 draws onto a surface
// (which has a stencil for clip masks) in one Step event and reads the pixels back: a solid
// triangle, a mask over three depths, a radial gradient, a bitmap fill, stretched and tiled
// frames, draw_shape's replay with its mask and colour transform, collision_shape, the vertex
// limit's message, and ".qns" files through sprite_add, also into a game without vector
// sprites whose window then masks them as well.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "gamebuild/vector_shapes.h"
#include "world/game_run_support.h"

namespace {

namespace vec = gb::vec;

std::string Num(double v)
{
    std::ostringstream n;
    n.precision(17);
    n << v;
    return "push.d " + n.str() + "\nconv.d.v\n";
}
std::string Str(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
std::string Call(const std::string& name, const std::vector<std::string>& args)
{
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        out += *it;
    return out + "call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Do(const std::string& name, const std::vector<std::string>& args) { return Call(name, args) + "popz.v\n"; }
std::string Show(const std::string& label, const std::string& value)
{
    return Do("show_debug_message", {Str(label + "=")}) + Do("show_debug_message", {value});
}
std::string Pixel(const std::string& label, double x, double y)
{
    return Show(label, Call("surface_getpixel", {"push.v self.surf\n", Num(x), Num(y)}));
}

std::map<std::string, double> Shown(const std::string& out)
{
    std::map<std::string, double> shown;
    std::istringstream in(out);
    std::string line, label;
    while (std::getline(in, line)) {
        if (!label.empty() && line.rfind("Vector sprite ", 0) != 0) {
            shown[label] = std::strtod(line.c_str(), nullptr);
            label.clear();
        } else if (!line.empty() && line.back() == '=') {
            label = line.substr(0, line.size() - 1);
        }
    }
    return shown;
}

// A square item of `id` covering x0..x1, y0..y1 pixels in one solid colour (0xAABBGGRR).
vec::Item Square(int32_t id, float x0, float y0, float x1, float y1, uint32_t colour)
{
    vec::Item item;
    item.id = id;
    vec::Group g;
    vec::Fill f;
    f.colour = colour;
    g.fills.push_back(f);
    vec::Part p;
    p.fill_vertices = {x0 * 20, y0 * 20, x1 * 20, y0 * 20, x1 * 20, y1 * 20, x0 * 20, y1 * 20};
    p.fill_triangles = {0, 1, 2, 0, 2, 3};
    g.parts.push_back(p);
    item.groups.push_back(g);
    return item;
}

vec::Placement Place(int32_t item, int32_t depth, int32_t clip = 0)
{
    vec::Placement p;
    p.item = item;
    p.depth = depth;
    p.clip = clip;
    return p;
}

vec::Shapes OneFrame(int32_t version, std::vector<vec::Item> items, std::vector<vec::Placement> placements,
                     float size)
{
    vec::Shapes s;
    s.version = version;
    s.items = std::move(items);
    s.bounds[1] = s.bounds[3] = size * 20;
    vec::Frame f;
    f.placements = std::move(placements);
    s.frames.push_back(f);
    return s;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

// A mask (clip depth 3) of 10 x 10 over red at depth 2, green at depth 3 (away from the mask)
// and blue at depth 4 (the bottom strip).
std::vector<uint8_t> MaskFile()
{
    return vec::write(OneFrame(6,
                               {Square(1, 0, 0, 10, 10, 0xFFFFFFFF), Square(2, 0, 0, 40, 30, kRed),
                                Square(3, 20, 0, 40, 30, kGreen), Square(4, 0, 30, 40, 40, kBlue)},
                               {Place(0, 1, 3), Place(1, 2), Place(2, 3), Place(3, 4)}, 40));
}

// The game's save area under HOME, made when missing (another test may have left HOME pointing
// at a folder it removed).
std::string SaveArea(const std::string& game)
{
    const std::string save = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/root") + "/.config/" + game + "/";
    std::filesystem::create_directories(save);
    return save;
}
constexpr double kTri = 0, kMask = 1, kGradient = 2, kBitmap = 3, kBig = 4;

TEST(VectorGame, FramesMasksGradientsShapesAndFiles)
{
    const std::string dir = "/tmp/vector_game_" + std::to_string(getpid()) + "/";
    mkdir(dir.c_str(), 0755);
    // Version 4: a solid red right triangle of 20 pixels (item id 7).
    vec::Item tri;
    tri.id = 7;
    {
        vec::Group g;
        vec::Fill f;
        f.colour = kRed;
        g.fills.push_back(f);
        vec::Part p;
        p.fill_vertices = {0, 0, 400, 0, 0, 400};
        p.fill_triangles = {0, 1, 2};
        g.parts.push_back(p);
        tri.groups.push_back(g);
    }
    WriteFile(dir + "tri.qns", vec::write(OneFrame(4, {tri}, {Place(0, 1)}, 20)));
    WriteFile(dir + "mask.qns", MaskFile());
    // Version 5: a radial gradient from red in the centre to blue at the corners, over 40 x 40.
    vec::Item radial = Square(1, 0, 0, 40, 40, 0);
    {
        vec::Fill& f = radial.groups[0].fills[0];
        f.kind = 2;
        f.gradient_kind = 1;
        f.stops = {{0, kRed}, {255, kBlue}};
        // Shape space 0..800 twentieths onto gradient space -16384..16384.
        f.matrix.a = f.matrix.d = 40.96f;
        f.matrix.tx = f.matrix.ty = -16384;
    }
    WriteFile(dir + "gradient.qns", vec::write(OneFrame(5, {radial}, {Place(0, 1)}, 40)));
    // Version 4: a 2 x 2 green bitmap (raw pixels) filling a 20 x 20 square.
    vec::Item bitmap;
    bitmap.kind = 2;
    bitmap.id = 9;
    bitmap.format = 6;
    bitmap.width = bitmap.height = 2;
    for (int i = 0; i < 4; ++i)
        bitmap.data.insert(bitmap.data.end(), {0, 255, 0, 255});
    vec::Item filled = Square(1, 0, 0, 20, 20, 0);
    {
        vec::Fill& f = filled.groups[0].fills[0];
        f.kind = 3;
        f.bitmap_id = 9;
        f.matrix.a = f.matrix.d = 0.005f;   // 400 twentieths onto the bitmap's 2 pixels
    }
    WriteFile(dir + "bitmap.qns", vec::write(OneFrame(4, {bitmap, filled}, {Place(1, 1)}, 20)));
    // Version 8: one part of 65,537 vertices, refused when drawn.
    vec::Item big = Square(1, 0, 0, 10, 10, kRed);
    big.groups[0].parts[0].fill_vertices.resize(65537 * 2, 0.0f);
    WriteFile(dir + "big.qns", vec::write(OneFrame(8, {big}, {Place(0, 1)}, 10)));

    // A file for sprite_add in the save area, and a spoiled one.
    const std::string save = SaveArea("vector_game");
    vec::Shapes added = OneFrame(6, {tri}, {Place(0, 1)}, 20);
    added.mask_width = 4, added.mask_height = 2;
    added.masks = {{0x85, 0x01}};
    WriteFile(save + "added.qns", vec::write(added));
    std::vector<uint8_t> spoiled = vec::write(added);
    spoiled.resize(spoiled.size() / 2);
    WriteFile(save + "spoiled.qns", spoiled);

    std::string step = "push.d 200\nconv.d.v\npush.d 200\nconv.d.v\ncall.i surface_create 2\npop.v.v self.surf\n";
    step += Do("surface_set_target", {"push.v self.surf\n"}) + Do("draw_clear_alpha", {Num(0), Num(0)});
    step += Do("draw_sprite", {Num(kTri), Num(0), Num(10), Num(10)}) + Pixel("triangle", 13, 13) +
            Pixel("beyond triangle", 28, 28);
    step += Do("draw_sprite", {Num(kMask), Num(0), Num(50), Num(10)}) + Pixel("inside mask", 55, 15) +
            Pixel("outside mask", 65, 15) + Pixel("depth 3 outside", 75, 15) + Pixel("depth 4", 55, 45) +
            Pixel("depth 4 right", 85, 45);
    step += Do("draw_sprite", {Num(kGradient), Num(0), Num(100), Num(10)}) + Pixel("gradient centre", 120, 30) +
            Pixel("gradient corner", 100, 10);
    step += Do("draw_sprite", {Num(kBitmap), Num(0), Num(150), Num(10)}) + Pixel("bitmap", 155, 15);
    step += Do("draw_sprite_stretched", {Num(kTri), Num(0), Num(10), Num(60), Num(40), Num(40)}) +
            Pixel("stretched", 35, 70) + Pixel("stretched beyond", 48, 98);
    step += Do("draw_sprite", {Num(kBig), Num(0), Num(60), Num(60)}) + Pixel("too many verts", 65, 65);
    // draw_shape: -1, the mask, red at depth 2, blue at depth 4, -2.
    step += Do("draw_clear_alpha", {Num(0), Num(0)});
    auto shape = [](double id, double depth, double clip, double x, double y) {
        return Do("draw_shape", {Num(kMask), Num(id), Num(depth), Num(clip), Num(x), Num(y), Num(1), Num(1), Num(0),
                                 Num(16777215), Num(0), Num(1)});
    };
    step += shape(-1, 0, 0, 0, 0) + shape(1, 1, 3, 50, 110) + shape(2, 2, 0, 50, 110) + shape(4, 4, 0, 50, 110) +
            shape(-2, 0, 0, 0, 0) + Pixel("shape inside mask", 55, 115) + Pixel("shape outside mask", 65, 115) +
            Pixel("shape depth 4", 85, 145);
    step += Do("draw_shape", {Num(kTri), Num(7), Num(1), Num(0), Num(10), Num(150), Num(1), Num(1), Num(0),
                              Num(16777215), Num(0), Num(1)}) +
            Pixel("shape colour", 12, 152);
    // Tiled over the room from (0, 0): a copy every 20 pixels.
    step += Do("draw_clear_alpha", {Num(0), Num(0)}) + Do("draw_sprite_tiled", {Num(kTri), Num(0), Num(0), Num(0)}) +
            Pixel("tile 2,2", 42, 42) + Pixel("tile 2,2 beyond", 58, 58) + Pixel("tile 7,4", 143, 83);
    step += Do("surface_reset_target", {});
    // The window's visual has a stencil: masks work there too.
    step += Do("draw_clear_alpha", {Num(0), Num(1)}) + Do("draw_sprite", {Num(kMask), Num(0), Num(50), Num(10)}) +
            Show("window inside mask", Call("draw_getpixel", {Num(55), Num(15)})) +
            Show("window outside mask", Call("draw_getpixel", {Num(65), Num(15)}));
    step += Show("collision in", Call("collision_shape", {Num(kTri), Num(7), Num(0), Num(0), Num(1), Num(1), Num(0),
                                                         Num(5), Num(5)})) +
            Show("collision out", Call("collision_shape", {Num(kTri), Num(7), Num(0), Num(0), Num(1), Num(1), Num(0),
                                                          Num(11), Num(11)})) +
            Show("collision other id", Call("collision_shape", {Num(kTri), Num(8), Num(0), Num(0), Num(1), Num(1),
                                                               Num(0), Num(5), Num(5)}));
    step += "push.d 0\nconv.d.v\npush.d 0\nconv.d.v\npush.d 0\nconv.d.v\npush.d 0\nconv.d.v\npush.d 0\nconv.d.v\n"
            "push.d 1\nconv.d.v\n" + Str("added.qns") + "call.i sprite_add 6\npop.v.v self.added\n" +
            Show("added", "push.v self.added\n") +
            Show("added right", Call("sprite_get_bbox_right", {"push.v self.added\n"})) +
            Show("added width", Call("sprite_get_width", {"push.v self.added\n"})) +
            Show("spoiled", Call("sprite_add", {Str("spoiled.qns"), Num(1), Num(0), Num(0), Num(0), Num(0)}));
    step += Do("game_end", {});

    const std::string description = "name vector_game\nwindow 320 240\nsprite spr_tri\n  vector " + dir +
                                    "tri.qns\nend\nsprite spr_mask\n  vector " + dir +
                                    "mask.qns\nend\nsprite spr_gradient\n  vector " + dir +
                                    "gradient.qns\nend\nsprite spr_bitmap\n  vector " + dir +
                                    "bitmap.qns\nend\nsprite spr_big\n  vector " + dir +
                                    "big.qns\nend\nobject obj_probe\n  event step\n" + step +
                                    "  end\nend\nroom rm_vector\n  size 320 240\n  instance obj_probe 0 0\nend\n";
    const std::string path = dir + "vector_game.unx";
    WriteFile(path, gb::make_game(description, "vector_game.game"));
    GameRun run = PlayGameFile(path, {"-noerrors"});
    for (const char* f : {"tri.qns", "mask.qns", "gradient.qns", "bitmap.qns", "big.qns", "vector_game.unx"})
        std::remove((dir + f).c_str());
    rmdir(dir.c_str());
    std::remove((save + "added.qns").c_str());
    std::remove((save + "spoiled.qns").c_str());
    ASSERT_EQ(run.status, 0) << run.output;

    std::map<std::string, double> p = Shown(run.output);
    constexpr double kR = 255, kG = 65280, kB = 16711680;
    const std::pair<const char*, double> expected[] = {
        {"triangle", kR},          {"beyond triangle", 0},     {"inside mask", kR},       {"outside mask", 0},
        {"depth 3 outside", 0},    {"depth 4", kB},            {"depth 4 right", kB},     {"bitmap", kG},
        {"stretched", kR},         {"stretched beyond", 0},    {"too many verts", 0},     {"shape inside mask", kR},
        {"shape outside mask", 0}, {"shape depth 4", kB},      {"shape colour", 253},     {"collision in", 1},
        {"collision out", 0},      {"collision other id", 0},  {"added right", 20},       {"added width", 4},
        {"spoiled", -1},           {"window inside mask", kR}, {"window outside mask", 0},
        {"tile 2,2", kR},          {"tile 2,2 beyond", 0},     {"tile 7,4", kR},
    };
    // Colours through the colour transform come out a little under full (255 x 255 >> 8 is
    // 254, then blended by its own alpha): each channel within 3 of the full value.
    const auto near = [](double got, double want) {
        if (want < 0 || got < 0)
            return got == want;
        for (int c = 0; c < 3; ++c) {
            const int64_t g = (int64_t(got) >> (8 * c)) & 0xFF, w = (int64_t(want) >> (8 * c)) & 0xFF;
            if (g - w > 3 || w - g > 3)
                return false;
        }
        return int64_t(got) >> 24 == int64_t(want) >> 24;
    };
    for (auto [label, want] : expected) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_TRUE(near(p[label], want)) << label << ": " << p[label] << " for " << want;
    }
    EXPECT_GE(p["added"], 5);
    // The centre of the radial gradient is red, its corner blue.
    const auto channel = [](double colour, int c) { return (int64_t(colour) >> (8 * c)) & 0xFF; };
    EXPECT_GT(channel(p["gradient centre"], 0), 200);
    EXPECT_LT(channel(p["gradient centre"], 2), 60);
    EXPECT_GT(channel(p["gradient corner"], 2), 200);
    EXPECT_LT(channel(p["gradient corner"], 0), 60);
    size_t messages = 0;
    for (size_t at = run.output.find("SWF subshape has too many verts!!"); at != std::string::npos;
         at = run.output.find("SWF subshape has too many verts!!", at + 1))
        ++messages;
    EXPECT_EQ(messages, 1u);
}

// A game holding no vector sprite adds the mask at run time and draws it straight to the window:
// its visual has the stencil all the same.
TEST(VectorGame, AddedToAGameWithoutVectorSpritesMasksOnTheWindow)
{
    const std::string save = SaveArea("vector_added");
    WriteFile(save + "masked.qns", MaskFile());
    const std::string step =
        Call("sprite_add", {Str("masked.qns"), Num(1), Num(0), Num(0), Num(0), Num(0)}) + "pop.v.v self.m\n" +
        Do("draw_clear_alpha", {Num(0), Num(1)}) + Do("draw_sprite", {"push.v self.m\n", Num(0), Num(50), Num(10)}) +
        Show("inside mask", Call("draw_getpixel", {Num(55), Num(15)})) +
        Show("outside mask", Call("draw_getpixel", {Num(65), Num(15)})) + Do("game_end", {});
    const std::string description = "name vector_added\nwindow 320 240\nobject obj_probe\n  event step\n" + step +
                                    "  end\nend\nroom rm_added\n  size 320 240\n  instance obj_probe 0 0\nend\n";
    const std::string path = "/tmp/vector_added_" + std::to_string(getpid()) + ".unx";
    WriteFile(path, gb::make_game(description, "vector_added.game"));
    GameRun run = PlayGameFile(path, {"-noerrors"});
    std::remove(path.c_str());
    std::remove((save + "masked.qns").c_str());
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, double> p = Shown(run.output);
    ASSERT_TRUE(p.count("inside mask") && p.count("outside mask")) << run.output;
    const int64_t inside = int64_t(p["inside mask"]);
    EXPECT_TRUE((inside & 0xFF) >= 0xFC && (inside & 0xFFFF00) == 0) << "red under the mask: " << inside;
    EXPECT_EQ(p["outside mask"], 0) << "nothing beside it";
}

}  // namespace
