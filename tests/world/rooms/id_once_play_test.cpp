// One id names one instance, and every walk that performs an event on every instance ends:
// played by the runner (tests/games/id_once.game, and the same game with object globals on).
//
// The id rows leave a persistent instance deactivated in a persistent room and enter, from
// there, a room whose definitions place that instance, or save and load elsewhere; on every
// frame with (all), instance_exists and instance_number agree and no id is visited twice, and
// the game ends cleanly (the sanitizer pass shows that nothing is freed twice or read after it
// was freed).
//
// The walk rows give N instances an event that makes one more of their own kind (Room End, Game
// End, clean-up, the Destroy of position_destroy, the Create of position_change): each walk
// ends, the N instances present at its start and the N they made get the event, the N made by
// those do not. End Of Path in a physics room's step follows the movement pass: only the N
// present at its start get it. The helper row holds that rule where games see it: two controllers whose Room
// Start makes a helper, with another instance after them, give both helpers Room Start, and
// the instances the helpers make do not get it.
//
// The draw rows give N instances a Draw, Pre-Draw or Draw GUI event that makes two of their
// kind at smaller depths, where the walk from the deepest reaches them, in a room drawn the
// legacy way and, in the version-2 form of the game, through layers: the frame ends, each of
// the N is drawn once and the 2N it made once; what those made is not. A Draw event that
// deactivates and activates every other instance moves layer elements at once: each instance
// is still drawn once. The Animation End of the frame's first walk and instance_destroy of an
// object follow the walk rows' rule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

// N, one plan per frame (see the game), and the lines the run prints: the end steps' frame
// lines and the counted events' words, in order. Every row ends with game_end in the frame
// after its plans.
struct Row {
    const char* name;
    int count;
    Lines plans;
    Lines lines;
    bool layered = false;   // played in the version-2 form of the game
};

Lines Join(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Lines Times(int n, const std::string& line) { return Lines(size_t(n), line); }

// Frame f's line with v instances visited (and found by their ids), the player (p: counted and
// found) and the other instance (o).
std::string Frame(int f, int v, int p, int o)
{
    return std::to_string(f) + " v" + std::to_string(v) + " e" + std::to_string(v) + " d0 p" + std::to_string(p) +
           " x" + std::to_string(p) + " o" + std::to_string(o) + " y" + std::to_string(o);
}

// The fault's shape: the player, placed by rm_b, is carried to rm_a, deactivated there with rm_a
// made persistent, and rm_b is entered again. rm_b makes no second player: the player's id is
// kept by the instance waiting, deactivated, in the parked rm_a.
const Lines kParkThePlayer = {"save+b", "a", "keep+deact", "b"};

std::vector<Row> Rows()
{
    std::vector<Row> rows = {
        {"parked_player_then_stay", 0, Join({kParkThePlayer, {"-"}}), {Frame(3, 1, 0, 0), Frame(5, 1, 0, 0)}},
        // The load brings back frame 1's rm_a: the controller and the other instance.
        {"parked_player_then_load", 0, Join({kParkThePlayer, {"load", "-"}}),
         {Frame(3, 1, 0, 0), Frame(5, 1, 0, 0), Frame(6, 2, 0, 1)}},
        {"parked_player_then_return", 0, Join({kParkThePlayer, {"a", "act", "-"}}),
         {Frame(3, 1, 0, 0), Frame(6, 3, 1, 1), Frame(7, 3, 1, 1)}},
        // The other instance, deactivated in the parked rm_a, is found by its id once activated
        // after a save and load in rm_c.
        {"deactivated_then_load_elsewhere", 0, {"keep+deact", "c", "save+load", "a", "act", "-"},
         {Frame(1, 1, 0, 0), Frame(3, 1, 0, 0), Frame(5, 2, 0, 1), Frame(6, 2, 0, 1)}},
        {"room_start_helper", 0, {"h", "-"},
         Join({Times(2, "rs hc"), Times(2, "rs helper"), {Frame(2, 8, 0, 0)}})},
    };
    for (int n : {2, 10}) {
        rows.push_back({"room_end", n, {"re", "c", "-"},
                        Join({{Frame(1, 2 + n, 0, 1)}, Times(2 * n, "re"), {Frame(3, 1, 0, 0)}})});
        rows.push_back({"game_end", n, {"ge"}, Join({{Frame(1, 2 + n, 0, 1)}, Times(2 * n, "ge")})});
        rows.push_back({"clean_up", n, {"cu"}, Join({{Frame(1, 2 + n, 0, 1)}, Times(2 * n, "cu")})});
        // N survive: those made by the instances made during the walk.
        rows.push_back({"position_destroy", n, {"pd", "-"},
                        Join({Times(2 * n, "pd"), {Frame(1, 2 + n, 0, 1), Frame(2, 2 + n, 0, 1)}})});
        // 2N changed, N made by the last of them left as they are.
        rows.push_back({"position_change", n, {"pc", "-"},
                        Join({Times(2 * n, "pc"), {Frame(1, 2 + 3 * n, 0, 1), Frame(2, 2 + 3 * n, 0, 1)}})});
        // The physics world's step moves the instances along their path in the frame after they
        // were made; those made by End Of Path reach their path's end in the same step without the
        // event, as the movement pass has it.
        rows.push_back({"end_of_path_physics", n, {"p", "ep", "-", "-"},
                        Join({{Frame(2, 1 + n, 0, 0)}, Times(n, "ep"), {Frame(3, 1 + 2 * n, 0, 0), Frame(4, 1 + 2 * n, 0, 0)}})});
        // The Animation End events of the next frame's first walk: the N and the N they made.
        rows.push_back({"animation_end", n, {"ae"}, Join({{Frame(1, 2 + n, 0, 1)}, Times(2 * n, "ae")})});
        // The N destroyed and the N made by their Destroy events; N survive.
        rows.push_back({"instance_destroy_object", n, {"id"}, Join({Times(2 * n, "id"), {Frame(1, 2 + n, 0, 1)}})});
    }
    // Drawn deepest first: the N at depth 0, then the N made at -2 and the N made at -3.
    auto drawn = [](const std::string& word, int n) {
        return Join({{Frame(1, 3 + n, 0, 1)}, Times(n, word + " 0"), Times(n, word + " -2"), Times(n, word + " -3")});
    };
    for (bool layered : {false, true}) {
        for (int n : {2, 10})
            rows.push_back({"draw", n, {"dr"}, drawn("dr", n), layered});
        rows.push_back({"pre_draw", 2, {"dp"}, drawn("dp", 2), layered});
        rows.push_back({"draw_gui", 2, {"dg"}, drawn("dg", 2), layered});
        rows.push_back({"draw_reactivating", 3, {"da"}, Join({{Frame(1, 5, 0, 1)}, Times(3, "da")}), layered});
    }
    return rows;
}

struct Case {
    Row row;
    bool objectGlobals;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.row.name << " with " << c.row.count << (c.row.layered ? " (layers)" : "")
        << (c.objectGlobals ? " (object globals)" : "");
}

std::vector<Case> Cases()
{
    std::vector<Case> out;
    for (const Row& row : Rows())
        for (bool globals : {false, true})
            out.push_back({row, globals});
    return out;
}

bool Printed(const std::string& line)
{
    static const Lines kWords = {"re", "ge", "cu", "pd", "pc", "ep", "da", "ae", "id", "rs hc", "rs helper", "rs sub"};
    static const Lines kDepthWords = {"dr ", "dp ", "dg "};
    if (line.size() > 2 && line[0] >= '1' && line[0] <= '9' && line.find(" v") != std::string::npos)
        return true;
    for (const std::string& word : kWords)
        if (line == word)
            return true;
    for (const std::string& word : kDepthWords)
        if (line.rfind(word, 0) == 0)
            return true;
    return false;
}

class IdOncePlay : public PlayingTest<testing::TestWithParam<Case>> {};

TEST_P(IdOncePlay, NamesOneInstanceAndEndsEveryWalk)
{
    const Case& c = GetParam();
    ScratchHome home;   // the row's saves (and its object-globals game) go below it
    Lines args = {"-noerrors", std::to_string(c.row.count)};
    args.insert(args.end(), c.row.plans.begin(), c.row.plans.end());
    args.push_back("end");
    const std::string game = c.objectGlobals || c.row.layered
                                 ? GameVariant("id_once", home.path, c.objectGlobals, c.row.layered)
                                 : std::string(RUNNER_BINARY_DIR) + "/games/id_once.unx";
    const GameRun run = PlayGameFile(game, args, 30);
    // A walk that never ended was killed (status -1) after printing without end: a few lines
    // past the expected ones show it.
    EXPECT_EQ(run.status, 0);
    Lines printed;
    for (size_t i = 0; i < run.lines.size() && printed.size() < c.row.lines.size() + 5; ++i)
        if (Printed(run.lines[i]))
            printed.push_back(run.lines[i]);
    EXPECT_EQ(printed, c.row.lines);
}

INSTANTIATE_TEST_SUITE_P(Rows, IdOncePlay, testing::ValuesIn(Cases()), [](const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.row.name) + (info.param.row.count > 0 ? "_" + std::to_string(info.param.row.count) : "") +
           (info.param.row.layered ? "_layers" : "") + (info.param.objectGlobals ? "_globals" : "");
});

} // namespace
