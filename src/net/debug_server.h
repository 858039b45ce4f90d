// The remote debugger's server: its start when a debugger was asked for, the login of the
// development environment, the dispatch of its requests, the per-frame service (polling, the
// start-up wait, the ping, frame-rate samples), the loop that holds the game while paused, and
// the two text channels to the debugger (console output and per-frame tags).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;
struct qnServer;
struct qnSocket;

struct DebugTag {
    uint32_t category;
    std::string text;
};

struct DebugServerState {
    qnServer* server = nullptr;
    qnSocket* client = nullptr;          // the logged-in debugger
    int32_t port = 0;                    // the port that worked
    bool connected = false;
    bool startWait = false;
    bool breakpointsReceived = false;
    bool quit = false;
    bool version2 = false;
    std::string output;                  // console output for the debugger
    bool outputMade = false;
    std::vector<DebugTag> tags;
    bool tagWarned = false;
    std::vector<float> samples;          // version 2: up to 128 frame rates
    float sampleSum = 0;
    int32_t sampleCount = 0;
    int32_t pingSocket = -1;             // the ping's socket-table entry, -1 none
    qnSocket* ping = nullptr;            // the socket that entry was made with
    std::string pingAddress;
    int32_t pingPort = 0;
    bool pinging = false;
    int64_t lastPing = 0;
    int64_t lastPoll = 0;
    std::string pendingError;
    bool pendingErrorSet = false;
    bool onPollThread = false;           // requests are answered by the dialog-time poll thread
};
extern DebugServerState g_DebugServer;

constexpr int32_t kDebugTagsPerFrame = 4096;
constexpr int32_t kDebugOutputLimit = 32766;
constexpr int32_t kDebugSamples = 128;

// The start-up step after "VM Init": starts the server when the header allows debugging and
// options.ini asked for a debugger ("NewDebugger" or "debugIP").
void Debug_StartUp(bool version2);
// Closes the server and the ping (shut-down).
void Debug_Shutdown();
// The start-up step of the profiler and the debugger, and their end at shut-down.
void DebugServices_Start(bool version2);
void DebugServices_End();
void Debug_Tick();
// Holds the game while paused; 1 when a step was requested, 0 when resumed.
int32_t Debug_PauseLoop();
void Debug_SetPaused(bool paused);
void Debug_AppendOutput(const char* text);
void Debug_AddTag(int32_t category, const char* text);
// A runtime error while a debugger is connected: kept for the debugger, then the game pauses.
void Debug_HandOffError(const char* text);
// Around a modal dialog that blocks the main thread (called only while a debugger is
// connected): a thread polls the server every 16 ms so that requests are answered meanwhile.
void Debug_StartPollThread();
void Debug_StopPollThread();
bool Debug_IsConnected();
// Dispatch of one request of the logged-in debugger.
void ProcessDebugPacket(qnSocket* client, const uint8_t* bytes, int32_t length);

// The data commands (debug_commands.cpp): runs one command's request into the reply; false
// when the request was malformed.
struct DebugRequest;
bool Debug_ReadCommand(int32_t command, IBuffer* reply, DebugRequest& request);
// The status answer's memory in use (saturating at u32) and the arena's free bytes.
uint32_t Debug_MemoryInUse(uint64_t* freeBytes);
