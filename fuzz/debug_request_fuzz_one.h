// Fuzzing the remote debugger's request handling, shared by the libFuzzer target and the test
// that replays its corpus: the input is a sequence of requests of a logged-in debugger, each
// handed to the dispatch as the server hands over a packet it assembled; the replies go to the
// other end of a local socket pair and are dropped. The requests meet a loaded game
// (tests/games/debugger.game: its first room entered, its lists, maps, grids, arrays and buffer
// made), so references resolve and watches link and run their code blocks against its names.
// Beside the game's one instance the room holds three more of its object, made without their
// events, so that a with-block over the object or over all runs over many.
//
// Layout: records of one command byte, a u16 payload length and the payload; a command byte
// with bit 7 set sends the payload as the whole packet (a header of the fuzzer's own). The
// command byte 0x40 (no command of the debugger's) starts the debugger's server there: the
// requests after it run their code blocks in the debugger's run loop, as a game run with a
// debugger does; the server stops at the end of the input.
//
// Code blocks may loop for ever, as a game's own code may: each block's run has a budget of
// instructions, and a run past it ends as a runtime error ends it ("Unable to evaluate").
// Every built-in is registered, the game's scripts among the functions a block may call: a
// block's throw, caught by its own try or thrown out of a script it called, lands as a game's.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builtins/registration.h"
#include "core/system/console.h"
#include "data/buffer.h"
#include "net/debug_code_block.h"
#include "net/debug_server.h"
#include "net/handshake.h"
#include "net/socket.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/code/script.h"
#include "vm/fused/fused_element_loop.h"
#include "vm/run/handlers.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_error.h"
#include "vm/debug/vm_debug.h"
#include "world/variables/builtin_globals.h"
#include "world/gamefile/chunk_table.h"
#include "world/layers/layer_manager.h"
#include "world/gamefile/header.h"
#include "world/gamefile/loader.h"
#include "world/gamefile/options.h"
#include "world/run/main_loop.h"
#include "world/rooms/render_install.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_switch.h"
#include "world/run/startup.h"

namespace debug_request_fuzz {

inline void Drop(int fd)
{
    char sink[65536];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

inline void QuietError(const char*, bool) {}

constexpr uint8_t kStartServer = 0x40;
// Instructions one code block's run may take, the game code it calls included where the
// debugger's loop runs it: loops of a few thousand turns end, one that never ends is cut.
constexpr int64_t kBlockBudget = 20000;

// The block being run: what is left of its budget, and the handlers preparation chose for it
// (its buffer runs every instruction through Counted instead).
struct Budget {
    int64_t left = 0;
    const VMBuffer* block = nullptr;
    std::vector<VMHandler> handlers;
};

inline Budget& TheBudget()
{
    static Budget budget;
    return budget;
}

// One instruction of the budget; past it the run ends as a runtime error ends it.
inline bool Spend(VMExecContext* ctx)
{
    Budget& b = TheBudget();
    if (b.left > 0) {
        --b.left;
        return true;
    }
    VM_Error(ctx, "Code block ran past its budget of %d instructions", int(kBlockBudget));
    ScriptError_StopRun(ctx);
    return false;
}

// The handler of every instruction of a block run by the plain loop: the budget, then the
// handler preparation chose, except a loop form that runs turn after turn in one dispatch
// (its first instruction plain: the turns then go one by one through the budget).
inline uint8_t* Counted(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx)
{
    const Budget& b = TheBudget();
    if (ctx->buffer != b.block) {
        std::fprintf(stderr, "debug_request_fuzz: a counted handler ran outside its block\n");
        std::abort();
    }
    if (!Spend(ctx))
        return sp;
    const VMHandler chosen = b.handlers[size_t(ctx->offsetMap[(operand - 4 - ctx->code) >> 2])];
    return (ElementLoop_Is(chosen) ? g_VMHandlerTable[bc::slot(word)] : chosen)(word, sp, operand, ctx);
}

// Before each block's run: a full budget, and its instructions counted.
inline bool Bounded(VMBuffer* prepared)
{
    Budget& b = TheBudget();
    b.left = kBlockBudget;
    b.block = prepared;
    b.handlers.assign(prepared->handlers, prepared->handlers + prepared->instructionCount);
    for (int32_t i = 0; i < prepared->instructionCount; ++i)
        prepared->handlers[i] = Counted;
    return true;
}

// The debugger's loop asks before every instruction.
inline bool MayStep(VMExecContext* ctx) { return Spend(ctx); }

struct Game {
    std::vector<uint8_t> file;   // the game data (the loader keeps pointers into it)
    bool tried = false;
};

inline Game& TheGame()
{
    static Game game;
    return game;
}

// The end of the process: the rooms, then everything the runner frees at its end.
inline void Leave()
{
    RunningRooms_FreeAll();
    Runner_Shutdown();
    ChunkTable_ResetResources();
    Loader_FreeGameData();
}

// Loads the test game once per process and enters its first room (its creation code makes the
// structures); without it the requests meet empty tables.
inline void Enter()
{
    Game& g = TheGame();
    if (g.tried)
        return;
    g.tried = true;
    std::ifstream in(RUNNER_BINARY_DIR "/games/debugger.unx", std::ios::binary);
    g.file.assign(std::istreambuf_iterator<char>(in), {});
    if (g.file.empty())
        return;
    g.file.push_back(0);   // as the whole-file reader does
    g_ScriptErrorReporter = QuietError;
    g_DebugBlockMayRun = Bounded;
    g_VMDebugMayStep = MayStep;
    g_LoaderHooks.registerBuiltins = InitBSLFunctions;
    RunGlobals_Init();
    BuiltinVariables_Install();
    Variable_InitBuiltIns();
    Images_Install();
    Layers_Install();
    // The scripts' code objects, as the runner's preparation makes them (the game has no global
    // initialisation code): a block's call of a script runs it.
    if (!Loader_FirstPass(g.file.data(), g.file.size() - 1) || !Loader_SecondPass() || !Script_Prepare(nullptr, 0))
        return;
    g_VMSwitches.interpreterOn = true;
    // The room's instances, as a game's start links them: with (all) runs over them.
    Room_InstallInstanceLinks();
    Run_RoomStart(0, true);
    if (g_CurrentRoom)
        for (int i = 1; i <= 3; ++i)
            g_CurrentRoom->AddInstance(float(16 * i), 0.0f, 0);
    std::atexit(Leave);
}

// The debugger's server started as the runner starts it for a game run with a debugger; the
// client stays the fuzzer's own. False when no port could be had (the input goes on without).
inline bool StartServer(qnSocket* client)
{
    g_LinuxOptions.remoteDebugger = true;
    Debug_StartUp(true);
    DebugServerState& s = g_DebugServer;
    s.client = client;
    s.connected = true;
    return s.server != nullptr;
}

inline void RunOne(const uint8_t* data, size_t size)
{
    Enter();
    void (*const consoleOutput)(const char*) = Console_DebuggerOutput;
    bool serving = false;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    qnSocket client(kSocketTcp);
    client.InitAccepted(pair[0], kSocketTcp, true);
    client.debugger = true;
    client.debuggerLoggedIn = true;
    client.replyBuffer = new IBuffer(4096, 1, 1);
    DebugServerState& s = g_DebugServer;
    s.client = &client;
    s.connected = true;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t command = data[at];
        const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        const size_t n = length < size - at ? length : size - at;
        std::vector<uint8_t> packet;
        if (command & 0x80) {
            packet.assign(data + at, data + at + n);
        } else {
            const uint32_t words[4] = {kDebugPacketMagic, kDebugPacketHeaderSize, uint32_t(16 + n), command};
            packet.resize(16 + n);
            std::memcpy(packet.data(), words, 16);
            if (n > 0)
                std::memcpy(packet.data() + 16, data + at, n);
        }
        at += n;
        if (command == kStartServer) {
            if (!serving)
                serving = StartServer(&client);
            continue;
        }
        ProcessDebugPacket(&client, packet.data(), int32_t(packet.size()));
        Drop(pair[1]);
    }
    if (serving) {
        Debug_Shutdown();
        Console_DebuggerOutput = consoleOutput;
    }
    // The game's state as it was: running, no step, no breakpoint.
    g_RunPaused = false;
    g_VMDebug.stepMode = -1;
    Debug_ClearAllBreakpoints();
    delete client.replyBuffer;
    client.replyBuffer = nullptr;
    s = DebugServerState{};
    close(pair[1]);
}

// Seeds: one request sequence per command family of the tests (paused state, windows of every
// kind, edits, arrays, images, instances, objects and watches whose code blocks read a global,
// divide by zero, name an unknown variable or patch outside the block), and watches whose blocks
// loop (a countdown, a branch to itself that only the budget ends, a with-block over every
// instance), in the plain loop and after the server's start in the debugger's; then watches
// whose blocks throw, leave a finally or exit (seed_landing_*, in either loop).
inline std::string Record(uint8_t command, const std::string& payload)
{
    const size_t n = payload.size();
    return std::string(1, char(command)) + char(n & 0xFF) + char(n >> 8) + payload;
}

inline std::string W(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string Q(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

inline std::string Bytes(const std::vector<uint32_t>& words)
{
    std::string bytes;
    for (uint32_t w : words)
        bytes += W(w);
    return W(uint32_t(bytes.size())) + bytes;
}

// A code block of raw words with one global reference to name at the instruction offset.
inline std::string Block(const std::vector<uint32_t>& words, const std::string& name, uint32_t offset)
{
    return W(1) + "x" + Bytes(words) + W(1) + W(uint32_t(name.size())) + name + W(1) + W(0) + W(offset) + W(1) +
           W(uint32_t(std::strlen("ds_list_size"))) + "ds_list_size" + W(0) + W(1) + W(2) + "ab" + W(1) + W(4);
}

// A code block of raw words that names nothing.
inline std::string PlainBlock(const std::vector<uint32_t>& words)
{
    return W(1) + "x" + Bytes(words) + W(0) + W(0) + W(0) + W(0);
}

// A name a code block links: the variable (scope 0 global, 1 instance, 2 local) or function at
// the instruction at offset, or the string whose index the operand at offset holds.
struct BlockName {
    std::string name;
    uint32_t offset = 0;
    uint32_t scope = 0;
};

// A code block of raw words with the names it links.
struct LinkedBlock {
    std::vector<uint32_t> words;
    std::vector<BlockName> variables;
    std::vector<BlockName> functions;
    std::vector<BlockName> strings;
};

inline std::string Linked(const LinkedBlock& b)
{
    std::string out = W(1) + "x" + Bytes(b.words) + W(uint32_t(b.variables.size()));
    for (const BlockName& v : b.variables)
        out += W(uint32_t(v.name.size())) + v.name + W(1) + W(v.scope) + W(v.offset);
    out += W(uint32_t(b.functions.size()));
    for (const BlockName& f : b.functions)
        out += W(uint32_t(f.name.size())) + f.name + W(1) + W(f.offset);
    out += W(uint32_t(b.strings.size()));
    for (const BlockName& t : b.strings)
        out += W(uint32_t(t.name.size())) + t.name;
    out += W(uint32_t(b.strings.size()));
    for (const BlockName& t : b.strings)
        out += W(t.offset);
    return out;
}

// The code blocks of the seeds, assembled by the test that writes them.
struct SeedBlocks {
    std::vector<uint32_t> pushGlobal;   // reads global.n, calls ds_list_size
    std::vector<uint32_t> countdown;    // a loop of a few hundred turns
    std::vector<uint32_t> spin;         // a branch to itself
    std::vector<uint32_t> withAll;      // a with-block over every instance
    // Blocks that throw into their try blocks, through the scripts they call, leave a finally
    // early or exit: each group is one request of watches, a seed in either loop.
    std::vector<std::vector<LinkedBlock>> landings;
};

inline bool WriteSeeds(const std::string& dir, const SeedBlocks& blocks)
{
    const std::vector<uint32_t>& pushGlobal = blocks.pushGlobal;
    const std::string loops = Record(10, W(3) + W(1) + PlainBlock(blocks.countdown) + W(2) +
                                             PlainBlock(blocks.spin) + W(3) + PlainBlock(blocks.withAll));
    const std::vector<std::string> seeds = {
        Record(3, "") + Record(11, W(0x7F)) + Record(4, "") + Record(11, W(0x0B)),
        Record(13, W(6) + W(0) + W(0) + W(100) + W(1) + W(0) + W(0) + W(2) + W(0) + W(0) + W(3) + W(0) + W(0) +
                       W(4) + W(0) + W(0) + W(5) + W(0) + W(0xFFFFFFFFu)),
        Record(17, W(5) + W(0) + W(29) + W(19) + W(1) + W(1) + "z") + Record(17, W(2) + W(0) + W(0) + W(0) + W(0) +
                                                                               Q(0)),
        Record(12, W(2) + Q(0x1000) + W(20) + Q(0) + W(0xFFFFFFFFu)),
        Record(18, W(2) + W(0) + W(0) + W(0) + W(1)),
        Record(7, W(2) + W(100000) + W(0xFFFFFFFFu)) + Record(8, W(1) + Q(0x40)),
        Record(10, W(1) + W(7) + Block(pushGlobal, "n", 0)) + Record(10, W(1) + W(8) + Block(pushGlobal, "nope", 0)) +
            Record(10, W(1) + W(9) + Block(pushGlobal, "n", 400)),
        Record(9, W(1) + Q(0x1000) + W(1) + W(4) + "abcd") + Record(19, W(2) + W(1) + W(0) + W(0) + W(15)),
        loops,
        Record(kStartServer, "") + loops + Record(10, W(1) + W(7) + Block(pushGlobal, "n", 0)),
        Record(kStartServer, "") + Record(11, W(0x7F)) + Record(11, W(0x0B)) + Record(2, "") + Record(11, W(0x0B)),
    };
    int i = 0;
    for (const std::string& seed : seeds) {
        std::ofstream out(dir + "/seed_state_" + std::to_string(i++), std::ios::binary);
        out << seed;
        if (!out)
            return false;
    }
    for (size_t g = 0; g < blocks.landings.size(); ++g) {
        std::string watches = W(uint32_t(blocks.landings[g].size()));
        uint32_t id = 1;
        for (const LinkedBlock& b : blocks.landings[g])
            watches += W(id++) + Linked(b);
        for (const char* loop : {"", "_server"}) {
            std::ofstream out(dir + "/seed_landing_" + std::to_string(g) + loop, std::ios::binary);
            out << (*loop ? Record(kStartServer, "") : "") + Record(10, watches);
            if (!out)
                return false;
        }
    }
    return true;
}

}  // namespace debug_request_fuzz
