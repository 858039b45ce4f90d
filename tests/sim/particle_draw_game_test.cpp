// Particles drawn by the real runner on the virtual display, read back with draw_getpixel in
// the Step event that drew them (tests/games/particles.game; a game made here for the embedded
// image): alpha, size and its growth, additive and normal blending, orientation, colour and
// alpha over the life, draw order, sprite frames, skipped particles, an embedded image drawn
// for a shape; and the messages of the particle operations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game_script_support.h"

namespace {

// Builds a whole game description around the script: one object, one room of the window's size and
// one instance, with the script as the Step event. The header goes before the object, so it can
// hold textures and other resources. Nothing in the description ends the game, so the script has
// to call game_end itself.
GameRun PlayStepGame(const std::string& name, const std::string& header, const std::string& script)
{
    return PlayDescription(name, "name " + name + "\nwindow 320 240\n" + header + "object obj_step\n  event step\n" +
                                     GameScript(script) +
                                     "  end\nend\nroom rm_step\n  size 320 240\n  instance obj_step 0 0\nend\n");
}

// The search resumes one character after each hit, so overlapping matches would count too. An
// empty search text would match at every position.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Colours hold red in the low byte, so 65280 is 0x00FF00 and 16711680 is 0xFF0000. They are
// doubles because the printed values are parsed with stod.
constexpr double kWhite = 16777215, kGreen = 65280, kBlue = 16711680;

TEST(ParticleDrawGame, WhatEachParticleLooksLike)
{
    GameRun run = PlayGame("particles", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    // Asserted before it is read: operator[] would add an empty string for a missing label, and
    // stod throws on that.
    ASSERT_TRUE(p.count("half red")) << run.output;
    const double halfRed = std::stod(p["half red"]);
    // Half of 255 is no whole number, so a step of rounding either way is accepted here, while the
    // table below is compared exactly.
    EXPECT_TRUE(halfRed >= 126 && halfRed <= 128) << halfRed;
    // In 0x800080 the low and high bytes are both half full: equal parts of red and blue with no
    // green. The value 255 is pure red and 0 is black.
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
    // The counts are exact, so a message printed twice for one refused call fails as surely as a
    // missing one.
    EXPECT_EQ(Count(run.output, "part_particles_create :: particle system does not exist!"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "part_particles_create :: particle type does not exist!"), 1u);
    EXPECT_EQ(Count(run.output, "part_emitter_stream :: particle system does not exist!"), 1u);
    EXPECT_EQ(Count(run.output, "part_emitter_stream :: specified emitter does not exist"), 1u);
    EXPECT_EQ(Count(run.output, "Error: a particle cannot spawn another of the same type"), 2u);
}

TEST(ParticleDrawGame, AnEmbeddedShapeImageIsDrawnInsteadOfTheBuiltInShape)
{
    // The embedded image's name is what ties it to shape 2. The entry is a mere 8 x 8 pixels, so
    // it fills a small part of the shape's frame and can be told from the built-in square.
    const std::string header = "texture_page " TEST_GAMES_DIR "/images/page_b.png noscale\n"
                               "texture_entry e_blue 0 0 0 8 8\nembedded \"my pt_shape_square\" e_blue\n";
    // The 64 x 64 frame centred on (100, 100) starts at 100 - 32 = 68, so the 8 x 8 image covers
    // 68 to 75 both ways: (71, 71) is inside it and the centre is not. The second type uses shape
    // 1 as the control without an image.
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
