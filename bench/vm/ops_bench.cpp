// Operator costs through the dispatch loop: a mixed-type expression (variables, reals, int32s
// and int64s through mul, add, rem, conv and set) and a string-building loop (concatenation).
// Each reports operator instructions per second and heap allocations per operator: the
// memory manager is left without its pools here, so every block it hands out is one call of
// the C library's allocator, which this program counts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "gamebuild/assembler.h"
#include "script/value.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"

#include "../allocation_count.h"

namespace {

constexpr int kRepeats = 64;

// A code object made from assembly text repeated kRepeats times; string constants become
// the code's string table.
class BenchCode {
public:
    BenchCode(const std::string& header, const std::string& body) : code_(-1)
    {
        std::string text = header;
        for (int i = 0; i < kRepeats; ++i)
            text += body;
        gb::Code c = gb::assemble(text);
        for (size_t i = 0; i < c.strings.size(); ++i) {
            texts_.push_back(c.strings[i].text);
            c.words[c.strings[i].word] = uint32_t(i);
        }
        for (const std::string& t : texts_)
            pointers_.push_back(t.c_str());
        Code_SetStringTable(pointers_.data(), int32_t(pointers_.size()));
        bytes_.resize(c.words.size() * 4);
        std::memcpy(bytes_.data(), c.words.data(), bytes_.size());
        code_.bytecode = new VMBuffer(bytes_.data(), int32_t(bytes_.size()), 0, 0, false);
    }
    ~BenchCode() { Code_FreeStringTable(); }

    void Run(ScriptValue* args, int32_t argc)
    {
        ScriptValue result;
        SetUndefined(result);
        VM_ExecCode(&code_, nullptr, nullptr, &result, nullptr, argc, args, 0, nullptr);
        ReleaseValue(result);
    }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
    std::vector<uint8_t> bytes_;
    CCode code_;
};

void Report(benchmark::State& state, int operatorsPerRepeat, int64_t allocationsBefore)
{
    const double operators = double(state.iterations()) * kRepeats * operatorsPerRepeat;
    state.SetItemsProcessed(int64_t(operators));
#if !defined(__SANITIZE_ADDRESS__)
    state.counters["allocs_per_op"] = double(g_allocations.load() - allocationsBefore) / operators;
#else
    (void)allocationsBefore;
#endif
}

// (a * 2.5 + 3) rem 7 as a real, compared with 2: a variable against raw reals, int32s and an
// int64, five operators.
void BM_MixedTypeExpression(benchmark::State& state)
{
    BenchCode code(".args a\n",
                   "push.v arg.a\npush.d 2.5\nmul.d.v\npush.i 3\nadd.i.v\npush.l 7\nrem.l.v\n"
                   "conv.v.d\npush.i 2\nset.i.d lt\npopz.b\n");
    ScriptValue a;
    a.i64 = 0;
    a.i32 = 11;
    a.flags = 0;
    a.kind = VALUE_INT32;
    code.Run(&a, 1);
    const int64_t before = g_allocations.load();
    for (auto _ : state)
        code.Run(&a, 1);
    Report(state, 5, before);
}
BENCHMARK(BM_MixedTypeExpression);

// (a + b) * b < a with two real arguments: variable against variable through add, mul and set,
// three operators each read by the form preparation chose for its pair of entry types.
void BM_RealVariablePairs(benchmark::State& state)
{
    BenchCode code(".args a b\n", "push.v arg.a\npush.v arg.b\nadd.v.v\npush.v arg.b\nmul.v.v\n"
                                  "push.v arg.a\nset.v.v lt\npopz.b\n");
    ScriptValue args[2];
    SetReal(args[0], 1.5);
    SetReal(args[1], -2.25);
    code.Run(args, 2);
    const int64_t before = g_allocations.load();
    for (auto _ : state)
        code.Run(args, 2);
    Report(state, 3, before);
}
BENCHMARK(BM_RealVariablePairs);

// A variable string joined with a constant and then with itself: two concatenations, each a
// new string.
void BM_StringConcatenation(benchmark::State& state)
{
    BenchCode code(".args s\n", "push.v arg.s\npush.s \"cd\"\nadd.s.v\npush.v arg.s\nadd.v.v\npopz.v\n");
    ScriptValue s;
    InitValueString(&s, "ab");
    code.Run(&s, 1);
    const int64_t before = g_allocations.load();
    for (auto _ : state)
        code.Run(&s, 1);
    Report(state, 2, before);
    ReleaseValue(s);
}
BENCHMARK(BM_StringConcatenation);

}  // namespace
