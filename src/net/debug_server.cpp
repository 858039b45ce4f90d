// The remote debugger's server, its per-frame service and the paused state.
#include "net/debug_server.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/memory/memory.h"
#include "core/system/clock.h"
#include "core/system/console.h"
#include "core/system/profiler.h"
#include "data/buffer.h"
#include "net/debug_code_block.h"
#include "net/debug_structure.h"
#include "net/debug_values.h"
#include "net/debug_wire.h"
#include "net/handshake.h"
#include "net/net_builtins.h"
#include "net/profiler_report.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "platform/system/command_line.h"
#include "platform/window/event_pump.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/exec_context.h"
#include "vm/run/interpreter.h"
#include "vm/code/line_info.h"
#include "vm/code/script.h"
#include "vm/debug/vm_debug.h"
#include "world/run/game_flow.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/gamefile/options.h"
#include "world/run/run_commands.h"

// Shared by the main thread and the dialog-time poll thread. A null server means the debugger is
// off, and much of the code below returns at once on it.
DebugServerState g_DebugServer;

namespace {

constexpr int32_t kDefaultPort = 6502;
// Counted from the first port, so the default start covers 6502 to 6506.
constexpr int32_t kPortTries = 5;
constexpr int64_t kPingInterval = 500000;
// First size of a reply buffer, which grows when an answer needs more.
constexpr int32_t kReplyStart = 131072;
constexpr int32_t kPauseWaitMs = 10;

DebugServerState& S() { return g_DebugServer; }

// Goes from a bytecode offset to a line entry and from there to a source line; -1 stands for a
// context without a unit or line table. Step uses it, and Debug_StartUp hands it to the VM.
int32_t LineOf(VMExecContext* ctx, int32_t offset)
{
    if (!ctx || !ctx->unit || !ctx->unit->lineTable)
        return -1;
    return Code_GetLineNumber(Code_FindLineEntry(ctx->unit->lineTable, offset), ctx->unit->source, nullptr);
}

// Does nothing without an address or when the socket exists. The table index and the socket
// pointer are both kept, since PingSocket compares them to notice that the entry has changed
// hands.
void CreatePingSocket()
{
    DebugServerState& s = S();
    if (s.pingAddress.empty() || s.pingSocket >= 0)
        return;
    DebugConsole->Output("DebuggerCreateIPSocket\n");
    s.pingSocket = Network_NewSocket(kSocketUdp, false, 0);
    s.ping = Network_EntrySocket(s.pingSocket);
    s.pinging = s.pingSocket >= 0;
}

// The ping's socket while its table entry still holds it (a script may have destroyed the entry
// and made one of its own there).
qnSocket* PingSocket()
{
    const DebugServerState& s = S();
    return s.ping && Network_EntrySocket(s.pingSocket) == s.ping ? s.ping : nullptr;
}

void DestroyPingSocket()
{
    DebugServerState& s = S();
    if (s.pingSocket >= 0) {
        DebugConsole->Output("DebuggerDestroyIPSocket %d\n", s.pingSocket);
        // The entry is destroyed only while it still holds the ping's own socket. Otherwise just
        // the number is forgotten, so that a script's socket is not closed in its place.
        if (PingSocket())
            Network_DestroySocket(s.pingSocket);
        s.pingSocket = -1;
        s.ping = nullptr;
    }
    s.pinging = false;
}

void SetConnected(bool connected)
{
    DebugServerState& s = S();
    s.connected = connected;
    if (connected) {
        DebugConsole->Output("Debugger connected\n");
        return;
    }
    DebugConsole->Output("Debugger disconnected\n");
    // Undoes what the status flags may have left behind. Otherwise a debugger that had turned the
    // frame wait off and then vanished would leave the game running without it.
    g_RunTiming.waitEnabled = true;
    Profiler::SetCapture(false);
}

// Pinging ends here, as there is now a debugger to talk to; ClientGone does not start it again.
// The client and its reply buffer are in place before the connection is announced.
void LoggedIn(qnSocket* client)
{
    DebugServerState& s = S();
    DestroyPingSocket();
    s.client = client;
    if (!client->replyBuffer)
        client->replyBuffer = new IBuffer(kReplyStart, eBuffer_Grow, 1);
    // A newly connected debugger has received no names yet, whatever an earlier one was sent.
    Debug_ForgetSentNames();
    SetConnected(true);
}

// Runs for any connection that ends. The reply buffer is owned by the client and goes in each
// case, but breakpoints and the pause are touched only when the logged-in debugger left.
void ClientGone(qnSocket* client)
{
    DebugServerState& s = S();
    delete client->replyBuffer;
    client->replyBuffer = nullptr;
    if (client != s.client || !s.connected)
        return;
    s.client = nullptr;
    // The breakpoints go before the game resumes, so that it does not stop again for a debugger
    // that is no longer there. Clearing the pause also lets Debug_PauseLoop return.
    Debug_ClearAllBreakpoints();
    Debug_SetPaused(false);
    SetConnected(false);
}

// The server goes with its connections (the debugger's client has no socket-table entry that
// would end it) and every breakpoint, whose addresses lie in this game's code.
void DestroyServer()
{
    DebugServerState& s = S();
    if (!s.server)
        return;
    // The listener can sit in the client list as well and is passed over; this loop ends the
    // connections only.
    for (qnSocket*& client : s.server->clients)
        if (client && client != s.server->listener)
            s.server->Disconnect(client);
    Debug_ClearAllBreakpoints();
    delete s.server;
    s.server = nullptr;
    s.client = nullptr;
    s.connected = false;
}

// Sends the reply built so far with its length patched at offset 4.
void SendReply(qnSocket* client, IBuffer* reply)
{
    // The position after the last write is the whole packet's length, header included. The
    // builders put a word at offset 4 to hold the place.
    DebugReply_PatchU32(reply, 4, uint32_t(reply->position));
    client->Send(reply->data, reply->position);
}

// One buffer serves each reply to a client, so storage it has gained is kept. Rewinding discards
// the previous reply, which must have been passed to Send by then.
IBuffer* RewoundReply(qnSocket* client)
{
    if (!client->replyBuffer)
        client->replyBuffer = new IBuffer(kReplyStart, eBuffer_Grow, 1);
    IBuffer* reply = client->replyBuffer;
    reply->position = 0;
    reply->used = 0;
    return reply;
}

// Commands answered through the data-command reader: false on a malformed request.
bool BuildReply(int32_t command, qnSocket* client, DebugRequest& r)
{
    IBuffer* reply = RewoundReply(client);
    DebugReply_U32(reply, kDebugPacketMagic);
    DebugReply_U32(reply, 0);
    DebugReply_U32(reply, uint32_t(command));
    // A batch is a count followed by commands, each a number with its own request data. The
    // answers go into one reply in the same order, each after its command number.
    // Debug_ReadCommand has no case for 19, so batches do not nest.
    if (command == 19) {
        const int32_t n = r.Count(4);
        if (r.bad)
            return false;
        DebugReply_U32(reply, uint32_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = r.S32();
            if (r.bad)
                return false;
            DebugReply_U32(reply, uint32_t(c));
            // One malformed member fails the whole batch: the part already built is not sent,
            // though effects of earlier members remain.
            if (!Debug_ReadCommand(c, reply, r))
                return false;
        }
    } else if (!Debug_ReadCommand(command, reply, r)) {
        return false;
    }
    SendReply(client, reply);
    return true;
}

// The step: notes where it was asked, then lets the game run to the next stop.
void Step(uint32_t mode)
{
    VMDebugState& d = g_VMDebug;
    VMExecContext* ctx = g_CurrentContext;
    if (ctx && ctx->unit) {
        // The line, source and call depth are recorded while the context is still stopped, before
        // the game is let go.
        d.line = LineOf(ctx, VM_CurrentOffset(ctx));
        d.source = ctx->unit->source;
        int32_t depth = 0;
        // Depth is summed over the chain of contexts, each counting its own calls plus one. Two
        // contexts with call depths 2 and 0 give 3 + 1 = 4.
        for (VMExecContext* c = ctx; c; c = c->previous)
            depth += c->callDepth + 1;
        d.depth = depth;
    } else {
        // A step asked for with no code running has no starting place, so the fields hold -1, null
        // and 0.
        d.line = -1;
        d.source = nullptr;
        d.depth = 0;
    }
    g_RunPaused = false;
    // A mode other than -1 makes Debug_PauseLoop return 1, which tells a step from a plain resume.
    d.stepMode = int32_t(mode);
}

// Serves both pausing and resuming. Either way the place noted by an earlier step is dropped.
void Pause(bool paused)
{
    Profiler::SetPaused(paused);
    g_RunPaused = paused;
    g_VMDebug.line = -1;
    g_VMDebug.source = nullptr;
}

void ProfilerPaused(bool paused) { Profiler::SetPaused(paused); }

// Drops the step-or-resume result of Debug_PauseLoop, since the hook returns nothing.
void PauseLoopHook() { Debug_PauseLoop(); }

bool DebuggerConnected() { return S().connected; }

// Waits up to the time-out for bytes from the debugger or a new connection.
void WaitForRequests(int32_t ms)
{
    DebugServerState& s = S();
    if (!s.server)
        return;
    // At most two descriptors are watched, the listener and the logged-in client. If neither is
    // open, n is 0 and poll simply sleeps for the time given, so the loops that call this do not
    // spin.
    pollfd waits[2];
    int n = 0;
    if (s.server->listener && s.server->listener->descriptor >= 0)
        waits[n++] = {s.server->listener->descriptor, POLLIN, 0};
    if (s.client && s.client->descriptor >= 0)
        waits[n++] = {s.client->descriptor, POLLIN, 0};
    ::poll(waits, nfds_t(n), ms);
}

// One round of network service: first bytes left over from earlier sends, then new connections and
// requests, which reach ProcessDebugPacket through the link set at start-up. It runs on the main
// thread or on the poll thread.
void PollServer()
{
    DebugServerState& s = S();
    s.lastPoll = Timing_GetTime();
    if (s.client && s.client->HasQueuedBytes())
        s.client->FlushSendQueue();
    if (s.server)
        s.server->Poll();
}

// Object-globals games run their scripts' bodies while the scripts are prepared, before the
// game starts: the preparation waits here until the debugger has resumed the game and sent its
// breakpoints, so that those stand in the bodies before they run.
void HoldScriptsForDebugger()
{
    DebugServerState& s = S();
    // The pause keeps Debug_Tick from ending the start-up wait until the debugger asks the game to
    // run. Both conditions must then be met: resumed, and a breakpoint request seen. Losing the
    // server ends the hold too, or start-up would hang.
    g_RunPaused = true;
    while (s.server && (s.startWait || !s.breakpointsReceived)) {
        WaitForRequests(kPauseWaitMs);
        Debug_Tick();
    }
}

// The dialog-time poll thread and its quit flag, guarded by its own mutex ("TermMutex").
struct PollThread {
    std::thread thread;
    std::mutex termMutex;
    bool quit = false;
};
PollThread* s_pollThread = nullptr;

void PollThreadLoop(PollThread* t)
{
    constexpr auto kPollInterval = std::chrono::milliseconds(16);
    // The quit flag is checked after each poll, so at least one round is served. A stop request
    // may have to wait for the current round and one 16 ms sleep.
    for (;;) {
        PollServer();
        {
            // The lock covers only the check and is released before the sleep, so
            // Debug_StopPollThread can set the flag without waiting for it.
            std::lock_guard<std::mutex> hold(t->termMutex);
            if (t->quit)
                return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Memory refused to the poll thread ends the thread; the main loop ends the run once the
// dialog has returned.
void PollThreadMain(PollThread* t)
{
    MemoryManager::MarkThread(false);
    // An exception that leaves a thread's function ends the whole program through std::terminate,
    // so a failed allocation is caught and noted here.
    try {
        PollThreadLoop(t);
    } catch (const std::bad_alloc&) {
        MemoryManager::NoteThreadRefusal();
    }
}

}  // namespace

bool Debug_IsConnected() { return S().connected; }

void Debug_StartPollThread()
{
    // The profiler is paused even if no thread gets started; Debug_StopPollThread likewise resumes
    // it before looking for a thread.
    Profiler::SetPaused(true);
    if (s_pollThread || !S().server)
        return;
    g_VMDebug.pendingBreak = false;
    // Set before the thread exists, so that its first request already sees it and WriteImage stays
    // away from the graphics device.
    S().onPollThread = true;
    s_pollThread = new PollThread;
    s_pollThread->thread = std::thread(PollThreadMain, s_pollThread);
}

void Debug_StopPollThread()
{
    Profiler::SetPaused(false);
    if (!s_pollThread)
        return;
    {
        std::lock_guard<std::mutex> hold(s_pollThread->termMutex);
        s_pollThread->quit = true;
    }
    // The thread uses the mutex and flag inside the object, so it must have ended before the
    // object is deleted. The onPollThread flag is cleared last for the same reason: requests may
    // be served there until the join.
    s_pollThread->thread.join();
    delete s_pollThread;
    s_pollThread = nullptr;
    S().onPollThread = false;
}

void ProcessDebugPacket(qnSocket* client, const uint8_t* bytes, int32_t length)
{
    DebugServerState& s = S();
    // Requests read and patch code (breakpoint places, the structure's bytecode): they see the
    // game's own words, wherever the request arrives (between frames, held at a stop, at a
    // runtime error or on the dialog-time thread while the main thread waits in the dialog).
    const BreakpointsOut out;
    DebugRequest r(bytes, length);
    // The header is four words, 16 bytes, with the packet's total length third and the command
    // fourth. The total must match the bytes received exactly: a step request, with its mode word,
    // is 20 bytes and must say 20.
    r.U32();
    r.U32();
    const uint32_t total = r.U32();
    const int32_t command = r.S32();
    bool ok = !r.bad && total == uint32_t(length);
    if (ok) {
        switch (command) {
        case 3:
        case 4:
            Debug_SetPaused(command == 3);
            break;
        case 6: {
            const uint32_t mode = r.U32();
            // Only modes 0 to 2 reach Step; a larger number counts as malformed and closes the
            // connection.
            ok = !r.bad && mode <= 2;
            if (ok)
                Step(mode);
            break;
        }
        case 2: {
            IBuffer* reply = RewoundReply(client);
            DebugReply_U32(reply, kDebugPacketMagic);
            DebugReply_U32(reply, 0);
            DebugReply_U32(reply, 2);
            Debug_WriteGameStructure(reply);
            DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", reply->position);
            SendReply(client, reply);
            break;
        }
        // Only the first two words are written here, without the command word that the other
        // replies carry; the rest of the packet comes from Debug_WriteDebugInformation.
        case 21: {
            IBuffer* reply = RewoundReply(client);
            DebugReply_U32(reply, kDebugPacketMagic);
            DebugReply_U32(reply, 0);
            Debug_WriteDebugInformation(reply);
            DebugConsole->Output("Debug_SendQNDebug: packet size %d\n", reply->position);
            SendReply(client, reply);
            break;
        }
        case 9:
            // Breakpoints get no answer, so there is no reply buffer. The null works because
            // SetBreakpoints is not given the reply.
            ok = Debug_ReadCommand(9, nullptr, r);
            break;
        case 14:
            Command_GameRestart();
            break;
        // The packet is four words, so its length is 16 from the start and SendReply patches in
        // the same number.
        case 15: {
            IBuffer* reply = RewoundReply(client);
            DebugReply_U32(reply, kDebugPacketMagic);
            DebugReply_U32(reply, 16);
            DebugReply_U32(reply, 15);
            DebugReply_U32(reply, 0xFFFFFFFFu);
            SendReply(client, reply);
            break;
        }
        case 20:
            // The request is only noted. Debug_Tick takes the server down later, once the debugger
            // has disconnected, because the server is still in the middle of handling this packet.
            s.quit = true;
            DebugConsole->Output("Got Debugger quit command\n");
            break;
        case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
            ok = BuildReply(command, client, r);
            break;
        default:
            // An unknown command is reported but leaves ok true, so the connection stays open.
            DebugConsole->Output("ProcessDebugPacket called with unknown command %d\n", command);
            break;
        }
    }
    if (!ok) {
        DebugConsole->Output("Debugger: malformed request (command %d), connection closed\n", command);
        Network_ShutDownConnection(client);
    }
}

void Debug_StartUp(bool version2)
{
    DebugServerState& s = S();
    // A second call while a server exists changes nothing.
    if (s.server || g_GameHeader.debugDisabled != 0 || !g_LinuxOptions.remoteDebugger)
        return;
    // Clears everything a previous session left, so the version must be set after this line.
    s = DebugServerState{};
    s.version2 = version2;
    DebugConsole->Output("Start debug server\n");
    int32_t port = g_GameHeader.debuggerPort > 0 ? g_GameHeader.debuggerPort : kDefaultPort;
    auto* server = new qnServer(false);
    // Listens on the local machine unless the command line names another address. The conditional
    // makes a temporary string in both cases, and binding it to the reference keeps it alive to
    // the end of the function.
    const std::string& bind = g_CommandLine.debuggerBind.empty() ? std::string("127.0.0.1") : g_CommandLine.debuggerBind;
    std::strncpy(server->bindAddress, bind.c_str(), sizeof server->bindAddress - 1);
    bool started = false;
    // The port moves on only after a failure, so after the loop it holds the number that worked. A
    // start at 6502 with two ports taken ends at 6504.
    for (int32_t i = 0; i < kPortTries && !started; ++i) {
        DebugConsole->Output("Creating Debugger server port:%d\n", port);
        if (server->Start(0, port, 1, true) == 0) {
            DebugConsole->Output("[DbgServer]%d\n", port);
            started = true;
        } else {
            ++port;
        }
    }
    if (!started) {
        DebugConsole->Output("[DbgServer]Failed\n");
        delete server;
        return;
    }
    // The server is stored and the hooks are set only once it listens; after a failed start the
    // game runs without them.
    s.server = server;
    s.port = port;
    g_NetDebuggerLink.loggedIn = LoggedIn;
    g_NetDebuggerLink.packet = ProcessDebugPacket;
    g_NetDebuggerLink.clientGone = ClientGone;
    g_GameLoopHooks.debugTick = Debug_Tick;
    g_GameLoopHooks.debugAddTag = Debug_AddTag;
    g_VMDebug.serverExists = true;
    // Conditions come only with version 2 requests, as SetBreakpoints reads them, so only then are
    // they evaluated.
    g_VMDebug.evaluateConditions = version2;
    g_VMDebug.lineOf = LineOf;
    g_VMDebug.pauseLoop = PauseLoopHook;
    g_VMDebug.setProfilerPaused = ProfilerPaused;
    g_VMDebug.runCodeBlock = Debug_RunCodeBlock;
    g_ScriptErrorLink.debuggerConnected = DebuggerConnected;
    g_ScriptErrorLink.debuggerHandOff = Debug_HandOffError;
    Console_DebuggerOutput = Debug_AppendOutput;
    if (!version2)
        Console_SetDebuggerForwarding(true);
    if (g_LinuxOptions.debugAddress && g_LinuxOptions.debugAddress[0]) {
        s.pingAddress = g_LinuxOptions.debugAddress;
        s.pingPort = g_LinuxOptions.debugPort;
        CreatePingSocket();
    }
    // Both flags hold the game's start until Debug_Tick sees it resumed.
    s.startWait = true;
    g_RunStartWait = true;
    g_ScriptWaitForDebugger = HoldScriptsForDebugger;
}

void Debug_Shutdown()
{
    // The poll thread uses the server and must have been joined before the server is deleted. The
    // steps below also cope with a server or ping that was never made.
    Debug_StopPollThread();
    DestroyPingSocket();
    DestroyServer();
    Console_SetDebuggerForwarding(false);
    g_VMDebug.serverExists = false;
    g_RunStartWait = false;
    g_ScriptWaitForDebugger = nullptr;
}

void Debug_Tick()
{
    DebugServerState& s = S();
    if (!s.server)
        return;
    // The game's own words are put back while requests are handled, and the breaks go in again
    // afterwards, so changes to the table take effect before game code runs on.
    Debug_RemoveBreakpoints();
    PollServer();
    Debug_InsertBreakpoints();
    // Runs once: the first tick that finds the game unpaused ends the start-up wait and, where
    // needed, enters the first room.
    if (s.startWait && !g_RunPaused) {
        s.startWait = false;
        g_RunStartWait = false;
        // Object-globals games were held before their game started (HoldScriptsForDebugger):
        // their start enters the first room itself.
        if (!g_GameHeader.objectGlobals)
            Run_EnterFirstRoom();
        g_RunPaused = false;
    }
    const int64_t now = Timing_GetTime();
    // lastPing starts at 0, so the first ping need not wait for an interval to pass since
    // start-up. Pings go on until LoggedIn destroys the socket.
    if (s.pinging && now - s.lastPing > kPingInterval) {
        s.lastPing = now;
        DebugConsole->Output("PingIP %s Port:%d\n", s.pingAddress.c_str(), s.pingPort);
        if (qnSocket* ping = PingSocket()) {
            static const uint8_t kPing[] = {'B', 'W', 'V', ':', 'P', 'i', 'n', 'g'};
            const int32_t sent = ping->SendTo(s.pingAddress.c_str(), s.pingPort, kPing, 8, true);
            DebugConsole->Output("---sent= %d\n", sent);
        }
    }
    // Ticks during a pause add no sample, as they would distort the frame rate. When 128 samples
    // are held, later ones are dropped until a status request empties the list.
    if (!g_RunPaused) {
        const float rate = float(g_RunTiming.fps);
        if (s.version2) {
            if (int32_t(s.samples.size()) < kDebugSamples)
                s.samples.push_back(rate);
        } else {
            s.sampleSum += rate;
            ++s.sampleCount;
        }
    }
    // A quit takes effect only after the connection has ended, and here rather than during the
    // poll, when the server is not in use.
    if (!s.connected && s.quit) {
        DebugConsole->Output("Killing debug server\n");
        s.quit = false;
        DestroyServer();
    }
}

int32_t Debug_PauseLoop()
{
    DebugServerState& s = S();
    g_RunPaused = true;
    for (;;) {
        WaitForRequests(kPauseWaitMs);
        // The window's events are still handled here, since the main loop does not run while this
        // loop holds the game.
        EventPump_Drain();
        PollServer();
        // This test must come first: Step also clears g_RunPaused, so the test below would take a
        // step for a resume and return 0.
        if (g_VMDebug.stepMode != -1)
            return 1;
        // Besides a resume, a lost server or connection ends the pause, as nobody would be left to
        // end it.
        if (!g_RunPaused || !s.server || !s.connected) {
            g_RunPaused = false;
            return 0;
        }
    }
}

void Debug_SetPaused(bool paused) { Pause(paused); }

void Debug_AppendOutput(const char* text)
{
    DebugServerState& s = S();
    // Set even if the text is then dropped; Debug_MemoryInUse allows for the output buffer from
    // the first call on.
    s.outputMade = true;
    const size_t n = std::strlen(text);
    // A text is kept whole or not at all. With 32760 bytes held, 6 more fit exactly, while 10 more
    // are dropped; a shorter text may still get in afterwards. WriteStatus empties the buffer.
    if (s.output.size() + n <= size_t(kDebugOutputLimit))
        s.output.append(text, n);
}

void Debug_AddTag(int32_t category, const char* text)
{
    DebugServerState& s = S();
    if (!s.connected)
        return;
    // Tags over the limit are dropped with one warning, not one for each tag, until a status
    // answer to a version 2 debugger clears the list.
    if (int32_t(s.tags.size()) >= kDebugTagsPerFrame) {
        if (!s.tagWarned) {
            DebugConsole->Output(
                "Tag name array exceeds max length of %i per frame (reduce calls to debug_event)\n",
                kDebugTagsPerFrame);
            s.tagWarned = true;
        }
        return;
    }
    std::string t = text ? text : "";
    // Longer texts are cut to 511 bytes; a null text has become an empty one above.
    if (t.size() > 511)
        t.resize(511);
    s.tags.push_back({uint32_t(category), std::move(t)});
}

void Debug_HandOffError(const char* text)
{
    DebugServerState& s = S();
    // The text is stored before the pause loop starts, because that loop answers the debugger's
    // requests. The call returns only on a step, a resume or a lost connection, and the difference
    // is not passed on.
    s.pendingError = text ? text : "";
    s.pendingErrorSet = true;
    Debug_PauseLoop();
}

void DebugServices_Start(bool version2)
{
    Profiler_StartGame(version2);
    Debug_StartUp(version2);
}

void DebugServices_End()
{
    Profiler_EndGame();
    Debug_Shutdown();
}
