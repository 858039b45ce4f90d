// Plays a game in the real runner as a child process whose output is read as it comes, and
// talks to its debugger server as the development environment would: a loopback TCP client
// with the connect handshake and debugger requests, and a UDP listener for the ping.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "wait_until.h"

struct RunnerChild {
    pid_t pid = -1;
    int out = -1;
    std::string text;     // everything printed so far
    size_t seen = 0;      // how far WaitForLine has looked
    ~RunnerChild();
    // Starts build/runner -game GAME ARGS... with standard output and error on a pseudo-terminal.
    bool Start(const std::string& game, const std::vector<std::string>& args);
    // Reads until a line containing the text appears after the last one found (or after from);
    // the line, or "" after the time-out or the end of the output.
    std::string WaitForLine(const std::string& contains, int timeoutMs = kExpectWithinMs);
    // The lines printed after the position that consist of a whole number only.
    std::vector<long> NumbersSince(size_t from) const;
    // Reads whatever arrives within the time.
    void Drain(int timeoutMs);
    // The exit status after waiting up to the time, or -1 (then killed).
    int Wait(int timeoutMs = kExpectWithinMs);
};

// A directory with a copy of a built test game (and its debug-information file when it has one)
// and an options.ini beside it.
struct GameFolder {
    std::string path, game;
    int debuggerPort = 0;   // the port written into the game's header, which its server tries first
    GameFolder(const std::string& name, const std::string& ini);
    ~GameFolder();
};

struct DebugClient {
    int fd = -1;
    ~DebugClient();
    void Close();
    // Connects to 127.0.0.1:port and runs the login handshake.
    bool Login(int port);
    // Sends bytes as they are.
    bool SendRaw(const std::string& bytes);
    // Sends {0xBE11C0DE, 44, total, command, payload}.
    bool Request(uint32_t command, const std::string& payload = "");
    // One reply: {magic, total, ...} read whole; empty on time-out or close.
    std::string Reply(int timeoutMs = kExpectWithinMs);
    // True when the server closes the connection within the time.
    bool ClosedByPeer(int timeoutMs = kExpectWithinMs);
};

// A UDP socket on 127.0.0.1 with an ephemeral port.
struct PingListener {
    int fd = -1;
    int port = 0;
    PingListener();
    ~PingListener();
    // One datagram, or "" after the time.
    std::string Receive(int timeoutMs);
};

std::string U32(uint32_t v);
std::string U64(uint64_t v);
uint32_t WordAt(const std::string& bytes, size_t offset);

// Reads a reply field by field; a read past the end sets bad.
struct ReplyReader {
    const std::string* text;
    size_t at;
    bool bad = false;
    ReplyReader(const std::string& bytes, size_t from) : text(&bytes), at(from) {}
    uint32_t U32();
    uint64_t U64();
    double F64();
    // u32 length + 1, the text and its NUL.
    std::string Text();
    // A value record as "kind:payload".
    std::string Value();
    void Skip(size_t n);
};

// Section tags of the structure answer.
constexpr uint32_t kStructureCode = 0x434F4445u;      // CODE
constexpr uint32_t kStructureObjects = 0x4F424A5Fu;   // OBJ_
constexpr uint32_t kStructureScripts = 0x53435254u;   // SCRT
constexpr uint32_t kStructureNames = 0x46554E43u;     // FUNC
constexpr uint32_t kStructureCreation = 0x43434F44u;  // CCOD
// The names section of the structure answer, read in its order (version-1 games add the
// built-in variables and the string constants).
struct StructureNames {
    std::vector<std::string> functions, builtInVariables;
    std::map<uint32_t, std::string> globals, instances;
    std::map<std::string, std::map<uint32_t, std::string>> locals;   // by code unit
    uint64_t stringTable = 0;
    std::vector<std::string> strings;
    uint32_t next = 0;   // the word after the section: the creation-code section's tag
    bool bad = false;
};
StructureNames ReadStructureNames(const std::string& structure, bool version1);

// The code address written back bytes before a name in a section of the structure answer (an
// event's: 8; a script's code: 16, its entry: 8), or 0.
uint64_t StructureAddress(const std::string& structure, uint32_t section, const std::string& name, size_t back);

// A runner playing a copy of a test game with options.ini asking for a debugger (the ping goes
// to this listener), and its server's port once started.
struct DebuggedGame {
    PingListener ping;
    GameFolder folder;
    RunnerChild runner;
    int port = 0;
    std::string debugFile;   // the debug-information file beside the game, or ""
    explicit DebuggedGame(const std::string& name);
    // Starts the runner (with extra arguments) and waits for the server's port.
    bool Start(const std::vector<std::string>& args = {"-noerrors"});
    // The next frame number the game prints after now, or -1 when none came in time.
    long NextFrame();
};

bool HaveDisplay();
