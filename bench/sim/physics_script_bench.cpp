// Physics through the interpreter, in a running physics room with one body: nanoseconds per
// read of the built-in variable phy_position_x, and per call of physics_get_friction on the
// body's fixture 0 (its argument pushed from a local, the result dropped), each 1,000 times in a
// straight line run as the body's own code; compare with bench_interpreter's BuiltinCall3.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamebuild/description.h"
#include "sim/sim_install.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/code.h"
#include "assets/game_file.h"
#include "vm/run/interpreter.h"
#include "world/variables/builtin_globals.h"
#include "world/instances/instance.h"
#include "world/run/sprite_link.h"

#include "../game_load.h"

namespace {

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string Description()
{
    return "name physics_script_bench\nsprite spr_block\n  entries none\n  size 10 10\nend\n"
           "object obj_body\n  sprite spr_block\n  physics 1\n  physics_point -5 -5\n  physics_point 5 -5\n"
           "  physics_point 5 5\n  physics_point -5 5\n  physics_density 1\nend\n"
           "script bench_position\n" +
           Repeat("  push.v self.phy_position_x\n  popz.v\n", 1000) + "end\nscript bench_friction\n  .locals fixture\n  push.d 0\n  pop.v.d local.fixture\n" +
           Repeat("  push.l.v local.fixture\n  call.i physics_get_friction 1\n  popz.v\n", 1000) +
           "end\nroom rm\n  physics 0 10 0.1\n  instance obj_body 100 100 id 100001\nend\n";
}

// The game running its physics room for the life of the program.
struct Game {
    std::vector<uint8_t> image;
    CInstance* body = nullptr;
    bool ok = false;
    Game()
    {
        image = gb::make_game(Description());
        // As start-up does: the built-in variables (phy_ ones included), the sprites' collision
        // records a body's shape needs, and the physics hooks.
        BuiltinVariables_Install();
        Sprites_Install();
        Sim_Install();
        Variable_InitBuiltIns();
        ok = Bench_StartGame(image);
        body = ok ? Instance_Find(100001) : nullptr;
        ok = body != nullptr && body->i_physicsobject != nullptr;
    }
};

Game& TheGame()
{
    static Game game;
    return game;
}

// The code object of the script's entry, made once (it joins the code list, freed with it).
CCode* Script(const char* name)
{
    for (int32_t i = 0; i < g_GameData.codeCount; ++i) {
        auto* code = new CCode(i);
        if (code->name != nullptr && std::strstr(code->name, name) != nullptr)
            return code;
    }
    return nullptr;
}

void Run(benchmark::State& state, const char* script)
{
    Game& game = TheGame();
    CCode* code = game.ok ? Script(script) : nullptr;
    if (code == nullptr) {
        state.SkipWithError("the physics game did not start");
        return;
    }
    for (auto _ : state) {
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(game.body, game.body, code, &result, 0);
        ReleaseValue(result);
    }
    state.counters["ns/op"] =
        benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PhyPositionX(benchmark::State& state) { Run(state, "bench_position"); }
void PhysicsGetFriction(benchmark::State& state) { Run(state, "bench_friction"); }
BENCHMARK(PhyPositionX);
BENCHMARK(PhysicsGetFriction);

}  // namespace
