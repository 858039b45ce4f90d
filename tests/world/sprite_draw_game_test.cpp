// A game made by our tools draws sprites in one Step event and reads the pixels back there:
// frame wrapping and the instance's image for negative sub-images, every placement of the
// drawing built-ins, view culling at the edge, trimmed frames, and the exact messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "world/game_run_support.h"

namespace {

// Assembly of the Step event, written call by call.
class Code {
public:
    // f(args...): the first argument goes on top of the stack.
    Code& Call(const std::string& name, const std::vector<double>& args, bool keep = false)
    {
        // The stack is last in, first out, so pushing from the last argument back leaves the first
        // one on top for the call.
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            std::ostringstream n;
            // The default six digits would print kWhite as 1.67772e+07, which reads back as
            // 16777200, a different colour.
            n.precision(17);
            n << *it;
            text += "push.d " + n.str() + "\nconv.d.v\n";
        }
        // The call leaves its result on the stack. It is popped here unless keep is set, in which
        // case the next instructions must consume it.
        text += "call.i " + name + " " + std::to_string(args.size()) + "\n";
        if (!keep) text += "popz.v\n";
        return *this;
    }
    Code& Say(const std::string& words)
    {
        // The words go into a quoted literal unescaped, so they must not contain a double quote.
        text += "push.s \"" + words + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
        return *this;
    }
    // Prints "label,0" and then the colour at (x, y).
    Code& Probe(const std::string& label, double x, double y)
    {
        Say(label + ",0");
        // The kept result becomes the only argument of the show_debug_message appended next, which
        // leaves the stack balanced.
        Call("draw_getpixel", {x, y}, true);
        text += "call.i show_debug_message 1\npopz.v\n";
        return *this;
    }
    Code& ImageIndex(double v)
    {
        // The value stays set on the instance for the calls that follow, until the next
        // ImageIndex.
        text += "push.d " + std::to_string(v) + "\npop.v.d self.image_index\n";
        return *this;
    }
    std::string text;
};


size_t Count(const std::string& text, const std::string& what)
{
    // The search resumes one character after each hit, so overlapping matches count too.
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Red is the low byte: green is 255 * 256 and blue 255 * 65536.
constexpr double kRed = 255, kGreen = 65280, kBlue = 16711680, kWhite = 16777215;
// Sprite indices of the game below.
constexpr double kStrip = 0, kCull = 1, kTrim = 2, kBad = 3, kSkeleton = 4, kVector = 5;

TEST(SpriteDrawGame, PlacementsCullingAndMessages)
{
    Code c;
    // Starts from opaque black, so a probe that reads 0 means nothing was drawn at that pixel.
    c.Call("draw_clear_alpha", {0, 1});
    // Frames of three: 7 is frame 1; a negative sub-image is the instance's image, rounded down.
    c.Call("draw_sprite", {kStrip, 7, 10, 10}).Probe("frame 7", 11, 11);
    // Blue is frame 2, which is where -1 wraps to among three frames. The corners go clockwise
    // from the top left.
    c.Call("draw_sprite_pos", {kStrip, -1, 20, 10, 24, 10, 24, 14, 20, 14, 1}).Probe("pos -1", 21, 11);
    c.ImageIndex(2.7).Call("draw_sprite", {kStrip, -1, 30, 10}).Probe("index 2.7", 31, 11);
    // Rounding down gives -1, which wraps to frame 2, blue. Cutting off the fraction would give
    // frame 0, red.
    c.ImageIndex(-0.5).Call("draw_sprite", {kStrip, -1, 40, 10}).Probe("index -0.5", 41, 11);
    c.ImageIndex(1).Call("draw_self", {}).Probe("self", 101, 101);
    // The 4 x 4 frame at scale 2 covers x 50..57 and y 10..17, so the probe is its last pixel and
    // fails if the scale is ignored.
    c.Call("draw_sprite_ext", {kStrip, 0, 50, 10, 2, 2, 0, kWhite, 1}).Probe("ext", 57, 17);
    c.Call("draw_sprite_stretched", {kStrip, 1, 60, 10, 10, 5}).Probe("stretched", 69, 14);
    // The 2 x 2 part covers x 80..81 and y 10..11; (82, 12) lies just outside and must stay black.
    c.Call("draw_sprite_part", {kStrip, 2, 1, 1, 2, 2, 80, 10}).Probe("part", 81, 11).Probe("part beyond", 82, 12);
    c.Call("draw_sprite_general", {kStrip, 0, 0, 0, 4, 4, 90, 10, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1})
        .Probe("general", 91, 11);
    // Culling radius 10 (6 x 8, origin 0 0); the origin moved afterwards so that the image
    // lands on the screen while the radius stays.
    c.Call("sprite_set_offset", {kCull, -30, 0});
    // -11 + 10 is still left of the view, so the draw is dropped, although the moved origin would
    // put the image at x 19..24. One pixel further right, -10 + 10 = 0 touches the edge and the
    // image appears.
    c.Call("draw_sprite_ext", {kCull, 0, -11, 50, 1, 1, 0, kWhite, 1}).Probe("cull -11", 21, 52);
    c.Call("draw_sprite_ext", {kCull, 0, -10, 70, 1, 1, 0, kWhite, 1}).Probe("cull -10", 22, 72);
    c.Call("draw_sprite", {kCull, 0, -11, 130}).Probe("simple -11", 21, 132);
    c.Call("draw_sprite", {kCull, 0, -10, 150}).Probe("simple -10", 22, 152);
    c.Call("sprite_set_offset", {kCull, 30, 0});
    // The radius grows with the size of the scale, whatever its sign: 10 * 2 = 20 reaches from -15
    // to 5, inside the view. Unscaled it would end at -5 and the draw would be lost.
    c.Call("draw_sprite_ext", {kCull, 0, -15, 90, -2, 1, 0, kWhite, 1}).Probe("mirrored -15", 40, 92);
    c.Call("draw_sprite_ext", {kCull, 0, -21, 110, -2, 1, 0, kWhite, 1}).Probe("mirrored -21", 45, 112);
    // A trimmed frame keeps its place in the frame.
    c.Call("draw_sprite", {kTrim, 0, 200, 200}).Probe("trimmed dot", 203, 202).Probe("trimmed clear", 200, 200);
    // Refusals and reports.
    c.Call("draw_sprite", {99, 0, 0, 0});
    c.Call("draw_sprite_pos", {99, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1});
    c.Call("draw_sprite", {kBad, 0, 250, 10});
    c.Call("draw_sprite_part", {kSkeleton, 0, 0, 0, 1, 1, 0, 0});
    c.Call("draw_sprite_general", {kVector, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1});
    // Unlike the two calls before it, this one accepts a skeleton sprite without a message, which
    // the total of "not supported" lines checks.
    c.Call("draw_sprite_stretched", {kSkeleton, 0, 0, 0, 4, 4});
    // Tiling paints over the whole view, so it has to come after every other probe.
    c.Say("tiles,0").Call("draw_sprite_tiled", {kStrip, 0, 0, 0}).Probe("tiled", 318, 238);
    c.Call("game_end", {});

    const std::string images = TEST_GAMES_DIR "/images/";
    // The order of the sprite blocks gives the indices held in kStrip to kVector; a sprite added
    // in between shifts them.
    const std::string description = R"(name sprite_draw
window 320 240
texture_entry e_missing 50 0 0 4 4
sprite spr_strip
  strip )" + images + R"(strip3.png 3
end
sprite spr_cull
  frames )" + images + R"(white6x8.png
end
sprite spr_trim
  frames )" + images + R"(dot_a.png
  trim
end
sprite spr_bad
  entries e_missing
  size 4 4
end
sprite spr_skeleton
  size 16 16
  layout special
  kind 2
  data 0 0 0 0 1 1
end
sprite spr_vector
  layout special
  kind 1
  data 4 0 0 0 0 0 0 0 0 0 0 0
end
object obj_probe
  sprite spr_strip
  event step
)" + c.text + R"(  end
end
room rm_draw
  size 320 240
  instance obj_probe 100 100
end
)";
    const std::string path = "/tmp/sprite_draw_" + std::to_string(getpid()) + ".unx";
    const std::vector<uint8_t> bytes = gb::make_game(description, "sprite_draw.game");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // runner opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    GameRun run = PlayGameFile(path, {"-noerrors"});
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.output;

    std::map<std::string, double> p = NumericProbes(run.output);
    const std::pair<const char*, double> expected[] = {
        {"frame 7", kGreen},     {"pos -1", kBlue},       {"index 2.7", kBlue},  {"index -0.5", kBlue},
        {"self", kGreen},        {"ext", kRed},           {"stretched", kGreen}, {"part", kBlue},
        {"part beyond", 0},      {"general", kRed},       {"cull -11", 0},       {"cull -10", kWhite},
        {"simple -11", 0},       {"simple -10", kWhite},  {"mirrored -15", kWhite}, {"mirrored -21", 0},
        {"trimmed dot", kRed},   {"trimmed clear", 0},    {"tiled", kRed},
    };
    for (auto [label, want] : expected) {
        // Without this check p[label] would insert a 0 for a lost probe, and the labels that
        // expect 0 would pass.
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(p[label], want) << label;
    }
    EXPECT_EQ(Count(run.output, "Trying to draw non-existing sprite."), 2u) << run.output;
    EXPECT_EQ(Count(run.output, "Error attempting to draw sprite spr_bad\n"), 1u);
    EXPECT_EQ(Count(run.output, "draw_sprite_part: not supported for skeleton based sprites"), 1u);
    EXPECT_EQ(Count(run.output, "draw_sprite_general: not supported for vector sprites"), 1u);
    EXPECT_EQ(Count(run.output, "not supported"), 2u) << "stretching draws a skeleton sprite (as nothing)";
}

}  // namespace
