// The profiler: its call tree, report merging, debugger record and the "-profiledump" report
// of a real run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/system/profiler.h"
#include "data/buffer.h"
#include "net/profiler_report.h"
#include "world/game_run_support.h"

namespace {

// The process id in the name keeps test processes that run at the same time from writing over each
// other's file.
std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name + "_" + std::to_string(::getpid());
}

// Reads a record field by field from its own offset, so the buffer's position stays untouched and
// can be checked afterwards. Tests also move the offset by hand to skip fields they don't check.
// It holds a reference, so the buffer must outlive it.
struct Reader {
    const IBuffer& b;
    int32_t at = 0;
    template <typename T>
    T Next()
    {
        T v;
        EXPECT_LE(at + int32_t(sizeof(T)), b.used);
        // Copied rather than read through a cast pointer, since the offset need not be aligned for
        // T.
        std::memcpy(&v, b.data + at, sizeof(T));
        at += int32_t(sizeof(T));
        return v;
    }
};

// The line of the report that starts with the name, or "".
std::string ReportLine(const std::string& report, const std::string& name)
{
    std::istringstream in(report);
    std::string line;
    // The space added to the name makes it match as a whole: "abs" finds "abs 1.000" but not
    // "absolute 1.000". A line shorter than the name simply compares unequal.
    while (std::getline(in, line))
        if (line.compare(0, name.size() + 1, name + " ") == 0)
            return line;
    return "";
}

// The last column (CALLS/FRAME) of a report line.
std::string CallsPerFrame(const std::string& line)
{
    // Without a space find_last_of gives npos, and npos + 1 wraps to 0, so the whole line comes
    // back; an empty line stays empty.
    return line.substr(line.find_last_of(' ') + 1);
}

TEST(Profiler, NestedSectionsAreTwoNodesMergedInTheReport)
{
    const std::string path = TempPath("nested_profile.txt");
    g_ProfilerDumpHook = Profiler::Dump;
    Profiler::Init(path, 0, false);
    Profiler::FrameStart();
    ASSERT_TRUE(g_bProfilerActive);
    Profiler::Begin(kProfileSection, kSectionHandleStep);
    Profiler::Begin(kProfileSection, kSectionHandleStep);
    Profiler::End();
    Profiler::End();
    Profiler::FrameEnd();
    // Node 0 is the root. Beginning the same section inside itself adds a child node instead of a
    // second call on the open one, hence 1 + 2 = 3 nodes.
    ASSERT_EQ(g_Profiler.nodeCount, 3);
    EXPECT_EQ(g_Profiler.nodes[0].firstChild, 1);
    EXPECT_EQ(g_Profiler.nodes[1].firstChild, 2) << "the second marker is the first's child";
    EXPECT_EQ(g_Profiler.nodes[1].calls, 1);
    EXPECT_EQ(g_Profiler.nodes[2].calls, 1);
    Profiler::DumpIfRequested();
    const std::string report = FileText(path);
    const std::string line = ReportLine(report, "[HandleStep]");
    ASSERT_NE(line, "") << report;
    // The report adds up nodes of the same key: one call from each of the two nodes over one frame
    // gives 2.000.
    EXPECT_EQ(CallsPerFrame(line), "2.000");
    EXPECT_EQ(report.find("[HandleStep]"), report.rfind("[HandleStep]")) << "listed once";
    EXPECT_NE(ReportLine(report, "Frame Count:").find(" 1"), std::string::npos) << report;
    Profiler::Shutdown();
    std::remove(path.c_str());
}

TEST(Profiler, ReportNamesOfKeys)
{
    // A key holds its kind in the top four bits and its id in the low 28. An id just past a known
    // one (27 after 26), a huge id and an unknown kind must all give the placeholder name.
    const struct {
        uint32_t key;
        const char* name;
    } cases[] = {
        {6u << 28 | 4, "[HandleStep]"},
        {6u << 28 | 26, "[End_Frame]"},
        {6u << 28 | 27, "<?>"},
        {1u << 28 | 0x0FFFFFFF, "<?>"},
        {0u << 28 | 0x0FFFFFFF, "<?>"},
        {3u << 28 | 1, "<?>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Profiler::KeyName(c.key), c.name) << std::hex << c.key;
}

TEST(Profiler, DebuggerRecordWithCaptureAndItsReset)
{
    Profiler::Init("", 0, true);
    Profiler::SetCapture(true);
    IBuffer during(0, eBuffer_Grow, 1);
    Profiler::FrameStart();
    Profiler::Begin(kProfileBuiltin, 3);
    Profiler::End();
    Profiler::WriteProfile(&during);
    EXPECT_EQ(during.used, 4) << "a request during a frame gets a single 0";
    EXPECT_EQ(*reinterpret_cast<int32_t*>(during.data), 0);
    Profiler::FrameEnd();
    // A wide tree past the first node table's 128 entries.
    Profiler::FrameStart();
    for (int32_t id = 0; id < 300; ++id) {
        Profiler::Begin(kProfileCode, id);
        Profiler::End();
    }
    Profiler::FrameEnd();

    IBuffer out(0, eBuffer_Grow, 1);
    Profiler::WriteProfile(&out);
    Reader r{out};
    // Both frames are in one record, because the request made during the first one took nothing
    // away.
    EXPECT_EQ(r.Next<int32_t>(), 2);    // frames
    r.Next<float>();
    r.Next<float>();
    r.Next<float>();
    const int32_t nodes = r.Next<int32_t>();
    // The tree keeps growing across frames: the root, the built-in of frame 1 and the 300 code
    // units of frame 2.
    ASSERT_EQ(nodes, 302);
    EXPECT_EQ(r.Next<uint32_t>(), 0u);  // the root
    // A node takes 20 bytes: key, calls and 12 more. After the root's key, 16 bytes remain before
    // the next node.
    r.at += 16;
    EXPECT_EQ(r.Next<uint32_t>(), 3u);  // the built-in: kind 0, id 3
    EXPECT_EQ(r.Next<uint32_t>(), 1u);  // its calls
    r.at += 12;
    EXPECT_EQ(r.Next<uint32_t>(), 100000u);  // the first code unit
    // Jumps past the five header words and all nodes: 20 + 20 * 302 = 6060 bytes.
    r.at = 4 * 5 + 20 * nodes;
    EXPECT_EQ(r.Next<uint32_t>(), 1u) << "capture words follow";
    // Frame 1: time, step, 2 nodes, 3 words each; frame 2: 302 nodes.
    EXPECT_EQ(out.used - r.at, 4 * (3 + 3 * 2 + 3 + 3 * 302));
    // Skips frame 1's time and step to reach its node count, the root and the built-in.
    r.at += 8;
    EXPECT_EQ(r.Next<int32_t>(), 2);
    EXPECT_EQ(out.position, out.used) << "the position ends after the copied words";

    IBuffer again(0, eBuffer_Grow, 1);
    Profiler::WriteProfile(&again);
    EXPECT_EQ(again.used, 4) << "the figures started again";
    EXPECT_EQ(g_Profiler.nodeCount, 1);
    Profiler::Shutdown();
}

TEST(Profiler, PausedOrNotCapturingCountsNothing)
{
    Profiler::Init("", 0, false);
    Profiler::FrameStart();
    EXPECT_FALSE(g_bProfilerActive) << "not capturing";
    Profiler::SetCapture(true);
    Profiler::FrameStart();
    EXPECT_TRUE(g_bProfilerActive);
    // Pausing comes between the frame's start and end, so the FrameEnd below must not count a
    // frame that was only partly measured.
    Profiler::SetPaused(true);
    EXPECT_FALSE(g_bProfilerActive) << "pausing stops markers at once";
    Profiler::FrameEnd();
    EXPECT_EQ(g_Profiler.frameCount, 0);
    IBuffer out(0, eBuffer_Grow, 1);
    Profiler::SetPaused(false);
    Profiler::FrameStart();
    Profiler::FrameEnd();
    Profiler::WriteProfile(&out);
    EXPECT_EQ(out.data[out.used - 4], 0) << "without per-frame capture the record ends in u32 0";
    Profiler::Shutdown();
}

TEST(ProfilerGame, DumpCountsCallsPerFrame)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the runner needs an X display (run under xvfb-run)";
    ScratchHome home;
    const GameRun run = PlayGame("profiler", {"-profiledump", "prof.txt", "0"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string report = FileText(home.path + "/.config/profiler/prof.txt");
    ASSERT_NE(report, "<missing>") << run.output;
    EXPECT_NE(run.output.find("Dumping profile data to "), std::string::npos);
    // Calls of a report line: its calls per frame times the frame count. (A frame whose event
    // phases a window event cut short counts without the step event.)
    const double frames = std::atof(ReportLine(report, "Frame Count:").substr(30).c_str());
    // A missing line gives -1, which no expected count equals. Rounding undoes the column's three
    // decimals: 10 calls in 30 frames show as 0.333, and 0.333 * 30 = 9.99 becomes 10. This holds
    // while the frame count stays below about 1000.
    const auto calls = [&](const std::string& line) {
        return line.empty() ? -1 : int(std::lround(std::atof(CallsPerFrame(line).c_str()) * frames));
    };
    std::string script, step;
    std::istringstream in(report);
    // These two lines are found by a part of their name, since ReportLine needs the full one; if
    // several match, the last wins.
    for (std::string line; std::getline(in, line);) {
        if (line.find("tick") != std::string::npos)
            script = line;
        if (line.find("obj_main") != std::string::npos && line.find("Step") != std::string::npos)
            step = line;
    }
    EXPECT_EQ(calls(step), 10) << report;
    EXPECT_EQ(calls(script), 30) << report;
    EXPECT_EQ(calls(ReportLine(report, "abs")), 50) << report;
    // Once a frame each: the step, the frame-rate wait and the sound tick.
    for (const char* section : {"[DoAStep]", "[RoomSpeedSync]", "[SoundTick]"})
        EXPECT_EQ(calls(ReportLine(report, section)), int(frames)) << section << "\n" << report;
    EXPECT_NE(ReportLine(report, "[HandleStep]"), "") << report;
}

}  // namespace
