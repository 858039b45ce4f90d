// The profiler's text report and its debugger record.
#include "net/profiler_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/system/console.h"
#include "core/system/profiler.h"
#include "data/buffer.h"
#include "platform/system/command_line.h"
#include "platform/files/save_area.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/code.h"

namespace {

// Code names by code index, made at the first report.
std::vector<std::string> s_codeNames;
bool s_codeNamesMade = false;

// Fills the table that KeyName looks code units up in. It is built once and kept until the flag is
// cleared at the game's start or end, so code added to the list in between has no name in it.
void MakeCodeNames()
{
    s_codeNames.clear();
    for (CCode* c = g_CodeList; c; c = c->next) {
        // The index becomes a vector size below, so negative values and values above 16777216 are
        // skipped rather than allocated for.
        if (c->codeIndex < 0 || c->codeIndex > 1 << 24)
            continue;
        // The list need not be in index order: meeting index 7 first makes eight slots, and those
        // not filled later stay empty, which KeyName reports as "<?>".
        if (size_t(c->codeIndex) >= s_codeNames.size())
            s_codeNames.resize(size_t(c->codeIndex) + 1);
        if (c->name && *c->name)
            s_codeNames[size_t(c->codeIndex)] = c->name;
    }
    s_codeNamesMade = true;
}

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format.
void Line(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* f, const char* format, ...)
{
    // A longer text is cut to 1021 characters; the newline is written separately, so even a cut
    // line ends properly.
    char text[1022];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, f);
    std::fputc('\n', f);
}

// Each figure goes through a real script value, which holds every 32-bit integer exactly, and
// Write converts it to the given buffer type.
void WriteNumber(IBuffer* buffer, int32_t type, double v)
{
    ScriptValue value;
    SetReal(value, v);
    buffer->Write(type, value);
}

}  // namespace

namespace Profiler {

std::string KeyName(uint32_t key)
{
    // The top four bits are the kind and the lower 28 the id: 0x30000005 is kind 3, id 5.
    const uint32_t kind = key >> 28, id = key & 0x0FFFFFFFu;
    if (kind == uint32_t(kProfileBuiltin)) {
        if (int64_t(id) < g_BuiltinCount && g_BuiltinFunctions[id].name)
            return g_BuiltinFunctions[id].name;
    } else if (kind == uint32_t(kProfileCode)) {
        if (!s_codeNamesMade)
            MakeCodeNames();
        if (id < s_codeNames.size() && !s_codeNames[id].empty())
            return s_codeNames[id];
    } else if (kind == uint32_t(kProfileSection)) {
        if (const char* name = Profiler_SectionName(int32_t(id)))
            return std::string("[") + name + "]";
    }
    return "<?>";
}

void Dump()
{
    const ProfilerState& p = g_Profiler;
    DebugConsole->Output("Dumping profile data to %s\n", p.dumpPath.c_str());
    FILE* f = std::fopen(p.dumpPath.c_str(), "w");
    if (!f) {
        DebugConsole->Output("...FAILED to open file\n");
        return;
    }
    if (!s_codeNamesMade)
        MakeCodeNames();
    struct Entry {
        uint32_t key;
        int64_t calls, time;
    };
    std::vector<Entry> merged;
    // The same key can occur at several nodes, so their figures are added into one row; node 0 is
    // left out. Two nodes with 2 calls in 300 and 3 calls in 500 microseconds give 5 calls in 800.
    // Over 10 frames that prints 0.080 ms per frame, 0.160 ms per call and 0.500 calls per frame.
    for (int32_t i = 1; i < p.nodeCount; ++i) {
        const ProfilerNode& n = p.nodes[i];
        auto it = std::find_if(merged.begin(), merged.end(), [&](const Entry& e) { return e.key == n.key; });
        if (it == merged.end())
            merged.push_back({n.key, n.calls, n.time});
        else
            it->calls += n.calls, it->time += n.time;
    }
    // Longest total time first; rows with equal times keep the order in which their keys were
    // first met.
    std::stable_sort(merged.begin(), merged.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
    const double frames = double(p.frameCount);
    // The format's own newline and the one Line adds leave a blank line under the title.
    Line(f, "%s (%s)\n", g_CommandLine.gameFile.c_str(), "Linux");
    Line(f, "%-30s %d", "Frame Count:", p.frameCount);
    Line(f, "%-30s %d", "Frame total ms:", int(p.totalFrameTime / 1000));
    Line(f, "%-30s %.2f", "Average frame time(ms):", (double(p.totalFrameTime) / 1000) / frames);
    Line(f, "%-30s %.2f", "Average step time(ms):", (double(p.totalStepTime) / 1000) / frames);
    Line(f, "%s", "");
    Line(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Entry& e : merged)
        Line(f, "%-50s %-12.3f %-12.3f %.3f", KeyName(e.key).c_str(), double(e.time) / frames * 0.001,
             double(e.time) / double(e.calls) * 0.001, double(e.calls) / frames);
    std::fclose(f);
}

void WriteProfile(IBuffer* buffer)
{
    ProfilerState& p = g_Profiler;
    // In the middle of a frame, or before the first has finished, the record is a single zero.
    // This path skips the reset, so the figures gathered so far are kept for a later request.
    if (p.inFrame || p.frameCount == 0) {
        WriteNumber(buffer, eBuffer_S32, 0);
        return;
    }
    WriteNumber(buffer, eBuffer_S32, p.frameCount);
    WriteNumber(buffer, eBuffer_F32, double(p.totalFrameTime) / 1000);
    WriteNumber(buffer, eBuffer_F32, double(p.totalStepTime) / 1000);
    WriteNumber(buffer, eBuffer_F32, double(p.wallTime) / 1000);
    WriteNumber(buffer, eBuffer_S32, p.nodeCount);
    // The count above is written even when it is below 2, and then no node records follow it; a
    // reader has to apply the same test.
    if (p.nodeCount >= 2) {
        for (int32_t i = 0; i < p.nodeCount; ++i) {
            const ProfilerNode& n = p.nodes[i];
            // The key is repacked in decimal: kind 3 with id 5 becomes 300005.
            WriteNumber(buffer, eBuffer_U32, double((n.key >> 28) * 100000 + (n.key & 0x0FFFFFFFu)));
            // Calls and time are 64-bit sums, sent as their low 32 bits.
            WriteNumber(buffer, eBuffer_U32, double(uint32_t(n.calls)));
            WriteNumber(buffer, eBuffer_U32, double(uint32_t(n.time)));
            WriteNumber(buffer, eBuffer_S32, n.firstChild);
            WriteNumber(buffer, eBuffer_S32, n.nextSibling);
        }
    }
    if (p.perFrameCapture) {
        WriteNumber(buffer, eBuffer_U32, 1);
        // captureUsed counts four-byte units, so 10 of them are 40 bytes.
        const int32_t bytes = p.captureUsed * 4;
        const int32_t end = Buffer_CopyMemoryToBuffer(buffer, reinterpret_cast<const uint8_t*>(p.capture), bytes, 0,
                                                      bytes, buffer->position, true, false, false);
        // The copy does not rely on the buffer moving its own position: it is advanced here, and
        // only when the copy returned a valid end.
        if (end >= 0)
            buffer->position = end;
        p.captureUsed = 0;
    } else {
        WriteNumber(buffer, eBuffer_U32, 0);
    }
    Reset();
}

}  // namespace Profiler

void Profiler_StartGame(bool version2)
{
    g_ProfilerDumpHook = Profiler::Dump;
    // Code indices belong to one game's code list, so names from an earlier game would label the
    // wrong units.
    s_codeNames.clear();
    s_codeNamesMade = false;
    std::string path = g_CommandLine.profileDumpFile;
    // Only a bare file name is moved to the save area. A path containing a slash is used as given,
    // and so is the bare name when no save path can be made for it.
    if (!path.empty() && path.find('/') == std::string::npos) {
        std::string placed;
        if (LoadSave_SavePath(placed, path.c_str()))
            path = placed;
    }
    Profiler::Init(path, g_CommandLine.profileDumpCount, !version2);
}

void Profiler_EndGame()
{
    // The report reads the profiler's nodes and the code names, so it has to come before both are
    // released.
    Profiler::DumpIfRequested();
    Profiler::Shutdown();
    s_codeNames.clear();
    s_codeNamesMade = false;
}
