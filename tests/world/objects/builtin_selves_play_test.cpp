// Every registered built-in variable read by name on every kind of self an object-globals game
// runs code on: an instance (its create event), the global initialisation code, the room's
// creation code, with (struct), a struct's method and a constructor. The game is written here
// from the registry, so a built-in added to it gets its rows without a change here:
// - a built-in that reads an instance is, on a self that is no instance, that object's own
//   field: the row stores "own" into it and reads "own" back;
// - every other one (a global built-in, a platform variable, an instance built-in whose value is
//   the game's, such as event_data) is the game's on every self: the row reads it where it can
//   also be read on an instance just before and just after (the two readings bracket a clock
//   that ticks between them), and in the global initialisation code, where no instance exists
//   yet, it must read a value at all.
// Each row prints "row CONTEXT NAME => V | R1 | R2". A row whose read is fatal ends its play; the
// next play starts at the row after it (the game reads where from BUILTIN_TABLE_FROM), and the
// row is "fatal MESSAGE". A built-in whose read is fatal on an instance must be fatal with the
// same message everywhere.
//
// BUILTIN_SELVES_RUNNER=<another build's runner> plays the table on that runner instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gamebuild/builder.h"
#include "gamebuild/description.h"
#include "services/os_info.h"
#include "vm/variables/builtin_variables.h"
#include "world/game_run_support.h"
#include "world/variables/builtin_globals.h"

namespace {

constexpr int kPlaySeconds = 120;

struct Builtin {
    std::string name;
    bool readsInstance;
};

// The registry as the runner fills it.
std::vector<Builtin> Registry()
{
    BuiltinVariables_Install();
    void (*saved)() = g_RegisterPlatformVariables;
    g_RegisterPlatformVariables = InitOSVariables;
    Variable_InitBuiltIns();
    std::vector<Builtin> all;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
        all.push_back({Variable_GetBuiltInName(i), Variable_BuiltInReadsInstance(i)});
    Variable_FreeBuiltIns();
    g_RegisterPlatformVariables = saved;
    return all;
}

// In the order they run: the room's creation code after its instances' create events.
const char* const kContexts[] = {"global_init", "instance", "with", "method", "ctor", "room_code"};

struct Row {
    std::string context;
    const Builtin* builtin;
    std::string label() const { return context + " " + builtin->name; }
};

std::string Str(const std::string& text)
{
    return "  push.s \"" + text + "\"\n  conv.s.v\n";
}

// The code of one row: skipped below the play's start, else reading, bracketing and printing.
class RowWriter {
public:
    explicit RowWriter(int k) : m_k(std::to_string(k)) {}

    std::string Gate() const
    {
        return "  push.v global.from\n  push.i " + m_k + "\n  conv.i.v\n  set.v.v le\n  bf skip_" + m_k + "\n";
    }
    std::string End() const { return "skip_" + m_k + ":\n"; }
    std::string Label(const char* part) const { return std::string(part) + "_" + m_k; }

private:
    std::string m_k;
};

// Stores "own" into self's field of a built-in that reads an instance.
std::string Own(const Builtin& b)
{
    return b.readsInstance ? Str("own") + "  pop.v.v self." + b.name + "\n" : "";
}

// Reads the built-in on obj_table's instance (self, or through a with-block) into global.ref.
std::string Reference(const Builtin& b, bool throughWith, const std::string& label)
{
    if (b.readsInstance)
        return Str("-") + "  pop.v.v global.ref\n";
    const std::string read = "  push.v self." + b.name + "\n  pop.v.v global.ref\n";
    if (!throughWith)
        return read;
    return "  push.i obj_table\n  pushenv " + label + "_over\n" + label + "_again:\n" + read + label +
           "_over:\n  popenv " + label + "_again\n";
}

// scr_row(context, name, v, r1, r2)
std::string Print(const Row& row)
{
    return "  push.v global.r2\n  push.v global.r1\n  push.v global.v\n" + Str(row.builtin->name) +
           Str(row.context) + "  call.i scr_row 5\n  popz.v\n";
}

std::string RowCode(const Row& row, int k)
{
    const Builtin& b = *row.builtin;
    const RowWriter w(k);
    std::string code = w.Gate();
    const std::string& c = row.context;
    const bool bracket = c != "global_init" && c != "instance";
    if (bracket)
        code += Reference(b, c == "room_code", w.Label("before")) + "  push.v global.ref\n  pop.v.v global.r1\n";
    else
        code += Str("-") + "  pop.v.v global.r1\n";
    if (c == "global_init" || c == "room_code" || c == "instance") {
        code += (c == "instance" ? "" : Own(b)) + "  push.v self." + b.name + "\n  pop.v.v global.v\n";
    } else if (c == "with") {
        code += "  call.i \"@@NewObject@@\" 0\n  pop.v.v global.st\n  push.v global.st\n  pushenv object " +
                w.Label("with") + "_over\n" + w.Label("with") + "_again:\n" + Own(b) + "  push.v self." + b.name +
                "\n  pop.v.v global.v\n" + w.Label("with") + "_over:\n  popenv " + w.Label("with") + "_again\n";
    } else if (c == "method") {
        code += "  call.i \"@@NewObject@@\" 0\n  push.i scr_m_" + b.name +
                "\n  push.i 100000\n  add.i.i\n  conv.i.v\n  call.i \"@@script_ref@@\" 1\n  call.v 0\n"
                "  pop.v.v global.v\n";
    } else {
        code += "  push.i scr_c_" + b.name +
                "\n  push.i 100000\n  add.i.i\n  conv.i.v\n  call.i \"@@script_ref@@\" 1\n  call.i \"@@new@@\" 1\n"
                "  popz.v\n";
    }
    if (bracket)
        code += Reference(b, c == "room_code", w.Label("after")) + "  push.v global.ref\n  pop.v.v global.r2\n";
    else
        code += Str("-") + "  pop.v.v global.r2\n";
    return code + Print(row) + w.End();
}

// The method and the constructor of a built-in: each reads it on its self (a struct, the new
// object), after storing "own" into a field where the built-in reads an instance.
std::string Scripts(const Builtin& b)
{
    return "script scr_m_" + b.name + "\n  .start body\n  b body\nbody:\n" + Own(b) + "  push.v self." + b.name +
           "\n  ret.v\nend\n\nscript scr_c_" + b.name + "\n  .constructor\n  .start body\n  b body\nbody:\n" +
           Own(b) + "  push.v self." + b.name + "\n  pop.v.v global.v\n  push.i 0\n  conv.i.v\n  ret.v\nend\n\n";
}

std::string Description(const std::vector<Row>& rows, const std::vector<Builtin>& registry)
{
    // scr_text(v): string(v) on one line (error_last holds a whole error report)
    std::string text = "name builtin_selves\nflags 0x8000\n\n"
                       "script scr_text\n  .args v\n  .start body\n  b body\nbody:\n" +
                       Str(" ") + Str("\\n") + "  push.v arg.v\n  call.i string 1\n  call.i string_replace_all 3\n"
                       "  ret.v\nend\n\n"
                        "script scr_row\n  .args context name v r1 r2\n  .start body\n  b body\nbody:\n"
                        "  push.s \"row \"\n  conv.s.v\n  push.v arg.context\n  add.v.v\n" +
                        Str(" ") + "  add.v.v\n  push.v arg.name\n  add.v.v\n" + Str(" => ") +
                        "  add.v.v\n  push.v arg.v\n  call.i scr_text 1\n  add.v.v\n" + Str(" | ") +
                        "  add.v.v\n  push.v arg.r1\n  call.i scr_text 1\n  add.v.v\n" + Str(" | ") +
                        "  add.v.v\n  push.v arg.r2\n  call.i scr_text 1\n  add.v.v\n"
                        "  call.i show_debug_message 1\n  popz.v\n  push.i 0\n  conv.i.v\n  ret.v\nend\n\n";
    for (const Builtin& b : registry)
        text += Scripts(b);
    std::string init = Str("BUILTIN_TABLE_FROM") +
                       "  call.i environment_get_variable 1\n  call.i real 1\n  pop.v.v global.from\n";
    std::string room, event;
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::string code = RowCode(rows[k], int(k));
        const std::string& c = rows[k].context;
        (c == "global_init" ? init : c == "room_code" ? room : event) += code;
    }
    room += Str("table end") + "  call.i show_debug_message 1\n  popz.v\n  call.i game_end 0\n  popz.v\n";
    return text + "globalinit\n" + init + "end\n\nobject obj_table\n  event create\n" + event +
           "  end\nend\n\nroom rm_table\n  instance obj_table 0 0\n  code\n" + room + "  end\nend\n";
}

// Plays the table from row 0 to its end: each row's text after " => ", or "fatal MESSAGE".
std::map<std::string, std::string> PlayRows(const std::string& game, const std::vector<Row>& rows)
{
    std::map<std::string, std::string> played;
    size_t from = 0;
    while (from < rows.size()) {
        const char* other = std::getenv("BUILTIN_SELVES_RUNNER");
        const GameRun run =
            PlayGameWith(other && *other ? other : RUNNER_EXE, game, {"-noerrors"}, {{"BUILTIN_TABLE_FROM", std::to_string(from)}}, kPlaySeconds);
        bool ended = false;
        for (const std::string& line : run.lines) {
            const std::string head = from < rows.size() ? "row " + rows[from].label() + " => " : "";
            if (!head.empty() && line.rfind(head, 0) == 0)
                played[rows[from++].label()] = line.substr(head.size());
            ended = ended || line == "table end";
        }
        if (ended || from >= rows.size())
            break;
        const std::string message = FatalMessage(run);
        if (message.empty()) {
            ADD_FAILURE() << "the play from " << rows[from].label() << " ended with status " << run.status
                          << " and no fatal error:\n"
                          << run.output;
            break;
        }
        played[rows[from++].label()] = "fatal " + message;
    }
    return played;
}

class BuiltinSelves : public PlayingTest<testing::Test> {};

TEST_F(BuiltinSelves, EveryBuiltinIsTheGamesOrTheObjectsOwnFieldOnEverySelf)
{
    const std::vector<Builtin> registry = Registry();
    ASSERT_GT(registry.size(), 200u);
    std::vector<Row> rows;
    for (const char* context : kContexts)
        for (const Builtin& b : registry)
            rows.push_back({context, &b});
    const std::string game = testing::TempDir() + "builtin_selves_" + std::to_string(getpid()) + ".unx";
    gb::write_file(game, gb::make_game(Description(rows, registry), "builtin_selves.game"));
    const std::map<std::string, std::string> played = PlayRows(game, rows);
    std::remove(game.c_str());
    ASSERT_EQ(played.size(), rows.size());

    int reported = 0;
    for (const Row& row : rows) {
        const Builtin& b = *row.builtin;
        const std::string& got = played.at(row.label());
        const std::string& onInstance = played.at("instance " + b.name);
        std::string want;
        if (onInstance.rfind("fatal ", 0) == 0) {
            want = onInstance;   // the getter's own error, wherever it is read
        } else if (row.context == "instance") {
            continue;
        } else if (b.readsInstance) {
            want = "own | - | -";
        } else if (row.context == "global_init") {
            // The game's value, whatever it is before the first room: no error, no field.
            const std::string tail = " | - | -";
            if (got.rfind("fatal ", 0) != 0 && got.rfind("own |", 0) != 0 && got.size() >= tail.size() &&
                got.compare(got.size() - tail.size(), tail.size(), tail) == 0)
                continue;
            want = "<the game's value>" + tail;
        } else {
            // V is one of the two readings on an instance that bracket it.
            const size_t first = got.find(" | ");
            const size_t second = first == std::string::npos ? first : got.find(" | ", first + 3);
            if (second != std::string::npos) {
                const std::string v = got.substr(0, first), r1 = got.substr(first + 3, second - first - 3),
                                  r2 = got.substr(second + 3);
                if (v == r1 || v == r2)
                    continue;
            }
            want = "<the value read on the instance> | R1 | R2";
        }
        if (got != want && reported++ < 40)
            ADD_FAILURE() << row.label() << ":\n  played:   " << got << "\n  expected: " << want;
    }
}

} // namespace
