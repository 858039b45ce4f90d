// Particles drawn by the real runner on the virtual display, read back with draw_getpixel in
// the Step event that drew them: alpha, size and its growth, additive and normal blending,
// orientation, colour and alpha over the life, draw order, sprite frames, skipped particles,
// an embedded image drawn for a shape; and the messages of the particle operations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game_script_support.h"

namespace {

GameRun PlayStepGame(const std::string& name, const std::string& header, const std::string& script)
{
    return PlayDescription(name, "name " + name + "\nwindow 320 240\n" + header + "object obj_step\n  event step\n" +
                                     GameScript(script) +
                                     "  end\nend\nroom rm_step\n  size 320 240\n  instance obj_step 0 0\nend\n");
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

constexpr double kWhite = 16777215, kGreen = 65280, kBlue = 16711680;

// A square type in a colour: "global.name = ...".
std::string Square(const std::string& var, int colour)
{
    return var + " = part_type_create()\npart_type_shape(" + var + ", 2)\npart_type_colour1(" + var + ", " +
           std::to_string(colour) + ")\n";
}

TEST(ParticleDrawGame, WhatEachParticleLooksLike)
{
    const std::string script = R"(
draw_clear_alpha(0, 1)
random_set_seed(1)
global.s = part_system_create()
part_system_automatic_draw(global.s, 0)
part_system_automatic_update(global.s, 0)
)" + Square("global.t", 255) + R"(
part_type_alpha1(global.t, 0.5)
part_particles_create(global.s, 20, 20, global.t, 1)
part_system_drawit(global.s)
show "half red" draw_getpixel(20, 20)
part_particles_clear(global.s)
)" + Square("global.z", 16777215) + R"(
part_type_size(global.z, 0.5, 0.5, 0.25, 0)
part_particles_create(global.s, 100, 30, global.z, 1)
part_system_drawit(global.s)
show "size +8" draw_getpixel(108, 30)
show "size +16" draw_getpixel(116, 30)
part_system_update(global.s)
part_system_update(global.s)
part_system_drawit(global.s)
show "grown +20" draw_getpixel(120, 30)
part_particles_clear(global.s)
)" + Square("global.add", 0x404040) + Square("global.norm", 0x404040) + R"(
part_type_blend(global.add, 1)
part_particles_create(global.s, 30, 90, global.add, 2)
part_particles_create(global.s, 90, 90, global.norm, 2)
part_particles_create(global.s, 150, 90, global.add, 1)
part_particles_create(global.s, 150, 90, global.norm, 1)
part_system_drawit(global.s)
show "additive" draw_getpixel(30, 90)
show "normal" draw_getpixel(90, 90)
show "normal after additive" draw_getpixel(150, 90)
part_particles_clear(global.s)
)" + Square("global.o", 16777215) + R"(
part_type_orientation(global.o, 45, 45, 0, 0, 0)
part_particles_create(global.s, 220, 90, global.o, 1)
part_system_drawit(global.s)
show "turned +28" draw_getpixel(248, 90)
part_particles_clear(global.s)
)" + Square("global.c", 255) + Square("global.a", 16777215) + R"(
part_type_life(global.c, 10, 10)
part_type_colour2(global.c, 255, 16711680)
part_type_life(global.a, 10, 10)
part_type_alpha3(global.a, 1, 0, 1)
part_particles_create(global.s, 30, 160, global.c, 1)
part_particles_create(global.s, 90, 160, global.a, 1)
part_system_update(global.s)
part_system_update(global.s)
part_system_update(global.s)
part_system_update(global.s)
part_system_update(global.s)
part_system_drawit(global.s)
show "half-life colour" draw_getpixel(30, 160)
show "mid-life alpha" draw_getpixel(90, 160)
part_particles_clear(global.s)
)" + Square("global.r", 255) + Square("global.g", 65280) + R"(
part_particles_create(global.s, 150, 160, global.r, 1)
part_particles_create(global.s, 150, 160, global.g, 1)
part_system_drawit(global.s)
show "old to new" draw_getpixel(150, 160)
part_system_draw_order(global.s, 0)
part_system_drawit(global.s)
show "new to old" draw_getpixel(150, 160)
part_system_draw_order(global.s, 1)
part_particles_clear(global.s)
global.sp = part_type_create()
part_type_sprite(global.sp, 0, 1, 0, 0)
part_particles_create(global.s, 200, 140, global.sp, 1)
part_system_update(global.s)
part_system_drawit(global.s)
show "sprite frame" draw_getpixel(201, 141)
part_particles_clear(global.s)
)" + Square("global.gone", 255) + R"(
global.bad = part_type_create()
part_type_shape(global.bad, 14)
part_particles_create(global.s, 30, 210, global.gone, 1)
part_particles_create(global.s, 90, 210, global.bad, 1)
part_particles_create(global.s, 150, 210, global.g, 1)
part_type_destroy(global.gone)
part_system_drawit(global.s)
show "destroyed type" draw_getpixel(30, 210)
show "bad shape" draw_getpixel(90, 210)
show "after the skipped" draw_getpixel(150, 210)
# the messages
part_particles_create(99, 0, 0, global.g, 1)
part_particles_create_colour(global.s, 0, 0, 99, 0, 1)
part_emitter_stream(99, 0, global.g, 1)
part_emitter_stream(global.s, 5, global.g, 1)
global.self = part_type_create()
part_type_step(global.self, 1, global.self)
part_particles_clear(global.s)
part_particles_create(global.s, 0, 0, global.self, 2)
part_system_update(global.s)
show "count after self-spawn" part_particles_count(global.s)
game_end()
)";
    const std::string header = "sprite spr_strip\n  strip " TEST_GAMES_DIR "/images/strip3.png 3\nend\n";
    GameRun run = PlayStepGame("particle_draw", header, script);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    ASSERT_TRUE(p.count("half red")) << run.output;
    const double halfRed = std::stod(p["half red"]);
    EXPECT_TRUE(halfRed >= 126 && halfRed <= 128) << halfRed;
    const std::pair<const char*, double> expected[] = {
        {"size +8", kWhite},       {"size +16", 0},          {"grown +20", kWhite},
        {"additive", 0x808080},    {"normal", 0x404040},     {"normal after additive", 0x404040},
        {"turned +28", kWhite},    {"half-life colour", 0x800080}, {"mid-life alpha", 0},
        {"old to new", kGreen},    {"new to old", 255},      {"sprite frame", kGreen},
        {"destroyed type", 0},     {"bad shape", 0},         {"after the skipped", kGreen},
        {"count after self-spawn", 2},
    };
    for (auto [label, want] : expected) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(std::stod(p[label]), want) << label;
    }
    EXPECT_EQ(Count(run.output, "part_particles_create :: particle system does not exist!"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "part_particles_create :: particle type does not exist!"), 1u);
    EXPECT_EQ(Count(run.output, "part_emitter_stream :: particle system does not exist!"), 1u);
    EXPECT_EQ(Count(run.output, "part_emitter_stream :: specified emitter does not exist"), 1u);
    EXPECT_EQ(Count(run.output, "Error: a particle cannot spawn another of the same type"), 2u);
}

TEST(ParticleDrawGame, AnEmbeddedShapeImageIsDrawnInsteadOfTheBuiltInShape)
{
    const std::string header = "texture_page " TEST_GAMES_DIR "/images/page_b.png noscale\n"
                               "texture_entry e_blue 0 0 0 8 8\nembedded \"my pt_shape_square\" e_blue\n";
    const std::string script = R"(
draw_clear_alpha(0, 1)
global.s = part_system_create()
global.t = part_type_create()
part_type_shape(global.t, 2)
global.l = part_type_create()
part_type_shape(global.l, 1)
part_particles_create(global.s, 100, 100, global.t, 1)
part_particles_create(global.s, 200, 100, global.l, 1)
part_system_drawit(global.s)
show "image corner" draw_getpixel(71, 71)
show "image centre" draw_getpixel(100, 100)
show "other shape" draw_getpixel(200, 100)
game_end()
)";
    GameRun run = PlayStepGame("particle_embedded", header, script);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    ASSERT_TRUE(p.count("image corner") && p.count("image centre") && p.count("other shape")) << run.output;
    EXPECT_EQ(std::stod(p["image corner"]), kBlue);
    EXPECT_EQ(std::stod(p["image centre"]), 0) << "the 8 x 8 image lies at the 64 x 64 frame's corner";
    EXPECT_EQ(std::stod(p["other shape"]), kWhite) << "a disk has no embedded image: the built-in one";
}

}  // namespace
