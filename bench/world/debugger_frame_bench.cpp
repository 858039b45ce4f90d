// One frame of 10,000 instances of 50 objects with step events, as bench_frame steps it, here
// with the main loop's debugger service after it: without a debugger server (its check only),
// and with a server whose logged-in client sends nothing (every code run then goes through the
// debug loop, and every frame polls the server and swaps the breakpoint words out and in).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../game_load.h"
#include "gamebuild/description.h"
#include "net/debug_server.h"
#include "world/run/frame_step.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop.h"
#include "world/gamefile/options.h"

namespace {

constexpr int kObjects = 50;
constexpr int kInstances = 10000;

std::string Description()
{
    std::string text = "name debugger_frame_bench\n";
    for (int i = 0; i < kObjects; ++i)
        text += "object obj_" + std::to_string(i) +
                "\n  event create\n    push.i 0\n    pop.v.i self.n\n  end\n"
                "  event step\n    push.v self.n\n    push.i 1\n    conv.i.v\n    add.v.v\n"
                "    pop.v.v self.n\n  end\nend\n";
    text += "room rm_bench\n  size 640 480\n";
    for (int i = 0; i < kInstances; ++i)
        text += "  instance obj_" + std::to_string(i % kObjects) + " " + std::to_string(i % 640) + " " +
                std::to_string(i / 640) + "\n";
    return text + "end\n";
}

uint32_t Word(const char* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Connects to the server on loopback and answers its greeting; the descriptor, or -1.
int LogIn(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    char greeting[18];
    size_t got = 0;
    for (int i = 0; i < 200 && got < sizeof greeting; ++i) {
        Debug_Tick();
        const ssize_t n = recv(fd, greeting + got, sizeof greeting - got, MSG_DONTWAIT);
        if (n > 0)
            got += size_t(n);
        else
            usleep(1000);
    }
    const uint32_t answer[4] = {0x51A7C0DEu, 0x0B0E5EEDu, 16, 0};
    send(fd, answer, sizeof answer, MSG_NOSIGNAL);
    char ack[12];
    got = 0;
    for (int i = 0; i < 200 && got < sizeof ack; ++i) {
        Debug_Tick();
        const ssize_t n = recv(fd, ack + got, sizeof ack - got, MSG_DONTWAIT);
        if (n > 0)
            got += size_t(n);
        else
            usleep(1000);
    }
    if (got < sizeof ack || Word(ack) != 0x600DF00Du) {
        close(fd);
        return -1;
    }
    return fd;
}

// The game and the server live for the whole process (the harness calls a benchmark more than
// once); the run without a server comes first.
struct Setup {
    std::vector<uint8_t> image = gb::make_game(Description());
    bool started = false;
    int client = -1;
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void DebuggerFrame(benchmark::State& state)
{
    Setup& g = TheSetup();
    if (!g.started && !(g.started = Bench_StartGame(state, g.image)))
        return;
    const bool server = state.range(0) != 0;
    if (server && g.client < 0) {
        g_LinuxOptions.remoteDebugger = true;
        g_GameHeader.debugDisabled = 0;
        Debug_StartUp(false);
        g.client = g_DebugServer.server ? LogIn(g_DebugServer.port) : -1;
        // The game already runs its first room: no start-wait.
        g_DebugServer.startWait = false;
        g_RunStartWait = false;
        g_RunPaused = false;
    }
    if (server != (g.client >= 0 && g_DebugServer.connected)) {
        state.SkipWithError(server ? "the debugger did not log in" : "a server is already running");
        return;
    }
    for (auto _ : state) {
        DoAStep();
        Debug_Tick();
    }
    state.counters["per_instance"] = benchmark::Counter(
        double(kInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(DebuggerFrame)->Arg(0)->Arg(1)->ArgName("idle_client")->Unit(benchmark::kMicrosecond);

}  // namespace
