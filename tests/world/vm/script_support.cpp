// Loading test games with scripts.
#include "world/vm/script_support.h"

#include "gamebuild/assembler.h"
#include "gamebuild/gamefile.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/code/script.h"

// Builds small games from assembly texts and runs their code. LoadScripts assembles the scripts
// and events with AssembleWithScripts, loads the game, then reads and prepares the script table
// from the loaded image. It has to come before RunEvent, which finds an event's code entry through
// the script count noted there.
gb::Code AssembleWithScripts(const std::string& text, const std::vector<TestScript>& scripts)
{
    gb::AsmOptions options;
    options.constant = [&scripts](std::string_view name) -> std::optional<int64_t> {
        // Of two scripts with one name the first gives the index; a name that is no script gets no
        // constant here.
        for (size_t i = 0; i < scripts.size(); ++i)
            if (scripts[i].name == name)
                return bc::kScriptFunctionBase + int64_t(i);
        return std::nullopt;
    };
    return gb::assemble(text, options);
}

void ScriptTest::TearDown()
{
    Script_FreeAll();
    VmTest::TearDown();
}

bool ScriptTest::LoadScripts(const std::vector<TestScript>& scripts, const std::vector<std::string>& events,
                             const std::vector<int32_t>& globalInit, uint32_t headerFlags)
{
    gb::Game game;
    game.header.flags = headerFlags;
    for (size_t i = 0; i < scripts.size(); ++i) {
        game.codes.push_back(gb::CodeEntry{"bsl_Script_" + scripts[i].name, AssembleWithScripts(scripts[i].code, scripts)});
        game.scripts.push_back(gb::Script{scripts[i].name, int32_t(i)});
    }
    // Events go in after all the scripts, so with 2 scripts event 1 is code entry 3.
    for (size_t i = 0; i < events.size(); ++i)
        game.codes.push_back(gb::CodeEntry{"event_" + std::to_string(i), AssembleWithScripts(events[i], scripts)});
    game.global_init = globalInit;
    scriptCount_ = int32_t(scripts.size());
    LoadGame(game);

    gb::GameFile file(program_.image);
    const gb::ChunkInfo* scpt = file.find("SCPT");
    if (!scpt || !Script_Load(program_.image.data() + scpt->payload, scpt->size))
        return false;
    const gb::ChunkInfo* glob = file.find("GLOB");
    // Steps over the chunk's first four bytes to the entry indices, whose number comes from
    // globalInit.
    const uint8_t* entries = glob ? program_.image.data() + glob->payload + 4 : nullptr;
    return Script_Prepare(entries, int32_t(globalInit.size()));
}

ScriptValue ScriptTest::RunEvent(int i, QNObjectBase* self, QNObjectBase* other)
{
    return Run(scriptCount_ + i, self, other);
}
