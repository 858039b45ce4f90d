// Text reading built-ins over a 1 MB text: ns per line of file_text_readln, and per number of
// file_text_read_real; ns per ini_read_real in an INI text of 1,000 keys; and ns per key of INI
// writes, reads and the close of 1,000, 10,000 and 100,000 keys in one section, and of an open
// and close of 10,000 and 80,000 keys, which should not grow with the count (sections and keys
// are indexed by name).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../fuzz/builtin_calls.h"
#include "builtins/groups.h"

namespace {

using builtin_calls::Call;
using builtin_calls::Number;
using builtin_calls::Text;

void Register()
{
    int32_t index;
    if (!Function_Find("file_text_open_from_string", &index)) Function_File_Init();
}

// About 1 MB of lines of five numbers each.
const std::string& MegabyteText()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < (1 << 20); ++i)
            t += std::to_string(i) + " 2.5 -17 3e4 " + std::to_string(i * 7) + ".125\r\n";
        return t;
    }();
    return text;
}

void ReadWholeText(benchmark::State& state, const char* reader)
{
    Register();
    int64_t items = 0;
    for (auto _ : state) {
        const double h = Call("file_text_open_from_string", {Text(MegabyteText())});
        while (Call("file_text_eof", {Number(h)}) == 0) {
            Call(reader, {Number(h)});
            ++items;
        }
        Call("file_text_close", {Number(h)});
    }
    state.counters["ns_per_item"] = benchmark::Counter(double(items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TextReadln(benchmark::State& state) { ReadWholeText(state, "file_text_readln"); }
void BM_TextReadReal(benchmark::State& state) { ReadWholeText(state, "file_text_read_real"); }

void BM_IniReadReal(benchmark::State& state)
{
    Register();
    std::string ini = "[s]\n";
    for (int i = 0; i < 1000; ++i) ini += "k" + std::to_string(i) + "=" + std::to_string(i) + ".5\n";
    Call("ini_open_from_string", {Text(ini)});
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Call("ini_read_real", {Text("s"), Text("k" + std::to_string(i)), Number(0)}));
        i = (i + 1) % 1000;
    }
    Call("ini_close", {});
}

BENCHMARK(BM_TextReadln)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextReadReal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniReadReal);

// An INI of n keys in one section, written with ini_write_real (through the open from an empty
// string), read back with ini_read_real, and closed (the text built, every key checked against
// the one lookups find). Each phase is timed alone; ns per key.
enum IniPhase { kIniWrite, kIniRead, kIniClose };

void IniKeys(benchmark::State& state, IniPhase phase)
{
    Register();
    const int n = int(state.range(0));
    std::vector<std::string> names(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) names[size_t(i)] = "key" + std::to_string(i);
    for (auto _ : state) {
        if (phase != kIniWrite) state.PauseTiming();
        Call("ini_open_from_string", {Text("")});
        for (int i = 0; i < n; ++i) Call("ini_write_real", {Text("s"), Text(names[size_t(i)]), Number(i)});
        if (phase == kIniRead) {
            state.ResumeTiming();
            for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(Call("ini_read_real", {Text("s"), Text(names[size_t(i)]), Number(0)}));
            state.PauseTiming();
        }
        if (phase == kIniClose) state.ResumeTiming();
        Call("ini_close", {});
        if (phase == kIniRead) state.ResumeTiming();
    }
    state.counters["ns_per_key"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// An INI text of n keys, in one section or one key a section, opened (its text read into
// sections and keys, each list indexed by name as it is read) and closed unchanged; ns per key,
// which should not grow with the count.
void BM_IniOpenKeys(benchmark::State& state)
{
    Register();
    const int n = int(state.range(0));
    const bool sectionEach = state.range(1) != 0;
    std::string ini = sectionEach ? "" : "[s]\n";
    for (int i = 0; i < n; ++i) {
        if (sectionEach) ini += "[s" + std::to_string(i) + "]\n";
        ini += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    for (auto _ : state) {
        Call("ini_open_from_string", {Text(ini)});
        Call("ini_close", {});
    }
    state.counters["ns_per_key"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IniOpenKeys)->ArgNames({"keys", "section_each"})->Args({10000, 0})->Args({80000, 0})->Args({10000, 1})->Args({80000, 1})->Args({320000, 1})->Unit(benchmark::kMillisecond);

void BM_IniWriteKeys(benchmark::State& state) { IniKeys(state, kIniWrite); }
void BM_IniReadKeys(benchmark::State& state) { IniKeys(state, kIniRead); }
void BM_IniCloseKeys(benchmark::State& state) { IniKeys(state, kIniClose); }
BENCHMARK(BM_IniWriteKeys)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniReadKeys)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniCloseKeys)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
