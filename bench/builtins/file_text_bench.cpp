// Text reading built-ins over a 1 MB text: ns per line of file_text_readln, and per number of
// file_text_read_real; and ns per ini_read_real in an INI text of 1,000 keys (a key is found by
// walking its section's list, so the cost grows with the keys before it).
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

}  // namespace
