// Particle systems among the room's drawing, from screens the games save after known frames:
// by depth between instances in a version-1 game and across a room change (effects gone); in a version-2
// game on layers named in any case, gone or kept at the room's end, placed at room start when
// made before any room or cleared, and placed again after a saved game is loaded.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game_script_support.h"

namespace {

// Colours as the saved PNG holds them: red in the low byte.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// The final 0 asks for a filled rectangle, not an outline. Each statement ends with a newline, so
// the result can be joined to further script.
std::string Rect(int colour, int x1, int y1, int x2, int y2)
{
    return "draw_set_colour(" + std::to_string(colour) + ")\ndraw_rectangle(" + std::to_string(x1) + ", " +
           std::to_string(y1) + ", " + std::to_string(x2) + ", " + std::to_string(y2) + ", 0)\n";
}

// An object whose Draw event fills a rectangle.
std::string Painter(const std::string& name, int colour, int x1, int y1, int x2, int y2)
{
    return "object " + name + "\n  event draw\n" + GameScript(Rect(colour, x1, y1, x2, y2)) + "  end\nend\n";
}

// Pixels are stored row by row, and the mask drops the top byte, alpha, so that colours compare as
// plain RGB. There is no range check: x and y must lie inside the image.
uint32_t At(const SavedImage& image, int x, int y) { return image.pixels[size_t(y) * size_t(image.width) + size_t(x)] & 0xFFFFFF; }

// The red square type, living long.
const char* kRedType = R"(
global.t = part_type_create()
part_type_shape(global.t, 2)
part_type_colour1(global.t, 255)
part_type_life(global.t, 100000, 100000)
)";

// The whole 320 x 240 window is saved, so coordinates in the image are the same as those in the
// room.
std::string Save(const std::string& file)
{
    return "screen_save_part(\"" + file + "\", 0, 0, 320, 240)\n";
}

TEST(ParticleRoomsGame, VersionOneSystemsDrawByDepthAmongInstancesAndStayAcrossRooms)
{
    // Declared before the run and kept to the end of the test, because the images are read back
    // from below its path after the game has finished.
    ScratchHome home;
    // The counter is global and obj_ctl stands in both rooms, so counting goes on across the room
    // change and the frame 1 setup runs once. The two systems made there take numbers 0 and 1,
    // which leaves 2 and 3 for the effects.
    const std::string step = std::string("inc global.f\nif global.f == 1\n") + kRedType + R"(
global.above = part_system_create()
part_system_depth(global.above, -10)
part_particles_create(global.above, 60, 60, global.t, 1)
global.below = part_system_create()
part_system_depth(global.below, 10)
part_particles_create(global.below, 160, 60, global.t, 1)
end
# the effect systems are the next two: below 2, above 3
if global.f == 2
effect_create_below(0, 250, 200, 1, 255)
effect_create_above(9, 250, 200, 1, 255)
show "below effect" part_particles_count(2)
show "above effect" part_particles_count(3)
end
if global.f == 4
show "below after room start" part_particles_count(2)
show "above after room start" part_particles_count(3)
end
)";
    // Draw event 64 is the GUI event, which runs after the room's own drawing, so the saved screen
    // holds the finished frame. The room changes only after the first save, and the second save
    // waits until frame 6, when the new room has been drawn.
    const std::string gui = "if global.f == 3\n" + Save("v1_a.png") + "room_goto(1)\nend\nif global.f == 6\n" +
                            Save("v1_b.png") + "game_end()\nend\n";
    // The object's own Draw event fills a blue rectangle from (30, 30) to (190, 90), which covers
    // the centres of both particles. Red or blue there thus tells whether a system was drawn after
    // or before the instance.
    const std::string description = "name particle_v1\nwindow 320 240\nglobalinit\n" + GameScript("global.f = 0") +
                                    "end\nobject obj_ctl\n  event step\n" + GameScript(step) +
                                    "  end\n  event draw\n" + GameScript(Rect(0xFF0000, 30, 30, 190, 90)) +
                                    "  end\n  event draw 64\n" + GameScript(gui) +
                                    "  end\nend\nroom rm_a\n  size 320 240\n  instance obj_ctl 0 0\nend\n"
                                    "room rm_b\n  size 320 240\n  instance obj_ctl 0 0\nend\n";
    GameRun run = PlayDescription("particle_v1", description);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    EXPECT_EQ(p["below effect"], "21") << "an explosion: 20 and its centre";
    EXPECT_EQ(p["above effect"], "1");
    // The counts are taken in frame 4, after the room change of frame 3: the effect particles are
    // gone, while the images show that the particles of the other two systems stay.
    EXPECT_EQ(p["below after room start"], "0");
    EXPECT_EQ(p["above after room start"], "0");
    for (const char* file : {"v1_a.png", "v1_b.png"}) {
        SavedImage image;
        ASSERT_TRUE(ReadSavedPNG(home.path + "/.config/particle_v1/" + file, &image)) << file << run.output;
        EXPECT_EQ(At(image, 60, 60), kRed) << file << ": depth -10 over the instance at 0";
        EXPECT_EQ(At(image, 160, 60), kBlue) << file << ": depth 10 under it";
    }
}

// A system made before the first room (no room to put it in yet), with a particle.
const char* kEarly = R"(
global.early = part_system_create()
global.et = part_type_create()
part_type_shape(global.et, 2)
part_type_colour1(global.et, 255)
part_type_life(global.et, 100000, 100000)
part_particles_create(global.early, 250, 200, global.et, 1)
)";

// The frames form a timeline: set up in 1, save and leave in 3, check in 4, save and return in 6,
// save in 9, store the game in 10, load it in 11 and save the last image in 13.
TEST(ParticleRoomsGame, VersionTwoSystemsLiveOnLayers)
{
    ScratchHome home;
    // The load brings global.f back to its saved value of 10, so frame 11 comes a second time. The
    // particle put into global.flag just before the load marks the first pass: the count is then
    // 1, not 0, and the game goes on to frame 13 instead of loading again without end.
    const std::string step = std::string("inc global.f\nif global.f == 1\n") + kRedType + R"(
global.p = part_system_create_layer("midlayer", 1)
global.n = part_system_create_layer("MIDLAYER")
part_particles_create(global.p, 60, 60, global.t, 1)
part_particles_create(global.p, 150, 60, global.t, 1)
part_particles_create(global.n, 250, 60, global.t, 1)
show "unknown layer" part_system_create_layer("nope", 1)
show "layer id" layer_get_id("MidLayer")
show "layer of p" part_system_get_layer(global.p)
global.c = part_system_create_layer("MidLayer", 1)
part_system_clear(global.c)
part_particles_create(global.c, 150, 150, global.t, 1)
show "layer after clear" part_system_get_layer(global.c)
global.m = part_system_create()
part_particles_create(global.m, 250, 150, global.t, 1)
show "move result" part_system_layer(global.m, "LowLayer")
global.d = part_system_create()
part_system_depth(global.d, -50)
part_particles_create(global.d, 60, 112, global.t, 1)
global.flag = part_system_create()
end
if global.f == 4
show "non-persistent exists" part_system_exists(global.n)
show "persistent exists" part_system_exists(global.p)
end
if global.f == 10
game_save("particles.sav")
end
if global.f == 11
global.k = part_particles_count(global.flag)
if global.k == 0
part_particles_create(global.flag, -100, -100, global.t, 1)
game_load("particles.sav")
end
end
)";
    const std::string gui = "if global.f == 3\n" + Save("v2_a.png") + "room_goto(1)\nend\nif global.f == 6\n" +
                            Save("v2_b.png") + "room_goto(0)\nend\nif global.f == 9\n" + Save("v2_c.png") +
                            "end\nif global.f == 13\n" + Save("v2_d.png") + "game_end()\nend\n";
    // The globalinit script runs before any room exists, which is how the early system comes to
    // have no room. The first room is persistent, so its layers and instances are found again on
    // return. The second room has neither MidLayer nor obj_top, so a system from MidLayer can be
    // placed there only by its depth, above the green at 100.
    const std::string description =
        "name particle_v2\nwindow 320 240\nmajor 2\nglobalinit\n" + GameScript(std::string("global.f = 0\n") + kEarly) +
        "end\nobject obj_ctl\n  event step\n" + GameScript(step) + "  end\n  event draw 64\n" + GameScript(gui) +
        "  end\nend\n" + Painter("obj_top", 0xFF0000, 40, 40, 80, 120) + Painter("obj_bottom", 0x00FF00, 0, 0, 319, 239) +
        R"(room rm_a
  size 320 240
  persistent 1
  layer "Ctl" instances -1000
  layer_instances 100001
  layer "HighLayer" instances 0
  layer_instances 100002
  layer "MidLayer" instances 50
  layer "LowLayer" instances 100
  layer_instances 100003
  instance obj_ctl 0 0 id 100001
  instance obj_top 0 0 id 100002
  instance obj_bottom 0 0 id 100003
end
room rm_b
  size 320 240
  layer "Ctl" instances -1000
  layer_instances 100011
  layer "Low" instances 100
  layer_instances 100012
  instance obj_ctl 0 0 id 100011
  instance obj_bottom 0 0 id 100012
end
)";
    GameRun run = PlayDescription("particle_v2", description);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    EXPECT_EQ(p["unknown layer"], "-1");
    // Compared with what the game itself reports for the layer, since the number is given out at
    // run time. The differing cases in the script must all find the same layer.
    EXPECT_EQ(p["layer of p"], p["layer id"]);
    EXPECT_EQ(p["layer after clear"], "-1");
    EXPECT_EQ(p["move result"], "-1");
    EXPECT_EQ(p["non-persistent exists"], "0");
    EXPECT_EQ(p["persistent exists"], "1");
    struct Probe {
        const char* file;
        int x, y;
        uint32_t colour;
        const char* why;
    };
    // Blue from obj_top at depth 0 covers x 40 to 80 and y 40 to 120, and green from obj_bottom
    // fills the room at depth 100. Red therefore means a particle lies over whatever is painted
    // there. At (60, 60) the system at depth 50 is hidden by blue, while at (60, 112), still
    // inside the blue, depth -50 shows red. The same points are read in later images to show what
    // the room changes and the load altered.
    const Probe probes[] = {
        {"v2_a.png", 60, 60, kBlue, "the layer above covers the system's layer"},
        {"v2_a.png", 150, 60, kRed, "the system's layer covers the layer below"},
        {"v2_a.png", 250, 60, kRed, "a system made with one argument"},
        {"v2_a.png", 150, 150, kGreen, "a cleared system is not drawn until the next room"},
        {"v2_a.png", 250, 150, kGreen, "moved under the painted layer"},
        {"v2_a.png", 250, 200, kRed, "made before the first room, placed at its start"},
        {"v2_a.png", 60, 112, kRed, "a depth above the top layer"},
        {"v2_b.png", 60, 60, kRed, "persistent: in the next room at its depth"},
        {"v2_b.png", 250, 60, kGreen, "not persistent: gone with the room"},
        {"v2_b.png", 150, 150, kRed, "the cleared system is placed at room start"},
        {"v2_c.png", 60, 60, kBlue, "back on its layer in the persistent room"},
        {"v2_c.png", 150, 60, kRed, "back on its layer in the persistent room"},
        {"v2_d.png", 60, 60, kBlue, "after a load: on its layer again"},
        {"v2_d.png", 150, 60, kRed, "after a load: drawn"},
    };
    for (const Probe& probe : probes) {
        SavedImage image;
        // A missing image ends the test here with the game's output, since no probe can be read
        // from it.
        ASSERT_TRUE(ReadSavedPNG(home.path + "/.config/particle_v2/" + probe.file, &image)) << probe.file << run.output;
        EXPECT_EQ(At(image, probe.x, probe.y), probe.colour) << probe.file << " " << probe.x << "," << probe.y << ": " << probe.why;
    }
}

}  // namespace
