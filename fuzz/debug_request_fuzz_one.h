// Fuzzing the remote debugger's request handling, shared by the libFuzzer target and the test
// that replays its corpus: the input is a sequence of requests of a logged-in debugger, each
// handed to the dispatch as the server hands over a packet it assembled; the replies go to the
// other end of a local socket pair and are dropped. The requests meet a loaded game
// (tests/games/debugger.game: its first room entered, its lists, maps, grids, arrays and buffer
// made), so references resolve and watches link and run their code blocks against its names.
//
// Layout: records of one command byte, a u16 payload length and the payload; a command byte
// with bit 7 set sends the payload as the whole packet (a header of the fuzzer's own).
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builtins/registration.h"
#include "data/buffer.h"
#include "net/debug_code_block.h"
#include "net/debug_server.h"
#include "net/handshake.h"
#include "net/socket.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/debug/vm_error.h"
#include "vm/debug/vm_debug.h"
#include "world/variables/builtin_globals.h"
#include "world/gamefile/chunk_table.h"
#include "world/layers/layer_manager.h"
#include "world/gamefile/loader.h"
#include "world/run/main_loop.h"
#include "world/rooms/render_install.h"
#include "world/rooms/room.h"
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

// A block that branches backward or to itself may loop for ever, as the game's own code may (the
// interpreter keeps no count of instructions): the fuzzer cannot wait for one, so such blocks
// are not run. A with-block's popenv branches back too.
inline bool RunsToItsEnd(const VMBuffer* b)
{
    for (int32_t i = 0; i < b->instructionCount; ++i) {
        const uint32_t w = bc::word_at(b->bytecode + b->offsets[i]);
        const uint32_t slot = bc::slot(w);
        const bool branches = slot == bc::slot_id::Branch || slot == bc::slot_id::BranchTrue ||
                              slot == bc::slot_id::BranchFalse || slot == bc::slot_id::PushEnv ||
                              (slot == bc::slot_id::PopEnv && bc::type_byte(w) != bc::kPopEnvBreakTypeByte);
        if (branches && bc::branch_offset(w) <= 0)
            return false;
    }
    return true;
}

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
    g_DebugBlockMayRun = RunsToItsEnd;
    g_LoaderHooks.registerBuiltins = InitBSLFunctions;
    RunGlobals_Init();
    BuiltinVariables_Install();
    Variable_InitBuiltIns();
    Images_Install();
    Layers_Install();
    if (!Loader_FirstPass(g.file.data(), g.file.size() - 1) || !Loader_SecondPass())
        return;
    g_VMSwitches.interpreterOn = true;
    Run_RoomStart(0, true);
    std::atexit(Leave);
}

inline void RunOne(const uint8_t* data, size_t size)
{
    Enter();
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
        ProcessDebugPacket(&client, packet.data(), int32_t(packet.size()));
        Drop(pair[1]);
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
// divide by zero, name an unknown variable or patch outside the block).
inline std::string Record(uint8_t command, const std::string& payload)
{
    const size_t n = payload.size();
    return std::string(1, char(command)) + char(n & 0xFF) + char(n >> 8) + payload;
}

inline std::string W(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string Q(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// A code block of raw words with one global reference to name at the instruction offset.
inline std::string Block(const std::vector<uint32_t>& words, const std::string& name, uint32_t offset)
{
    std::string bytes;
    for (uint32_t w : words)
        bytes += W(w);
    return W(1) + "x" + W(uint32_t(bytes.size())) + bytes + W(1) + W(uint32_t(name.size())) + name + W(1) + W(0) +
           W(offset) + W(1) + W(uint32_t(std::strlen("ds_list_size"))) + "ds_list_size" + W(0) + W(1) + W(2) +
           "ab" + W(1) + W(4);
}

inline bool WriteSeeds(const std::string& dir, const std::vector<uint32_t>& pushGlobal)
{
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
    };
    int i = 0;
    for (const std::string& seed : seeds) {
        std::ofstream out(dir + "/seed_state_" + std::to_string(i++), std::ios::binary);
        out << seed;
        if (!out)
            return false;
    }
    return true;
}

}  // namespace debug_request_fuzz
