// The child runner, the debugger client and the ping listener of the debugger tests.
#include "net/debugger_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "net/port_support.h"

namespace {

// Plays a test game in the runner as a child process and talks to its debugger server over
// loopback sockets. DebuggedGame opens the UDP listener, copies the game into a scratch folder
// whose options.ini names the listener's port, and its Start launches the child and takes the
// server's port from the log. That port goes to DebugClient::Login, which has to succeed before
// requests and replies make sense. ReplyReader then walks the bytes of a reply, and its bad flag
// stays set after the first read past the end. Deadlines come from the steady clock, so a change
// of the system time doesn't move them.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Fills out up to a total of n bytes, counting what it already holds, so a second call with a
// larger n continues the same message.
bool ReadExactly(int fd, std::string* out, size_t n, int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    while (out->size() < n) {
        const int64_t left = end - NowMs();
        if (left <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        char buf[65536];
        // Never asks for more than is missing, so bytes of a following message stay in the socket
        // for the next call.
        const size_t want = n - out->size() < sizeof buf ? n - out->size() : sizeof buf;
        const ssize_t got = recv(fd, buf, want, 0);
        if (got <= 0)
            return false;
        out->append(buf, size_t(got));
    }
    return true;
}

}  // namespace

// The bytes are in the host's memory order, which WordAt reverses with the same plain copy.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string U64(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
uint32_t WordAt(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A read past the end leaves the position alone and yields 0, so callers may read several fields
// and check bad once afterwards.
uint32_t ReplyReader::U32()
{
    if (at + 4 > text->size()) {
        bad = true;
        return 0;
    }
    const uint32_t v = WordAt(*text, at);
    at += 4;
    return v;
}

uint64_t ReplyReader::U64()
{
    // The low word comes first in the stream, so it is read in a statement of its own before the
    // high one.
    const uint64_t lo = U32();
    return lo | uint64_t(U32()) << 32;
}

double ReplyReader::F64()
{
    const uint64_t w = U64();
    double d;
    std::memcpy(&d, &w, 8);
    return d;
}

std::string ReplyReader::Text()
{
    const uint32_t n = U32();
    // The length counts the closing NUL, so 0 can't occur in a good record. For "main" the length
    // is 5: four characters are returned and the position moves by five.
    if (bad || n == 0 || at + n > text->size()) {
        bad = true;
        return "";
    }
    const std::string t = text->substr(at, n - 1);
    at += n;
    return t;
}

std::string ReplyReader::Value()
{
    // Only the low 24 bits select the kind: 0x01000002 is read as kind 2. A kind without a case
    // below consumes no payload, so the position then stays just after the kind word.
    const uint32_t kind = U32() & 0xFFFFFFu;
    switch (kind) {
    case 0:
    case 13: return std::to_string(kind) + ":" + std::to_string(F64());
    case 1: return "1:" + Text();
    case 2:
    case 3:
    case 6:
    case 10: return std::to_string(kind) + ":" + std::to_string(U64());
    case 7: return "7:" + std::to_string(int32_t(U32()));
    default: return std::to_string(kind);
    }
}

void ReplyReader::Skip(size_t n)
{
    if (at + n <= text->size())
        at += n;
    else
        bad = true;
}

uint64_t StructureAddress(const std::string& structure, uint32_t section, const std::string& name, size_t back)
{
    const size_t from = structure.find(U32(section));
    // Matching the length word and the NUL along with the name keeps "foo" from matching inside
    // "foobar". The match begins at the length word, so back counts from there: a match at 100
    // with back 8 reads bytes 92 to 99. When the tag is missing, the search starts at npos and
    // finds nothing, which gives 0.
    const size_t at = structure.find(U32(uint32_t(name.size() + 1)) + name + std::string(1, '\0'), from);
    uint64_t address = 0;
    if (from != std::string::npos && at != std::string::npos && at >= back)
        std::memcpy(&address, structure.data() + at - back, 8);
    return address;
}

StructureNames ReadStructureNames(const std::string& structure, bool version1)
{
    StructureNames n;
    ReplyReader r(structure, structure.find(U32(kStructureNames)) + 4);
    // Each loop also stops on bad, so a damaged count can't keep it running after the data has
    // ended.
    for (uint32_t i = r.U32(); i > 0 && !r.bad; --i)
        n.functions.push_back(r.Text());
    for (uint32_t i = version1 ? r.U32() : 0; i > 0 && !r.bad; --i)
        n.builtInVariables.push_back(r.Text());
    for (std::map<uint32_t, std::string>* names : {&n.globals, &n.instances}) {
        for (uint32_t i = r.U32(); i > 0 && !r.bad; --i) {
            // The id is read into a variable first because an assignment evaluates its right side
            // first, which would take the name before the id.
            const uint32_t id = r.U32();
            (*names)[id] = r.Text();
        }
    }
    for (uint32_t i = r.U32(); i > 0 && !r.bad; --i) {
        std::map<uint32_t, std::string>& unit = n.locals[r.Text()];
        for (uint32_t k = r.U32(); k > 0 && !r.bad; --k) {
            const uint32_t id = r.U32();
            unit[id] = r.Text();
        }
    }
    if (version1) {
        n.stringTable = r.U64();
        for (uint32_t i = r.U32(); i > 0 && !r.bad; --i)
            n.strings.push_back(r.Text());
    }
    n.next = r.U32();
    n.bad = r.bad;
    return n;
}

RunnerChild::~RunnerChild()
{
    // The test matters because kill with -1 would signal every process the user may signal. The
    // waitpid reaps the child so that no zombie is left.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (out >= 0)
        close(out);
}

bool RunnerChild::Start(const std::string& game, const std::vector<std::string>& args)
{
    // Output goes to a pseudo-terminal, so the runner's standard output is line-buffered and
    // the test reads the log while the runner plays. (A preloaded buffering shim would come
    // before the sanitizer runtime in the child, which the sanitizer refuses.)
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    const int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios raw = {};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) {
        if (slave >= 0)
            close(slave);
        close(master);
        return false;
    }
    cfmakeraw(&raw);  // no "\r\n" for "\n", no echo
    tcsetattr(slave, TCSANOW, &raw);
    pid = fork();
    if (pid == 0) {
        // The copies made by dup2 lack the close-on-exec flag, so descriptors 1 and 2 survive
        // execv while master and slave close themselves.
        dup2(slave, 1);
        dup2(slave, 2);
        std::vector<std::string> all = {RUNNER_EXE, "-game", game};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers
        // inherited from the test process.
        _exit(127);
    }
    // While the parent held the slave open, reading the master would not report the end of the
    // output after the child's exit.
    close(slave);
    out = master;
    return pid > 0;
}

void RunnerChild::Drain(int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    while (out >= 0) {
        const int64_t left = end - NowMs();
        pollfd p = {out, POLLIN, 0};
        // Past the deadline the time-out is 0, so output that is already waiting is still
        // collected.
        if (poll(&p, 1, int(left > 0 ? left : 0)) <= 0)
            return;
        char buf[4096];
        const ssize_t n = read(out, buf, sizeof buf);
        // On Linux the master reports an error once the last slave descriptor is closed, so errors
        // and end of file both mean the output is over, and out = -1 tells the other methods.
        if (n <= 0) {
            close(out);
            out = -1;
            return;
        }
        text.append(buf, size_t(n));
    }
}

std::string RunnerChild::WaitForLine(const std::string& contains, int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    for (;;) {
        size_t at = text.find(contains, seen);
        if (at != std::string::npos) {
            const size_t start = text.rfind('\n', at);
            const size_t stop = text.find('\n', at);
            // A match whose line has no newline yet is left for a later round, so a half-printed
            // line isn't returned.
            if (stop != std::string::npos) {
                // The next search starts after this line, so a second match within the same line
                // is not reported.
                seen = stop + 1;
                const size_t from = start == std::string::npos ? 0 : start + 1;
                return text.substr(from, stop - from);
            }
        }
        const int64_t left = end - NowMs();
        if (left <= 0 || out < 0)
            return "";
        Drain(int(left < 50 ? left : 50));
    }
}

std::vector<long> RunnerChild::NumbersSince(size_t from) const
{
    std::vector<long> numbers;
    std::istringstream in(text.substr(from < text.size() ? from : text.size()));
    for (std::string line; std::getline(in, line);) {
        // Signs and spaces disqualify a line too: "42" counts, "-42" and "42 " don't.
        if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos)
            continue;
        numbers.push_back(std::strtol(line.c_str(), nullptr, 10));
    }
    return numbers;
}

int RunnerChild::Wait(int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        // Draining while waiting keeps the child from blocking on a full terminal buffer.
        Drain(20);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The reaped id may be reused by the system, so the destructor must not signal it.
            // After a time-out pid stays set, and the destructor kills the child.
            pid = -1;
            Drain(100);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    return -1;
}

namespace {

// The debugger server tries its header's port and the next four until one is free. Tests that
// run side by side each start one, so each gets a run of five reserved ports of its own.
constexpr int kDebuggerPortTries = 5;

// Writes the debugger port into the header of a game file whose layout carries one (word 31
// of the header chunk, which directly follows the container's eight bytes).
// Answers the port the game's server will try first.
int SetDebuggerPort(const std::string& game, uint16_t port)
{
    std::fstream f(game, std::ios::in | std::ios::out | std::ios::binary);
    char head[18] = {};
    if (port == 0 || !f.read(head, sizeof head) || std::memcmp(head + 8, "GEN8", 4) != 0 ||
        uint8_t(head[17]) < 14)
        return 6502;
    const char word[4] = {char(port & 0xFF), char(port >> 8), 0, 0};
    // The chunk's data begins at byte 16, after the container's eight bytes and the chunk's tag
    // and length, so word 31 lies at 140. The seek is also required between reading and writing
    // the same stream.
    f.seekp(16 + 4 * 31);
    f.write(word, 4);
    return port;
}

}  // namespace

GameFolder::GameFolder(const std::string& name, const std::string& ini)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/runner_dbg_XXXXXX";
    path = mkdtemp(pattern);
    game = path + "/" + name + ".unx";
    std::filesystem::copy_file(std::string(RUNNER_BINARY_DIR) + "/games/" + name + ".unx", game);
    debuggerPort = SetDebuggerPort(game, uint16_t(FreePorts(kDebuggerPortTries)));
    // The debug-information file mkgame wrote beside the game, when its code has line information.
    const std::string debug = std::string(RUNNER_BINARY_DIR) + "/games/" + name + ".qndebug";
    if (std::filesystem::exists(debug))
        std::filesystem::copy_file(debug, path + "/" + name + ".qndebug");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a runner can start.
    std::ofstream(path + "/options.ini") << ini;
}

GameFolder::~GameFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

DebugClient::~DebugClient() { Close(); }

void DebugClient::Close()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

bool DebugClient::Login(int port)
{
    Close();
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return false;
    std::string greeting;
    // The explicit length 18 keeps the trailing NUL in the comparison.
    if (!ReadExactly(fd, &greeting, 18, kExpectWithinMs) || greeting != std::string("QNRUN-HELLO-V1.0!\0", 18))
        return false;
    if (!SendRaw(U32(0x51A7C0DEu) + U32(0x0B0E5EEDu) + U32(16) + U32(0)))
        return false;
    std::string ack;
    return ReadExactly(fd, &ack, 12, kExpectWithinMs) && WordAt(ack, 0) == 0x600DF00Du && WordAt(ack, 4) == 0x0ACC0DE5u;
}

bool DebugClient::SendRaw(const std::string& bytes)
{
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool DebugClient::Request(uint32_t command, const std::string& payload)
{
    // The total counts the four header words, so a 4-byte payload gives 20.
    return SendRaw(U32(0xBE11C0DEu) + U32(44) + U32(uint32_t(16 + payload.size())) + U32(command) + payload);
}

std::string DebugClient::Reply(int timeoutMs)
{
    std::string head;
    if (!ReadExactly(fd, &head, 8, timeoutMs) || WordAt(head, 0) != 0xBE11C0DEu)
        return "";
    const uint32_t total = WordAt(head, 4);
    if (total < 8 || total > (64u << 20))
        return "";
    // The total includes the 8 bytes already in head, so a total of 20 reads 12 more. The result
    // keeps those 8 bytes, and the fields after them start at offset 8.
    if (!ReadExactly(fd, &head, total, timeoutMs))
        return "";
    return head;
}

bool DebugClient::ClosedByPeer(int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Data that arrives before the close is discarded, and a connection error counts as closed
        // too.
        if (n <= 0)
            return true;
    }
    return false;
}

PingListener::PingListener()
{
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one, and getsockname reads it back.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
}

PingListener::~PingListener()
{
    if (fd >= 0)
        close(fd);
}

std::string PingListener::Receive(int timeoutMs)
{
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return "";
    char buf[512];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, size_t(n)) : "";
}

// The folder's options need ping.port, so ping must stay declared before folder. Destruction runs
// in reverse, which ends the runner before its folder is removed.
DebuggedGame::DebuggedGame(const std::string& name)
    : folder(name, "[Linux]\ndebugIP=127.0.0.1:" + std::to_string(ping.port) + "\n")
{
    std::ifstream in(folder.path + "/" + name + ".qndebug", std::ios::binary);
    debugFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool DebuggedGame::Start(const std::vector<std::string>& args)
{
    if (!runner.Start(folder.game, args))
        return false;
    const std::string line = runner.WaitForLine("[DbgServer]");
    if (line.empty())
        return false;
    port = std::atoi(line.c_str() + line.find(']') + 1);
    return port > 0;
}

long DebuggedGame::NextFrame()
{
    const size_t from = runner.text.size();
    long frame = -1;
    WaitUntil([&] {
        runner.Drain(25);
        const std::vector<long> n = runner.NumbersSince(from);
        // If the log stood at "12" and then "3", "124" arrive, the numbers are 3 and 124. Waiting
        // for two and taking the last avoids the false 3.
        if (n.size() >= 2)   // the first may be a line cut in two
            frame = n.back();
        return frame >= 0 || runner.out < 0;
    }, kExpectWithinMs, 0);
    return frame;
}

bool HaveDisplay() { return std::getenv("DISPLAY") != nullptr; }
