// A game made by our tools with the test skeleton as a sprite of the game file plays under a
// virtual display: bones read back at known frames, the instance's box and collisions, the
// Animation Update and Animation Event events (with event_data), a handler that changes the
// sprite in the middle of a pose, drawn texels of the region and the mesh, an attachment made
// from a sprite that is then deleted (another taking its texture slot), and the skeleton
// built-ins' failure values and messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory/memory.h"
#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "render/images/image_decode.h"
#include "world/game_run_support.h"

namespace {

std::string Num(double v)
{
    std::ostringstream n;
    n.precision(17);
    n << v;
    return "push.d " + n.str() + "\nconv.d.v\n";
}
std::string Str(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
std::string Var(const std::string& name) { return "push.v self." + name + "\n"; }

// f(args...) with each argument's push code; the first argument ends on top.
std::string Call(const std::string& name, const std::vector<std::string>& args)
{
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        out += *it;
    return out + "call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Do(const std::string& name, const std::vector<std::string>& args) { return Call(name, args) + "popz.v\n"; }
std::string Set(const std::string& var, const std::string& value) { return value + "pop.v.v self." + var + "\n"; }
// Prints "label=" and then the value on the next line.
std::string Show(const std::string& label, const std::string& value)
{
    return Do("show_debug_message", {Str(label + "=")}) + Do("show_debug_message", {value});
}
std::string Key(const std::string& map, const std::string& key) { return Call("ds_map_find_value", {Var(map), Str(key)}); }

std::map<std::string, std::string> Shown(const std::string& out)
{
    std::map<std::string, std::string> shown;
    std::istringstream in(out);
    std::string line, label;
    while (std::getline(in, line)) {
        if (!label.empty() && line.rfind("WARNING", 0) != 0) {
            shown[label] = line;
            label.clear();
        } else if (!line.empty() && line.back() == '=') {
            label = line.substr(0, line.size() - 1);
        }
    }
    return shown;
}

double AsNumber(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

constexpr double kHero = 0, kBlock = 1;

// An 8 x 8 PNG of one colour (0xAABBGGRR).
void WritePng(const std::string& path, uint32_t colour)
{
    const std::vector<uint32_t> pixels(64, colour);
    size_t size = 0;
    uint8_t* png = EncodePNG(pixels.data(), 8, 8, &size);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), std::streamsize(size));
    MEMORY_FREE(png);
}

TEST(SkeletonGame, PosesEventsCollisionsAndBuiltins)
{
    std::string step = Set("image_speed", Num(0)) + Set("m", Call("ds_map_create", {}));
    // Frames of the 60-frame loop, one after the other: the arm turns a degree a frame.
    for (int frame : {59, 60, 59, 55, 59, 61}) {
        const std::string f = std::to_string(frame);
        step += Set("image_index", Num(frame)) + Do("draw_self", {}) +
                Do("skeleton_bone_state_get", {Str("arm"), Var("m")}) + Show("angle " + f, Key("m", "angle")) +
                Show("worldX " + f, Key("m", "worldX")) + Show("worldY " + f, Key("m", "worldY"));
    }
    // A bone set by the Animation Update event shows in the same frame's pose.
    step += Set("setbone", Num(1)) + Set("image_index", Num(2)) + Do("draw_self", {}) + Set("setbone", Num(0)) +
            Do("skeleton_bone_state_get", {Str("arm"), Var("m")}) + Show("angle set in 58", Key("m", "angle"));
    // Exact collisions at image 0, at (100, 100), and the box they leave (the polygon's extent is
// (99.4, 110.4) to (120.5, 130.49)).
    step += Set("image_index", Num(0)) + Do("draw_self", {}) +
            Show("point", Call("collision_point", {Num(110), Num(120), Num(0), Num(1), Num(0)})) +
            Show("inside", Call("collision_rectangle", {Num(105), Num(115), Num(115), Num(125), Num(0), Num(1), Num(0)})) +
            Show("ellipse", Call("collision_ellipse", {Num(115), Num(115), Num(125), Num(125), Num(0), Num(1), Num(0)})) +
            Show("line across", Call("collision_line", {Num(90), Num(120), Num(130), Num(120), Num(0), Num(1), Num(0)})) +
            Show("line diagonal", Call("collision_line", {Num(95), Num(135), Num(125), Num(105), Num(0), Num(1), Num(0)})) +
            Show("line in box only",
                 Call("collision_line", {Num(90), Num(110.2), Num(130), Num(110.2), Num(0), Num(1), Num(0)})) +
            Show("line box test", Call("collision_line", {Num(90), Num(110.2), Num(130), Num(110.2), Num(0), Num(0), Num(0)})) +
            Show("bbox_left", Var("bbox_left")) + Show("bbox_top", Var("bbox_top")) +
            Show("bbox_right", Var("bbox_right")) + Show("bbox_bottom", Var("bbox_bottom"));
    // The built-ins on the instance's state.
    step += Show("animation", Call("skeleton_animation_get", {})) +
            Show("set idle", Call("skeleton_animation_set", {Str("idle")})) +
            Show("track 0", Call("skeleton_animation_get_ext", {Num(0)})) +
            Show("frames", Call("skeleton_animation_get_frames", {Str("swing")})) +
            Show("duration", Call("skeleton_animation_get_duration", {Str("swing")})) +
            Show("missing frames", Call("skeleton_animation_get_frames", {Str("missing")})) +
            Show("skin", Call("skeleton_skin_get", {})) +
            Show("attachment", Call("skeleton_attachment_get", {Str("s_arm")})) +
            Show("bounds", Call("skeleton_get_num_bounds", {})) +
            Set("list", Call("ds_list_create", {})) + Do("skeleton_animation_list", {Num(kHero), Var("list")}) +
            Show("animations", Call("ds_list_size", {Var("list")})) +
            Do("skeleton_slot_data", {Num(kBlock), Var("list")}) + Do("skeleton_skin_list", {Num(kHero), Num(99)}) +
            Do("draw_skeleton_instance", {Num(-5), Str("swing"), Str("default"), Num(0), Num(0), Num(0), Num(1),
                                          Num(1), Num(0), Num(16777215), Num(1)}) +
            Show("draw result", Call("draw_skeleton", {Num(kBlock), Str("swing"), Str(""), Num(0), Num(0), Num(0),
                                                       Num(1), Num(1), Num(0), Num(0), Num(1)}));
    // Texels: the region and the mesh drawn where posed, then a red half-transparent draw.
    step += Do("draw_clear_alpha", {Num(0), Num(1)}) +
            Do("draw_skeleton", {Num(kHero), Str("swing"), Str("default"), Num(0), Num(200), Num(150), Num(1), Num(1),
                                 Num(0), Num(16777215), Num(1)}) +
            Show("region texel", Call("draw_getpixel", {Num(218), Num(140)})) +
            Show("mesh texel", Call("draw_getpixel", {Num(248), Num(198)})) +
            Show("clear texel", Call("draw_getpixel", {Num(230), Num(170)})) +
            Do("draw_skeleton", {Num(kHero), Str("swing"), Str("default"), Num(0), Num(50), Num(150), Num(1), Num(1),
                                 Num(0), Num(255), Num(0.5)}) +
            Show("red half", Call("draw_getpixel", {Num(68), Num(140)}));
    // An attachment from a cyan sprite on the tip (drawn last, at (115, 90)); the sprite
    // deleted and a yellow one added in its texture slot: the attachment then draws nothing
    // and the red plate under it shows.
    const std::string tipTexel = Call("draw_getpixel", {Num(115), Num(90)});
    step += Set("image_index", Num(0)) + Set("cyan", Call("sprite_add", {Str("cyan.png"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
            Do("skeleton_attachment_create", {Str("pic"), Var("cyan"), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0)}) +
            Do("skeleton_attachment_set", {Str("s_empty"), Str("pic")}) + Do("draw_clear_alpha", {Num(0), Num(1)}) +
            Do("draw_self", {}) + Show("attachment texel", tipTexel) + Do("sprite_delete", {Var("cyan")}) +
            Set("yellow", Call("sprite_add", {Str("yellow.png"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
            Do("draw_clear_alpha", {Num(0), Num(1)}) + Do("draw_self", {}) + Show("deleted sprite texel", tipTexel) +
            Do("skeleton_attachment_set", {Str("s_empty"), Str("")});
    // A handler of the keyed event that changes the sprite while its pose runs.
    step += Set("swap", Num(1)) + Set("image_index", Num(40)) + Do("draw_self", {}) +
            Show("sprite after swap", Var("sprite_index"));
    step += Do("game_end", {});

    const std::string update = "push.v self.setbone\npush.i 1\nset.i.v eq\nbf skip\n" +
                               Set("m2", Call("ds_map_create", {})) + Do("ds_map_add", {Var("m2"), Str("angle"), Num(45)}) +
                               Do("skeleton_bone_state_set", {Str("arm"), Var("m2")}) + "skip:\n";
    const std::string event = Show("event", Key("event_data", "name")) + Show("event int", Key("event_data", "integer")) +
                              Show("event string", Key("event_data", "string")) +
                              Show("event track", Key("event_data", "track")) +
                              "push.v self.swap\npush.i 1\nset.i.v eq\nbf keep\n" +
                              Set("sprite_index", Num(kBlock)) + "keep:\n";
    const std::string dir = TEST_GAMES_DIR "/skeleton/";
    const std::string description = "name skeleton_game\nwindow 320 240\nsprite spr_hero\n  collision 0\n  skeleton " + dir +
                                    "hero.json " + dir + "hero.atlas " + dir + R"(hero.png
end
sprite spr_block
  frames )" TEST_GAMES_DIR R"(/images/block32x16.png
end
object obj_hero
  sprite spr_hero
  event create
)" + Set("setbone", Num(0)) + Set("swap", Num(0)) + "  end\n  event other 58\n" + update + "  end\n  event other 59\n" +
                                    event + "  end\n  event step\n" + step + R"(  end
end
room rm_skeleton
  size 320 240
  speed 30
  instance obj_hero 100 100
end
)";
    const std::string path = "/tmp/skeleton_game_" + std::to_string(getpid()) + ".unx";
    const std::vector<uint8_t> bytes = gb::make_game(description, "skeleton_game.game");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string save = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/root") + "/.config/skeleton_game/";
    std::filesystem::create_directories(save);
    WritePng(save + "cyan.png", 0xFFFFFF00u);
    WritePng(save + "yellow.png", 0xFF00FFFFu);
    GameRun run = PlayGameFile(path, {"-noerrors"});
    std::remove(path.c_str());
    std::remove((save + "cyan.png").c_str());
    std::remove((save + "yellow.png").c_str());
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> shown = Shown(run.output);

    // Frame f shows the arm turned f degrees (mod 60), the body moved f / 3 pixels, the root
    // at (100, 100), the body 10 above it.
    const struct {
        int frame, shows;
    } frames[] = {{59, 59}, {60, 0}, {55, 55}, {61, 1}};
    for (const auto& f : frames) {
        const std::string n = std::to_string(f.frame);
        ASSERT_TRUE(shown.count("angle " + n)) << run.output;
        EXPECT_NEAR(AsNumber(shown["angle " + n]), f.shows, 1e-3) << n;
        EXPECT_NEAR(AsNumber(shown["worldX " + n]), 110 + f.shows / 3.0, 0.01) << n;
        EXPECT_NEAR(AsNumber(shown["worldY " + n]), 90, 0.01) << n;
    }
    EXPECT_NEAR(AsNumber(shown["angle set in 58"]), 45, 1e-4);

    const std::pair<const char*, const char*> expected[] = {
        {"bbox_left", "99"},     {"bbox_top", "110"},        {"bbox_right", "121"},  {"bbox_bottom", "130"},
        {"inside", "-4"},         {"line in box only", "-4"},         {"animation", "swing"},     {"set idle", "1"},      {"track 0", "idle"},
        {"frames", "60"},         {"duration", "2"},          {"missing frames", "0"}, {"skin", "default"},
        {"attachment", "plate"},  {"bounds", "1"},            {"animations", "2"},    {"draw result", "-1"},
        {"event", "hit"},         {"event int", "7"},         {"event string", "bang"}, {"event track", "0"},
        {"region texel", "255"},  {"mesh texel", "65280"},    {"clear texel", "0"},   {"sprite after swap", "1"},
        {"attachment texel", "16776960"}, {"deleted sprite texel", "255"},
    };
    for (auto [label, want] : expected) {
        ASSERT_TRUE(shown.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(shown[label], want) << label;
    }
    for (const char* hit : {"point", "ellipse", "line across", "line diagonal", "line box test"})
        EXPECT_GE(AsNumber(shown[hit]), 100000) << hit << " finds the instance";
    // Red at alpha 0.5 over black: about half of full red.
    EXPECT_NEAR(AsNumber(shown["red half"]), 127, 2);
    EXPECT_EQ(Count(run.output, "WARNING: Could not find animation \"missing\"\n"), 1u);
    EXPECT_EQ(Count(run.output, "skeleton_slot_map: Sprite is not a Skeleton"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Data structure with index does not exist."), 1u);
    EXPECT_EQ(Count(run.output, "skeleton_draw_instance: could not find specified instance -5\n"), 1u);
}

}  // namespace
