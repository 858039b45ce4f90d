// The remote debugger over real loopback sockets: the runner plays a game as a child process
// with options.ini asking for a debugger; the test is its ping listener and its debugger.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "net/debugger_support.h"

namespace {

// First word of each debugger packet. A reply is this word, its total size in bytes, the command
// number and then the payload, so the checks below read the size at offset 4, the command at 8 and
// the payload from 12. The smallest reply seen here, to command 15, is 16 bytes: three words of
// header and one of payload.
constexpr uint32_t kMagic = 0xBE11C0DEu;

TEST(DebuggerServer, PingLoginStartWaitRepliesPauseAndQuit)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    // The header's port is held here when it is free: the server moves on to the next.
    DebuggedGame g("debugger");
    const int port = g.folder.debuggerPort;
    // The port has to be taken before the game starts, or the server could bind it first. If
    // something else already owns it, the bind fails, holding is false and only the port
    // comparison below is skipped.
    const int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool holding = bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(held, 1) == 0;

    ASSERT_TRUE(g.Start()) << g.runner.text;
    // The log names the configured port even when the server ends up on a higher one, which is why
    // the real port is taken from g.port.
    EXPECT_NE(g.runner.text.find("Creating Debugger server port:" + std::to_string(port) + "\n"), std::string::npos)
        << g.runner.text;
    if (holding)
        EXPECT_GT(g.port, port);
    close(held);

    // The ping: the framing header and "BWV:Ping", about twice a second until the login.
    const std::string ping = g.ping.Receive(kExpectWithinMs);
    // 12 bytes of header and 8 of text; the word at offset 8 is the text's length.
    ASSERT_EQ(ping.size(), 20u);
    EXPECT_EQ(WordAt(ping, 0), 0xDEADC0DEu);
    EXPECT_EQ(WordAt(ping, 8), 8u);
    EXPECT_EQ(ping.substr(12), "BWV:Ping");
    EXPECT_NE(g.ping.Receive(kExpectWithinMs), "") << "a second ping";
    EXPECT_NE(g.runner.WaitForLine("...Waiting for debugger to connect..."), "");

    DebugClient c;
    ASSERT_TRUE(c.Login(g.port)) << g.runner.text;
    EXPECT_NE(g.runner.WaitForLine("Debugger connected"), "");
    // Pings sent before the login may still be queued, so they are read off first. The 1,500 ms of
    // silence asked for afterwards spans about three ping periods, long enough for a ping that had
    // not stopped to show up.
    while (g.ping.Receive(100) != "") {
    }
    EXPECT_EQ(g.ping.Receive(1500), "") << "no ping after the login";
    EXPECT_TRUE(g.runner.NumbersSince(0).empty()) << "no frame before the debugger resumes the game";

    ASSERT_TRUE(c.Request(15));
    EXPECT_EQ(c.Reply(), U32(kMagic) + U32(16) + U32(15) + U32(0xFFFFFFFFu));

    // Unknown commands: logged, no reply, the connection kept.
    ASSERT_TRUE(c.Request(5));
    ASSERT_TRUE(c.Request(22));
    // The version request acts as a fence: had 5 or 22 been answered, that reply would be read
    // first and its command word would not be 15.
    ASSERT_TRUE(c.Request(15));
    EXPECT_EQ(WordAt(c.Reply(), 8), 15u) << "the next reply is the version's";
    EXPECT_NE(g.runner.WaitForLine("ProcessDebugPacket called with unknown command 22"), "");

    // A batch of status and version: u32 2, then 1 and the status, then 15 and 0xFFFFFFFF.
    ASSERT_TRUE(c.Request(19, U32(2) + U32(1) + U32(0xABCD) + U32(0) + U32(15)));
    const std::string batch = c.Reply();
    // 36 bytes are the header (12), the count (4), the status's command, paused and echo words
    // (12) and the version's two words (8). The status may carry more after its echo word, so the
    // version is compared from the end of the reply rather than at a fixed offset.
    ASSERT_GE(batch.size(), 36u);
    EXPECT_EQ(WordAt(batch, 4), batch.size());
    EXPECT_EQ(WordAt(batch, 8), 19u);
    EXPECT_EQ(WordAt(batch, 12), 2u);
    EXPECT_EQ(WordAt(batch, 16), 1u);
    EXPECT_EQ(WordAt(batch, 20), 1u) << "paused while waiting at the start";
    EXPECT_EQ(WordAt(batch, 24), 0xABCDu) << "the echo word";
    EXPECT_EQ(batch.substr(batch.size() - 8), U32(15) + U32(0xFFFFFFFFu));

    ASSERT_TRUE(c.Request(4));
    EXPECT_GE(g.NextFrame(), 1) << g.runner.text;

    // Buffer page 5 of the 3,000-byte buffer: offset 2,048 and 952 bytes; an unknown buffer.
    ASSERT_TRUE(c.Request(16, U32(2) + U32(0) + U32(5) + U32(77) + U32(0)));
    const std::string pages = c.Reply();
    ASSERT_EQ(WordAt(pages, 12), 2u);
    EXPECT_EQ(WordAt(pages, 16), 0u);
    EXPECT_EQ(WordAt(pages, 20), 3000u);
    EXPECT_EQ(WordAt(pages, 36), 2048u);
    EXPECT_EQ(WordAt(pages, 40), 952u);
    // The page's bytes start at 44 and end at 996, and the unknown buffer's two words take the
    // last 8. The size is asserted first because substr throws when its start lies past the end;
    // the second compare runs to the end of the reply, so it also shows that nothing follows.
    ASSERT_GE(pages.size(), 44u + 952u + 8u);
    EXPECT_EQ(pages.substr(44, 952), std::string(952, '\7'));
    EXPECT_EQ(pages.substr(44 + 952), U32(77) + U32(0xFFFFFFFFu));

    // Data-structure windows: the list from 100 (20 values) and from -1 (none of its 120);
    // the map's one pair; a kind without a window here answers "none".
    ASSERT_TRUE(c.Request(13, U32(4) + U32(0) + U32(0) + U32(100) + U32(0) + U32(0) + U32(0xFFFFFFFFu) +
                                  U32(1) + U32(0) + U32(0) + U32(1) + U32(9) + U32(0)));
    const std::string ds = c.Reply();
    EXPECT_EQ(WordAt(ds, 12), 4u);
    EXPECT_EQ(ds.substr(16, 20), U32(0) + U32(0) + U32(100) + U32(120) + U32(20));
    double first = 0;
    std::memcpy(&first, ds.data() + 40, 8);
    EXPECT_EQ(WordAt(ds, 36), 0u) << "a real";
    EXPECT_EQ(first, 100.0);
    // The first window's five words end at 36, and its 20 reals take 12 bytes each, a kind word
    // and a double, so the second window starts at 36 + 240 = 276. Its start of -1 comes back as
    // 0.
    const size_t fromMinus = 36 + 20 * 12;
    EXPECT_EQ(ds.substr(fromMinus, 20), U32(0) + U32(0) + U32(0) + U32(120) + U32(0));
    // A string value is kind 1, a length that counts the closing NUL, then the bytes. The explicit
    // lengths 2 and 5 keep the NUL, which a std::string built from the literal alone would drop.
    const std::string pair = U32(1) + U32(2) + std::string("k\0", 2) + U32(1) + U32(5) + std::string("five\0", 5);
    EXPECT_EQ(ds.substr(fromMinus + 20, 20 + pair.size()), U32(1) + U32(0) + U32(0) + U32(1) + U32(1) + pair);
    EXPECT_EQ(ds.substr(ds.size() - 16), U32(1) + U32(9) + U32(0) + U32(0xFFFFFFFFu));

    // An edit of the map's value, which the game then prints; a kind 6 edit stores nothing.
    ASSERT_TRUE(c.Request(17, U32(1) + U32(0) + U32(0) + U32(0) + U32(1) + U32(6) + std::string("edited")));
    EXPECT_EQ(WordAt(c.Reply(), 12), 1u);
    EXPECT_NE(g.runner.WaitForLine("edited"), "");
    ASSERT_TRUE(c.Request(17, U32(6) + U32(0) + U32(0) + U32(0) + U32(0) + U64(0)));
    EXPECT_EQ(WordAt(c.Reply(), 12), 0u);

    // Pause: the status says so and no frame runs until the resume.
    ASSERT_TRUE(c.Request(3));
    ASSERT_TRUE(c.Request(1, U32(1) + U32(0)));
    EXPECT_EQ(WordAt(c.Reply(), 12), 1u);
    // Frames printed before the pause took hold may still be in the pipe. They are drained before
    // the text's length is marked, so a number after the mark can only come from a frame that ran
    // while paused. The version request in between shows that the connection is still served.
    g.runner.Drain(50);
    const size_t paused = g.runner.text.size();
    ASSERT_TRUE(c.Request(15));
    EXPECT_NE(c.Reply(), "");
    g.runner.Drain(300);
    EXPECT_TRUE(g.runner.NumbersSince(paused).empty());
    // A disconnect resumes the game; a new client logs in.
    c.Close();
    EXPECT_NE(g.runner.WaitForLine("Debugger disconnected"), "");
    EXPECT_GE(g.NextFrame(), 1);
    ASSERT_TRUE(c.Login(g.port));

    // Quit keeps the connection; the server goes once the client has gone.
    ASSERT_TRUE(c.Request(20));
    EXPECT_NE(g.runner.WaitForLine("Got Debugger quit command"), "");
    ASSERT_TRUE(c.Request(15));
    EXPECT_NE(c.Reply(), "") << "still connected after quit";
    c.Close();
    EXPECT_NE(g.runner.WaitForLine("Killing debug server"), "") << g.runner.text;
    EXPECT_GE(g.NextFrame(), 1) << "the game runs on";
}

TEST(DebuggerServer, StructureAndBreakpointsStopTheGame)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    DebuggedGame g("debugger");
    ASSERT_TRUE(g.Start()) << g.runner.text;
    DebugClient c;
    ASSERT_TRUE(c.Login(g.port));
    ASSERT_TRUE(c.Request(2));
    const std::string s = c.Reply();
    // The compare below reads bytes 8 to 31, so 32 bytes are needed.
    ASSERT_GE(s.size(), 32u);
    EXPECT_EQ(WordAt(s, 4), s.size());
    EXPECT_EQ(s.substr(8, 24), U32(2) + U32(0x5645525F) + U32(9) + U32(6) + U32(0x434F4445) + U32(WordAt(s, 28)));
    size_t at = 28;
    // Each search starts just after the previous tag, so the loop checks the order of the sections
    // as well as their presence.
    for (uint32_t tag : {kStructureObjects, kStructureScripts, kStructureNames, kStructureCreation, 0x544D4C4Eu}) {
        const size_t next = s.find(U32(tag), at);
        ASSERT_NE(next, std::string::npos) << std::hex << tag;
        at = next + 4;
    }
    // Two addresses for one script: the breakpoint is set at entry, while the paused answer
    // reports code plus a position. Their difference is the position expected at the stop.
    const uint64_t code = StructureAddress(s, kStructureScripts, "tick", 16);
    const uint64_t entry = StructureAddress(s, kStructureScripts, "tick", 8);
    ASSERT_NE(entry, 0u);

    // The debug-information file comes back whole, after a header without a command word.
    ASSERT_TRUE(c.Request(21));
    EXPECT_EQ(c.Reply(), U32(kMagic) + U32(8 + uint32_t(g.debugFile.size())) + g.debugFile);
    EXPECT_NE(code, 0u);

    // Breakpoints: one on the operand word of the script's first instruction is refused; one at
    // its entry stops the game there.
    ASSERT_TRUE(c.Request(9, U32(2) + U64(entry + 4) + U32(1) + U32(0) + U64(entry) + U32(1) + U32(0)));
    ASSERT_TRUE(c.Request(4));
    const std::string stopLine = g.runner.WaitForLine("Debugger: no instruction at breakpoint");
    EXPECT_NE(stopLine, "");
    ASSERT_TRUE(c.Request(11, U32(0)));
    std::string memory;
    // Polls until the paused word is 1. One request is outstanding at a time: it is sent before
    // the loop and again only after a reply that says the game is running, so a break leaves no
    // unread reply to be mistaken for a later one.
    for (int i = 0; i < 100; ++i) {
        memory = c.Reply();
        if (WordAt(memory, 12) == 1)
            break;
        ASSERT_TRUE(c.Request(11, U32(0)));
    }
    ASSERT_EQ(WordAt(memory, 12), 1u) << "stopped at the breakpoint";
    // The paused word at 12 is followed by 12 bytes of memory figures, the code address at 28 and
    // the position at 36, which ends at byte 40.
    ASSERT_GE(memory.size(), 40u);
    uint64_t where = 0;
    std::memcpy(&where, memory.data() + 28, 8);
    EXPECT_EQ(where, code);
    EXPECT_EQ(uint64_t(WordAt(memory, 36)) + code, entry) << "the position is the entry";
    g.runner.Drain(50);
    const size_t stopped = g.runner.text.size();
    g.runner.Drain(300);
    EXPECT_TRUE(g.runner.NumbersSince(stopped).empty()) << "held at the breakpoint";

    // Cleared while held; the resume lets the game run on.
    ASSERT_TRUE(c.Request(9, U32(1) + U64(entry) + U32(0) + U32(0)));
    ASSERT_TRUE(c.Request(4));
    EXPECT_GE(g.NextFrame(), 1);
    EXPECT_GE(g.NextFrame(), 2);
}

// The tags of a version-2 status answer as "category:text".
std::vector<std::string> StatusTags(const std::string& status)
{
    std::vector<std::string> tags;
    size_t at = 20;
    const uint32_t samples = WordAt(status, at);
    // Skips the sample count, the samples and 16 more bytes to reach the 16-bit tag count. With no
    // samples the count is at 20 + 4 + 16 = 40; with 3 samples it is at 52.
    at += 4 + 4 * size_t(samples) + 4 + 4 + 8;
    if (at + 2 > status.size())
        return tags;
    uint16_t n = 0, category = 0;
    std::memcpy(&n, status.data() + at, 2);
    at += 2;
    for (uint16_t i = 0; i < n && at + 6 <= status.size(); ++i) {
        std::memcpy(&category, status.data() + at, 2);
        const uint32_t length = WordAt(status, at + 2);
        at += 6;
        // The length counts the closing NUL, so "marker" is sent as 7 and gives "1:marker". A
        // length of 0 would wrap around in the subtraction below, and one past the end means a cut
        // tag; either ends the list and keeps the tags already read.
        if (length == 0 || at + length > status.size())
            break;
        tags.push_back(std::to_string(category) + ":" + status.substr(at, length - 1));
        at += length;
    }
    return tags;
}

TEST(DebuggerServer, TagsOfAFrameAndARuntimeErrorThatPauses)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    DebuggedGame g("debugger_v2");
    ASSERT_TRUE(g.runner.Start(g.folder.game, {}));
    const std::string line = g.runner.WaitForLine("[DbgServer]");
    ASSERT_NE(line, "") << g.runner.text;
    DebugClient c;
    // The port is the number after the closing bracket of the log line; atoi skips blanks in front
    // of it.
    ASSERT_TRUE(c.Login(std::atoi(line.c_str() + line.find(']') + 1)));
    ASSERT_TRUE(c.Request(4));
    std::vector<std::string> tags;
    std::string memory;
    // Each status answer hands over the tags gathered since the last one, so they are appended
    // round by round. Leaving the loop at the pause keeps the answer that holds the error text,
    // which is sent only once.
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(c.Request(1, U32(0) + U32(0)));
        const std::vector<std::string> more = StatusTags(c.Reply());
        tags.insert(tags.end(), more.begin(), more.end());
        ASSERT_TRUE(c.Request(11, U32(0)));
        memory = c.Reply();
        if (WordAt(memory, 12) == 1)
            break;
        g.runner.Drain(10);
    }
    // A starved test can miss the room switch's frame and the pausing error's between two status
    // answers: the tags still waiting come with the next one, the game being paused.
    ASSERT_TRUE(c.Request(1, U32(0) + U32(0)));
    const std::vector<std::string> rest = StatusTags(c.Reply());
    tags.insert(tags.end(), rest.begin(), rest.end());
    EXPECT_EQ(tags, (std::vector<std::string>{"1:marker", "2:Room switch from rm_a to rm_b"}));
    ASSERT_EQ(WordAt(memory, 12), 1u) << "the runtime error paused the game";
    EXPECT_NE(memory.find("nothing"), std::string::npos) << "the error's text names the variable";
    ASSERT_TRUE(c.Request(11, U32(0)));
    EXPECT_EQ(c.Reply().find("nothing"), std::string::npos) << "handed over once";

    // A restart from the debugger is tagged; the game goes on.
    ASSERT_TRUE(c.Request(14));
    ASSERT_TRUE(c.Request(4));
    bool restarted = false;
    for (int i = 0; i < 200 && !restarted; ++i) {
        ASSERT_TRUE(c.Request(1, U32(0) + U32(0)));
        for (const std::string& t : StatusTags(c.Reply()))
            restarted |= t == "2:Game restarted";
        // Resumed in every round, so a pause after the restart cannot keep the loop from seeing
        // the tag.
        ASSERT_TRUE(c.Request(4));
        g.runner.Drain(10);
    }
    EXPECT_TRUE(restarted);
}

TEST(DebuggerServer, HostileRequestsCloseTheConnectionOrAreIgnored)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    DebuggedGame g("debugger");
    ASSERT_TRUE(g.Start()) << g.runner.text;
    {
        // This client only lets the game out of its wait at the start. Its connection ends with
        // the scope, and the cases below then meet a running game.
        DebugClient c;
        ASSERT_TRUE(c.Login(g.port));
        ASSERT_TRUE(c.Request(4));
    }
    EXPECT_NE(g.runner.WaitForLine("Debugger disconnected"), "");

    // Requests have one header word more than replies: after these two come the total size and the
    // command, 16 bytes in all. A step without its mode is therefore exactly 16 bytes, and one
    // with a mode is 20.
    const std::string head = U32(kMagic) + U32(44);
    // Requests whose sizes, counts or modes do not hold up lose the connection. Well-formed ones
    // that name something unknown keep it, and all but the breakpoint get an answer that says
    // there is nothing there.
    const struct Case {
        const char* what;
        std::string bytes;
        bool closes;          // else a reply to the version request that follows proves the link alive
        std::string answer;   // the answer after the reply header, when the request has one
    } cases[] = {
        {"a claimed total of 2 GB", head + U32(0x80000000u) + U32(15), true, ""},
        {"a total below the header", head + U32(8) + U32(0), true, ""},
        {"a packet without the debugger header", U32(0xDEADC0DEu) + U32(12) + U32(4) + U32(15), true, ""},
        {"a batch count of 2^31", head + U32(20) + U32(19) + U32(0x80000000u), true, ""},
        {"a batch entry cut short", head + U32(28) + U32(19) + U32(2) + U32(1) + U32(0), true, ""},
        {"a step without its mode", head + U32(16) + U32(6), true, ""},
        {"a step mode out of range", head + U32(20) + U32(6) + U32(9), true, ""},
        {"buffer pages claiming more entries than sent", head + U32(28) + U32(16) + U32(1000) + U32(0) + U32(0),
         true, ""},
        {"breakpoints claiming more entries than sent", head + U32(20) + U32(9) + U32(5000), true, ""},
        {"watches claiming 2^31 entries", head + U32(20) + U32(10) + U32(0x80000000u), true, ""},
        {"a watch whose bytecode length passes the packet's end",
         head + U32(36) + U32(10) + U32(1) + U32(7) + U32(1) + "x" + U32(0x7FFFFFF0u) + "abc", true, ""},
        {"images claiming more entries than sent", head + U32(28) + U32(18) + U32(3) + U32(0) + U32(0), true, ""},
        {"instances claiming more entries than sent", head + U32(24) + U32(7) + U32(2) + U32(100000), true, ""},
        {"an edit whose text passes the end", head + U32(40) + U32(17) + U32(0) + U32(0) + U32(0) + U32(0) +
                                                 U32(1) + U32(1000),
         true, ""},
        {"a breakpoint at an unknown reference", head + U32(36) + U32(9) + U32(1) + U64(0x1000) + U32(1) + U32(0),
         false, ""},
        {"a buffer page of an unknown buffer", head + U32(28) + U32(16) + U32(1) + U32(0xFFFFFFFFu) + U32(9), false,
         U32(1) + U32(0xFFFFFFFFu) + U32(0xFFFFFFFFu)},
        {"an array reference that is no live array", head + U32(32) + U32(12) + U32(1) + U64(0x1000) + U32(0),
         false, U32(1) + U64(0x1000) + U32(0) + U32(0) + U32(0)},
        {"an object reference that is no object", head + U32(28) + U32(8) + U32(1) + U64(0x1000), false,
         U32(1) + U64(0x1000) + U32(0)},
        {"an instance id that does not exist", head + U32(24) + U32(7) + U32(1) + U32(0xFFFFFFFFu), false,
         U32(1) + U32(0xFFFFFFFFu) + U32(0)},
        {"a surface and a texture that do not exist", head + U32(36) + U32(18) + U32(2) + U32(77) + U32(0) +
                                                         U32(0x7FFFFFFFu) + U32(1),
         false, U32(2) + U32(0xFFFFFFFFu) + U32(0xFFFFFFFFu)},
        {"a data structure that does not exist", head + U32(32) + U32(13) + U32(1) + U32(5) + U32(99) + U32(0),
         false, U32(1) + U32(5) + U32(99) + U32(0) + U32(0xFFFFFFFFu)},
    };
    for (const Case& k : cases) {
        DebugClient c;
        ASSERT_TRUE(c.Login(g.port)) << k.what << "\n" << g.runner.text;
        ASSERT_TRUE(c.SendRaw(k.bytes)) << k.what;
        if (k.closes) {
            EXPECT_TRUE(c.ClosedByPeer()) << k.what;
        } else {
            // The answer is read before the version request goes out, since replies come in order.
            // A case with an empty answer reads nothing here, so an unexpected reply would turn up
            // as the version's and fail the command check.
            if (!k.answer.empty())
                EXPECT_EQ(c.Reply().substr(12), k.answer) << k.what;
            ASSERT_TRUE(c.Request(15)) << k.what;
            const std::string version = c.Reply();
            EXPECT_EQ(WordAt(version, 8), 15u) << k.what;
            c.Close();
        }
        // Waiting for the disconnect lets the server finish with this client before the next case
        // logs in.
        EXPECT_NE(g.runner.WaitForLine("Debugger disconnected"), "") << k.what;
        EXPECT_GE(g.NextFrame(), 1) << k.what << ": frames go on";
    }
    // A request cut short, then closed.
    {
        DebugClient c;
        ASSERT_TRUE(c.Login(g.port));
        // Only 16 of the 400 announced bytes are sent, so the server is still expecting the rest
        // when the scope closes the connection.
        ASSERT_TRUE(c.SendRaw(head + U32(400) + U32(1)));
    }
    EXPECT_NE(g.runner.WaitForLine("Debugger disconnected"), "");
    DebugClient last;
    EXPECT_TRUE(last.Login(g.port)) << "a new client logs in afterwards";
    EXPECT_GE(g.NextFrame(), 1);
    // The refused breakpoint has no reply, so its trace is looked for in the log, which holds the
    // runner's output since the start.
    EXPECT_NE(g.runner.text.find("Debugger: no instruction at breakpoint 0x1000, ignored"), std::string::npos)
        << g.runner.text;
}

}  // namespace
