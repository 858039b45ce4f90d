// draw_tilemap and draw_tile through real GL: two-colour tiles cut from one 8 x 8 image (tiles
// of 8 x 4 and of 4 x 8), drawn plain, mirrored and flipped, and read back in the same Step
// event with draw_getpixel.
#include <gtest/gtest.h>

#include "builtins/layer_game_support.h"

namespace {

// The two backgrounds cut the same image differently, 8 x 4 for bg_h and 4 x 8 for bg_v, so tile 1
// is the lower half in one and the right half in the other. The call rows take the place of
// @ROWS@, and game_end after them ends the game from that same event.
const std::string kGame = std::string(R"(name tilemap_draw
major 2
texture_page )") + TEST_GAMES_DIR + R"(/images/quad.png
texture_entry e_quad 0 0 0 8 8
background bg_h e_quad tile_version 2 tiles 8 4 0 0 1 1 2 100000 frames 0 1
background bg_v e_quad tile_version 2 tiles 4 8 0 0 2 1 2 100000 frames 0 1
object obj_probe
  event step
@ROWS@
    call.i game_end 0
    popz.v
  end
end
room rm_main
  instance obj_probe 0 0
  layer Maps tiles 0
  tilemap 0 0 0
end
)";

// A row with a label and no store: its result is printed after the label, which is the pairing the
// expected list is built on.
CallRow P(const std::string& label, const std::string& fn, std::vector<std::string> args)
{
    return CallRow{label, fn, std::move(args), ""};
}
// Keeps the result in a global, so that later rows can name the tilemap by it.
CallRow St(const std::string& store, const std::string& fn, std::vector<std::string> args)
{
    return CallRow{"", fn, std::move(args), store};
}
// Has neither label nor store, for calls made only for their effect; their results do not appear
// among the expected lines.
CallRow Do(const std::string& fn, std::vector<std::string> args) { return CallRow{"", fn, std::move(args), ""}; }

TEST(TilemapDraw, CellsShowTheirTilesMirroredAndFlipped)
{
    // The cell values are tile 1 plus a flag: 268435457 is 2^28 + 1 for the mirror and 536870913
    // is 2^29 + 1 for the flip. Drawn at x = 100, the first wide cell covers 100 to 107 and
    // changes colour at 104, and the mirrored one covers 108 to 115 and changes at 112. Each probe
    // lies inside one half, away from the edges.
    const std::vector<CallRow> rows = {
        St("global.h", "layer_tilemap_create", {"\"Maps\"", "0", "0", "0", "2", "1"}),
        Do("tilemap_set", {"global.h", "1", "0", "0"}),            // blue | white
        Do("tilemap_set", {"global.h", "268435457", "1", "0"}),    // mirrored: white | blue
        Do("draw_tilemap", {"global.h", "100", "100"}),
        St("global.v", "layer_tilemap_create", {"\"Maps\"", "0", "0", "1", "2", "1"}),
        Do("tilemap_set", {"global.v", "1", "0", "0"}),            // green over white
        Do("tilemap_set", {"global.v", "536870913", "1", "0"}),    // flipped: white over green
        Do("draw_tilemap", {"global.v", "200", "100"}),
        Do("draw_tile", {"0", "1", "-3", "40", "40"}),             // a negative frame wraps
        P("h plain left", "draw_getpixel", {"101", "101"}),
        P("h plain right", "draw_getpixel", {"106", "101"}),
        P("h mirrored left", "draw_getpixel", {"109", "101"}),
        P("h mirrored right", "draw_getpixel", {"114", "101"}),
        P("v plain top", "draw_getpixel", {"201", "101"}),
        P("v plain bottom", "draw_getpixel", {"201", "106"}),
        P("v flipped top", "draw_getpixel", {"205", "101"}),
        P("v flipped bottom", "draw_getpixel", {"205", "106"}),
        P("tile", "draw_getpixel", {"41", "41"}),
    };
    const GameRun run = PlayRows("tilemap_draw", kGame, rows);
    EXPECT_EQ(run.status, 0) << run.output;
    // Colours keep red in the low byte, so 16711680 (0xFF0000) is blue, 65280 (0x00FF00) is green
    // and 16777215 is white.
    const std::vector<std::string> expected = {
        "h plain left", "16711680", "h plain right", "16777215", "h mirrored left", "16777215",
        "h mirrored right", "16711680", "v plain top", "65280", "v plain bottom", "16777215",
        "v flipped top", "16777215", "v flipped bottom", "65280", "tile", "16711680",
    };
    std::vector<std::string> printed;
    bool take = false;
    for (const std::string& line : run.lines) {
        // Collecting ends once enough lines are held, so output from the shutdown cannot spoil the
        // comparison.
        if (printed.size() == expected.size())
            break;
        // Anything printed before the first label is start-up output and is skipped.
        if (line == "h plain left")
            take = true;
        // Progress lines of the texture maker come between the probes.
        if (take && line.rfind("Texture #", 0) != 0 && line.find("!!") == std::string::npos)
            printed.push_back(line);
    }
    EXPECT_EQ(printed, expected) << run.output;
}

}  // namespace
