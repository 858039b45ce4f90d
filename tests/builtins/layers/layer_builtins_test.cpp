// Layer built-ins called from bytecode in a game played by the real runner: layers by name and
// depth, the target room, tile words, tilemap cells on the map's edge, resizing, masks,
// element families, activation of a layer's five instances, and instances following depth
// changes onto dynamic layers.
#include <gtest/gtest.h>

#include "builtins/layer_game_support.h"

namespace {

// The numbers in the rows follow from the order here. Objects are indexed from 0, so 0 is obj_a, 1
// is obj_b and 2 is obj_probe; rm_main is room 0 and rm_other room 1. obj_b inherits from obj_a,
// so counting object 0 gives six instances at the start. The probe is in no layer_instances list,
// and its create event holds the rows, followed by game_end so that the run finishes. The tilemap
// names background 7 although ts, index 0, is the only one, which leaves that map without a tile
// set.
const char* const kGame = R"(name layer_builtins
major 2
background ts none tile_version 2 tiles 16 16 0 0 4 1 16 100000 frames 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15
object obj_a
end
object obj_b
  parent obj_a
end
object obj_probe
  event create
@ROWS@
    call.i game_end 0
    popz.v
  end
end
room rm_main
  instance obj_a 0 0 id 100001
  instance obj_a 0 0 id 100002
  instance obj_b 0 0 id 100003
  instance obj_a 0 0 id 100004
  instance obj_a 0 0 id 100005
  instance obj_a 0 0 id 100006
  instance obj_probe 0 0 id 100007
  layer Things instances 0 id 1
  layer_instances 100001 100002 100004 100005 100006
  layer Kids instances 20 id 5
  layer_instances 100003
  layer Ground tiles 100 id 2 offset 10 0
  tilemap 7 3 2
  cells 0 1 2 0x10000003
  cells 1 4
  layer Art assets -10 id 3
  asset_sprite Star 5 40 50
  layer Sky background 200 id 4
  layer_background -1 colour 0xFF0000FF
end
room rm_other
  layer Top instances -5 id 10
end
)";

using Lines = std::vector<std::string>;

// A row that prints; a row that stores.
CallRow P(const std::string& label, const std::string& fn, std::vector<std::string> args)
{
    // The label must not be empty: CallRowsCode would then discard the result instead of printing
    // it.
    return CallRow{label, fn, std::move(args), ""};
}
// The empty label is what makes CallRowsCode pop the result into the store. With "=" as the
// function this becomes a plain assignment, so a row can also set an instance variable such as
// 100002.depth.
CallRow St(const std::string& store, const std::string& fn, std::vector<std::string> args)
{
    return CallRow{"", fn, std::move(args), store};
}
// With neither label nor store the result is popped unseen; such a row matters for its effect on
// the rows after it.
CallRow Do(const std::string& fn, std::vector<std::string> args) { return CallRow{"", fn, std::move(args), ""}; }

// All rows run in one create event and share one room, so their order is part of the test: later
// rows read globals, cells, masks and depths left by earlier ones. Moving or removing a row can
// change the values expected further down. Each P row prints two lines, its label and its result,
// while St and Do rows print nothing of their own.
TEST(LayerBuiltins, AGameWorksItsLayersThroughBytecode)
{
    // In tilemap_set the tile word comes before the cell: "set 1,2" writes word 1 to column 0, row
    // 2, which fails because global.map has rows 0 and 1 only. Width 0 is raised to 1, and growing
    // back to 3 gives zeroed cells. global.m3 has 4 by 3 cells of 16 pixels, starting at x = 10,
    // so it covers x from 10 up to but not including 74: x = 73.9 gives (73.9 - 10) / 16 = 3.99,
    // column 3. Index 16 is refused until mask 15 reduces it to 0 for the check, yet the unmasked
    // 16 is what gets stored.
    const std::vector<CallRow> rows = {
        // Layers by name (any case) and depth; the probe sits on a dynamic layer of depth 0.
        P("get_id", "layer_get_id", {"\"things\""}),
        P("at depth 0", "layer_get_id_at_depth", {"0"}),
        P("at depth 33", "layer_get_id_at_depth", {"33"}),
        P("all", "layer_get_all", {}),
        P("probe layer", "=", {"100007.layer"}),
        P("child on kids", "layer_has_instance", {"\"Kids\"", "0"}),
        // Tilemap cells, the edge, a missing tile set, resizing and masks.
        St("global.map", "layer_tilemap_get_id", {"\"GROUND\""}),
        P("cell 2,0", "tilemap_get", {"global.map", "2", "0"}),
        P("cell 3,0", "tilemap_get", {"global.map", "3", "0"}),
        P("set 1,2", "tilemap_set", {"global.map", "1", "0", "2"}),
        P("set 1,1", "tilemap_set", {"global.map", "4294967295", "1", "1"}),
        P("cell 1,1", "tilemap_get", {"global.map", "1", "1"}),
        P("pixel", "tilemap_get_at_pixel", {"global.map", "11", "1"}),
        Do("tilemap_set_width", {"global.map", "0"}),
        P("width", "tilemap_get_width", {"global.map"}),
        P("kept 0,0", "tilemap_get", {"global.map", "0", "0"}),
        Do("tilemap_set_width", {"global.map", "3"}),
        P("regrown 2,0", "tilemap_get", {"global.map", "2", "0"}),
        P("row 1 kept", "tilemap_get", {"global.map", "0", "1"}),
        St("global.m2", "layer_tilemap_create", {"\"Ground\"", "0", "0", "7", "-5", "3"}),
        P("no cells set", "tilemap_set", {"global.m2", "1", "0", "0"}),
        P("no cells get", "tilemap_get", {"global.m2", "0", "0"}),
        P("no cells width", "tilemap_get_width", {"global.m2"}),
        // A tile set of 16 tiles of 16 x 16: the index check, masks, and points on the edge
        // (the layer is offset by 10).
        St("global.m3", "layer_tilemap_create", {"\"Ground\"", "0", "0", "0", "4", "3"}),
        P("tile width", "tilemap_get_tile_width", {"global.m3"}),
        P("set 16", "tilemap_set", {"global.m3", "16", "0", "0"}),
        Do("tilemap_set_mask", {"global.m3", "15"}),
        P("set 16 masked", "tilemap_set", {"global.m3", "16", "0", "0"}),
        P("get 16", "tilemap_get", {"global.m3", "0", "0"}),
        P("pixel edge", "tilemap_get_at_pixel", {"global.m3", "74", "5"}),
        P("pixel last", "tilemap_get_cell_x_at_pixel", {"global.m3", "73.9", "47.9"}),
        P("pixel left", "tilemap_get_at_pixel", {"global.m3", "9.9", "5"}),
        P("set at pixel", "tilemap_set_at_pixel", {"global.m3", "5", "10", "0"}),
        P("set at pixel 17", "tilemap_set_at_pixel", {"global.m3", "17", "10", "0"}),
        P("after pixel", "tilemap_get", {"global.m3", "0", "0"}),
        P("frame", "tilemap_get_frame", {"global.m3"}),
        P("global mask", "tilemap_get_global_mask", {}),
        Do("tilemap_set_mask", {"global.map", "15"}),
        P("mask", "tilemap_get_mask", {"global.map"}),
        P("missing mask", "tilemap_get_mask", {"-7"}),
        // Tile words.
        P("index 5", "tile_set_index", {"268435456", "5"}),
        P("index wide", "tile_set_index", {"0", "524289"}),
        P("get index", "tile_get_index", {"524289"}),
        P("empty all", "tile_set_empty", {"4294967295"}),
        P("mirrored empty", "tile_get_empty", {"268435456"}),
        P("flip 0.5", "tile_set_flip", {"0", "0.5"}),
        P("flip 0.51", "tile_set_flip", {"0", "0.51"}),
        // The target room: another stored room, then a room that does not exist.
        Do("layer_set_target_room", {"1"}),
        P("other has 10", "layer_exists", {"10"}),
        P("add to stored", "layer_add_instance", {"10", "123456"}),
        Do("layer_reset_target_room", {}),
        P("main has 10", "layer_exists", {"10"}),
        Do("layer_set_target_room", {"12345"}),
        P("bad target", "layer_exists", {"\"Things\""}),
        Do("layer_reset_target_room", {}),
        // Elements of the families.
        St("global.t", "layer_tile_create", {"\"Art\"", "0", "0", "1", "0", "0", "16", "16"}),
        P("tile any", "layer_tile_exists", {"global.t"}),
        P("tile three", "layer_tile_exists", {"\"Art\"", "global.t", "1"}),
        Do("layer_tile_blend", {"global.t", "4294967295"}),
        P("tile blend", "layer_tile_get_blend", {"global.t"}),
        Do("layer_tile_visible", {"global.t", "0"}),
        Do("layer_tile_visible", {"global.t", "0.3"}),
        P("tile visible", "layer_tile_get_visible", {"global.t"}),
        P("tile instance", "layer_instance_get_instance", {"global.t"}),
        St("global.s", "layer_sprite_get_id", {"\"Art\"", "\"STAR\""}),
        P("star x", "layer_sprite_get_x", {"global.s"}),
        St("global.s2", "layer_sprite_create", {"\"Art\"", "1", "2", "0"}),
        P("sprite blend", "layer_sprite_get_blend", {"global.s2"}),
        St("global.b", "layer_background_create", {"\"Sky\"", "-1"}),
        P("bg blend", "layer_background_get_blend", {"global.b"}),
        P("bg not sprite", "layer_background_exists", {"\"Art\"", "global.s2"}),
        Do("layer_sprite_destroy", {"global.b"}),
        P("bg destroyed", "layer_background_exists", {"\"Sky\"", "global.b"}),
        P("bg missing visible", "layer_background_get_visible", {"99999"}),
        St("global.nl", "layer_create", {"5"}),
        P("unnamed", "layer_get_name", {"global.nl"}),
        P("no room arg", "layer_create", {}),
        P("all with arg", "layer_get_all", {"1"}),
        // Activation of the layer's five instances, with one deactivated on its own first.
        Do("instance_deactivate_object", {"100004"}),
        Do("instance_deactivate_layer", {"\"Things\""}),
        P("after deactivate", "instance_number", {"0"}),
        Do("instance_activate_object", {"100005"}),
        Do("instance_activate_layer", {"\"Things\""}),
        P("after activate", "instance_number", {"0"}),
        // Depth changes: onto a dynamic layer of the new depth, not back onto the named one.
        St("100002.depth", "=", {"50"}),
        P("moved layer", "=", {"100002.layer"}),
        P("moved depth", "=", {"100002.depth"}),
        P("things has 2", "layer_has_instance", {"\"Things\"", "100002"}),
        St("100002.depth", "=", {"0"}),
        P("back has 2", "layer_has_instance", {"\"Things\"", "100002"}),
        P("things has 1", "layer_has_instance", {"\"Things\"", "100001"}),
        Do("layer_depth", {"\"Kids\"", "30"}),
        P("kid depth", "=", {"100003.depth"}),
    };
    // Labels and results alternate. "all" lists the layers by rising depth: -10, 0, 20, 100, 200
    // gives ids 3,1,5,2,4, without the probe's dynamic layer. The cell word 268435459 is
    // 0x10000003, tile 3 with a high flag bit. The tile index is the low 19 bits, so 524289
    // (524288 + 1) reads as 1, and clearing those bits of 4294967295 leaves -524288 as a signed
    // number. A flip of 0.5 counts as false, but a visibility of 0.3 as true. Deactivating Things
    // leaves only 100003, on Kids; activation brings the count back to 6.
    const Lines expected = {
        "get_id", "1", "at depth 0", "{ { 1 },  }", "at depth 33", "{ { -1 },  }", "all", "{ { 3,1,5,2,4 },  }",
        "probe layer", "-1", "child on kids", "1",
        "cell 2,0", "268435459", "cell 3,0", "-1", "set 1,2", "0", "set 1,1", "1", "cell 1,1", "4294967295",
        "pixel", "-1", "width", "1", "kept 0,0", "1", "regrown 2,0", "0", "row 1 kept", "4",
        "no cells set", "0", "no cells get", "-1", "no cells width", "0",
        "tile width", "16", "set 16", "0", "set 16 masked", "1", "get 16", "16", "pixel edge", "-1", "pixel last", "3",
        "pixel left", "-1", "set at pixel", "1", "set at pixel 17", "1", "after pixel", "17", "frame", "0",
        "global mask", "2147483647", "mask", "15", "missing mask", "-1",
        "index 5", "268435461", "index wide", "524289", "get index", "1", "empty all", "-524288",
        "mirrored empty", "1", "flip 0.5", "0", "flip 0.51", "536870912",
        "other has 10", "1", "add to stored", "-1", "main has 10", "0", "bad target", "1",
        "tile any", "1", "tile three", "0", "tile blend", "4294967295", "tile visible", "1", "tile instance", "-4",
        "star x", "40", "sprite blend", "4294967295", "bg blend", "-1", "bg not sprite", "0", "bg destroyed", "0",
        "bg missing visible", "1", "unnamed", "", "no room arg", "-1", "all with arg", "-1",
        "after deactivate", "1", "after activate", "6",
        "moved layer", "-1", "moved depth", "50", "things has 2", "-1", "back has 2", "-1", "things has 1", "1",
        "kid depth", "30",
    };
    const GameRun run = PlayRows("layer_builtins", kGame, rows);
    // Several rows provoke error reports on purpose; the game must still run to its end and exit
    // with 0.
    EXPECT_EQ(run.status, 0) << run.output;
    Lines printed;
    bool take = false;
    for (const std::string& line : run.lines) {
        // Stopping at the expected count leaves out whatever the runner prints after the last
        // result.
        if (printed.size() == expected.size())
            break;
        // The first row's label marks the start, so the runner's startup lines are skipped.
        if (line == "get_id")
            take = true;
        // Reports are told from results by their shape: they contain "()", start with ERROR or
        // hold a rule of # signs. A label must therefore avoid these forms. Empty lines are kept,
        // because the name of the unnamed layer prints as one.
        if (take && line.find("()") == std::string::npos && line.rfind("ERROR", 0) != 0 &&
            line.find("####") == std::string::npos)
            printed.push_back(line);
    }
    // The lists are compared whole, so one missing or extra line shifts everything after it; the
    // full output is attached to help find the place.
    EXPECT_EQ(printed, expected) << run.output;
    // The reports, in words.
    for (const char* message : {
             "tilemap_get_at_pixel() - could not find tileset for this map",
             "tilemap_set() - tilemap is 0 by 0, not setting anything",
             "tilemap_get() - tilemap element corrupted",
             "tilemap_set() - tile index outside tile set size",
             "tilemap_get_mask() - couldn't find specified tilemap",
             "layer_tile_exists() - takes one or two parameters",
             "layer_create() - must have at least 1 argument",
             "layer_get_all() - doesn't take any arguments",
         })
        EXPECT_NE(run.output.find(message), std::string::npos) << message;
}

// instance_create_layer places the new instance on a layer found by name (any case) or id, at
// the layer's depth; an unknown id or object gives -4, an unknown name is a fatal error (which
// -noerrors lets the event run on past) and -4.
TEST(LayerBuiltins, InstanceCreateLayerByNameOrIdAndItsFailures)
{
    // The arguments are x, y, layer, object. The room's ids end at 100007, so the two successful
    // calls must yield 100008 and 100009, and the rows between them rely on those numbers; another
    // creation placed earlier would shift them. The second call passes layer id 2, a tile layer,
    // which is accepted too, and the instance takes its depth of 100.
    const std::vector<CallRow> rows = {
        P("by_name", "instance_create_layer", {"8", "9", "\"kids\"", "0"}),
        P("name_layer", "=", {"100008.layer"}),
        P("name_depth", "=", {"100008.depth"}),
        P("name_x", "=", {"100008.x"}),
        P("on_kids", "layer_has_instance", {"\"Kids\"", "100008"}),
        P("by_id", "instance_create_layer", {"1", "2", "2", "1"}),
        P("id_layer", "=", {"100009.layer"}),
        P("id_depth", "=", {"100009.depth"}),
        P("missing_id", "instance_create_layer", {"0", "0", "12345", "0"}),
        P("missing_object", "instance_create_layer", {"0", "0", "1", "99"}),
        P("of_obj_a", "instance_number", {"0"}),
        P("missing_name", "instance_create_layer", {"0", "0", "\"nowhere\"", "0"}),
        P("after", "instance_number", {"0"}),
    };
    // "of_obj_a" is 8: six instances from the room plus the two created, since the second is an
    // obj_b and counts through its parent. The count is still 8 after the missing name, so a
    // failed call adds no instance.
    const Lines expected = {
        "by_name", "100008", "name_layer", "5", "name_depth", "20", "name_x", "8", "on_kids", "1",
        "by_id", "100009", "id_layer", "2", "id_depth", "100",
        "missing_id", "-4", "missing_object", "-4", "of_obj_a", "8", "missing_name", "-4", "after", "8",
    };
    const GameRun run = PlayRows("instance_create_layer", kGame, rows);
    Lines printed;
    bool take = false;
    for (const std::string& line : run.lines) {
        // Labels in this test use underscores because a line containing a space is dropped below
        // as report text. Empty lines are dropped as well, so a row here could not check an empty
        // result.
        if (line == "by_name")
            take = true;
        // Values and labels have no spaces; the error reports' lines do, or are rules or empty.
        if (take && !line.empty() && line.find(' ') == std::string::npos && line.find("####") == std::string::npos &&
            line.rfind("---", 0) != 0)
            printed.push_back(line);
    }
    // The loop has no stop at the expected count, so a stray line without spaces after the last
    // result would also fail this comparison.
    EXPECT_EQ(printed, expected) << run.output;
    // An unknown id and an unknown name have different reports. This one, for id 12345, must end
    // right after the sentence, hence the newline in the search.
    EXPECT_NE(run.output.find("Specified layer does not exist\n"), std::string::npos) << run.output;
    // The layer in that row, id 1, exists, so the object index 99 alone causes this report.
    EXPECT_NE(run.output.find("Creating instance for non-existing object: 99"), std::string::npos) << run.output;
    // The report for a name starts with the built-in's name and quotes the layer as it was passed.
    EXPECT_NE(run.output.find("instance_create_layer :: specified layer \"nowhere\" does not exist"),
              std::string::npos) << run.output;
}

}  // namespace
