// Cost of the object runtime's property access ([[Get]] and [[Put]] on objects of 8, 100 and
// 1,000 properties: an own property, a miss, and a property inherited 1 to 4 prototypes up), of
// calls of function objects from native code (a native and a script function), of a method
// call through call.v, and of ToObject of a 1,000-character string (what every method call on a
// primitive string costs); Array sort, the string walk and many texts' lengths (their blocks,
// below).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/world/vm/program_loader.h"
#include "object_runtime_setup.h"
#include "gamebuild/assembler.h"
#include "gamebuild/gamefile.h"
#include "objects/js_runtime.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/code.h"
#include "vm/run/interpreter.h"
#include "vm/code/script.h"
#include "script/variable_names.h"
#include "vm/debug/vm_error.h"
#include "vm/run/gc.h"
#include "world/instances/object_runtime.h"
#include "../allocation_count.h"

namespace {

void StopOnError(const char* message, bool)
{
    std::fprintf(stderr, "benchmark program failed: %s\n", message);
    std::abort();
}

// scr_id(a) { return a } as a function body; main calls o.m(1) 1,000 times through call.v.
const char* kIdentity = R"(
  .args a
  .start body
  b body
body:
  push.v arg.a
  ret.v
)";

const char* kMethodLoop = R"(
  push.i 0
  pop.v.i global.i
loop:
  push.i 1
  conv.i.v
  push.v global.o
  push.v global.o
  push.v -9.m
  call.v 1
  popz.v
  push.v global.i
  push.i 1
  conv.i.v
  add.v.v
  pop.v.v global.i
  push.v global.i
  push.i 1000
  conv.i.v
  set.v.v lt
  bt loop
)";

// Adds the string walk's code entries to the game (its block, below).
void AddStringWalks(gb::Game& game);
// Adds the code entry of the sum of many texts' lengths (its block, below).
void AddLengthSum(gb::Game& game);

// One object-globals game, loaded once for every benchmark.
struct Runtime {
    LoadedProgram program;
    CScriptRef* identity = nullptr;

    Runtime()
    {
        VM_Init();
        g_ScriptErrorReporter = StopOnError;
        ObjectRuntime_Install();
        int32_t index;
        if (!Function_Find("@@NewObject@@", &index))
            JS_RegisterFunctions();
        gb::Game game;
        game.header.flags = 0x8000;
        game.codes.push_back(gb::CodeEntry{"scr_id", gb::assemble(kIdentity)});
        game.scripts.push_back(gb::Script{"scr_id", 0});
        game.codes.push_back(gb::CodeEntry{"method_loop", gb::assemble(kMethodLoop)});
        AddStringWalks(game);
        AddLengthSum(game);
        const std::string problem = LoadProgram(program, game);
        if (!problem.empty())
            StopOnError(problem.c_str(), false);
        gb::GameFile file(program.image);
        const gb::ChunkInfo* scpt = file.find("SCPT");
        if (!Script_Load(program.image.data() + scpt->payload, scpt->size) || !Script_Prepare(nullptr, 0))
            StopOnError("the scripts did not load", false);
        identity = JS_NewFunction();
        identity->script = Script_Get(0);
        identity->code = identity->script->code;
        identity->AddReal("length", 1.0, 0);
        g_VariableNames.globalObject->AddObject("identity", identity, 7);
    }
};

Runtime& TheRuntime()
{
    static Runtime runtime;
    return runtime;
}

// An object of n properties "p0" ... at the top of a chain of `depth` empty objects; the object
// at the bottom is returned (the property sits depth prototypes up).
QNObjectBase* Chain(int n, int depth)
{
    TheRuntime();
    QNObjectBase* top = JS_NewPlainObject();
    for (int i = 0; i < n; ++i)
        top->AddReal(("p" + std::to_string(i)).c_str(), double(i), 7);
    g_VariableNames.globalObject->AddObject(("keep" + std::to_string(n) + "_" + std::to_string(depth)).c_str(), top, 7);
    QNObjectBase* o = top;
    for (int d = 0; d < depth; ++d) {
        QNObjectBase* child = JS_NewPlainObject();
        child->prototype = o;
        o = child;
    }
    return o;
}

void BM_GetOwn(benchmark::State& state)
{
    const int n = int(state.range(0));
    QNObjectBase* o = Chain(n, 0);
    const std::string name = "p" + std::to_string(n / 2);
    ScriptValue out;
    SetUnset(out);
    for (auto _ : state) {
        JS_Get(o, &out, name.c_str());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GetOwn)->Arg(8)->Arg(100)->Arg(1000);

void BM_GetMiss(benchmark::State& state)
{
    QNObjectBase* o = Chain(int(state.range(0)), 0);
    ScriptValue out;
    SetUnset(out);
    for (auto _ : state) {
        JS_Get(o, &out, "absent");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GetMiss)->Arg(8)->Arg(100)->Arg(1000);

void BM_GetInherited(benchmark::State& state)
{
    const int n = int(state.range(0));
    QNObjectBase* o = Chain(n, int(state.range(1)));
    const std::string name = "p" + std::to_string(n / 2);
    ScriptValue out;
    SetUnset(out);
    for (auto _ : state) {
        JS_Get(o, &out, name.c_str());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GetInherited)->ArgsProduct({{8, 100, 1000}, {1, 2, 3, 4}});

void BM_PutOwn(benchmark::State& state)
{
    const int n = int(state.range(0));
    QNObjectBase* o = Chain(n, 0);
    const std::string name = "p" + std::to_string(n / 2);
    ScriptValue value;
    SetReal(value, 1.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(JS_Put(o, &value, name.c_str(), false));
}
BENCHMARK(BM_PutOwn)->Arg(8)->Arg(100)->Arg(1000);

void BM_PutInherited(benchmark::State& state)
{
    // A write over an inherited property makes an own one; the same object is written again.
    const int n = int(state.range(0));
    QNObjectBase* o = Chain(n, int(state.range(1)));
    const std::string name = "p" + std::to_string(n / 2);
    ScriptValue value;
    SetReal(value, 1.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(JS_Put(o, &value, name.c_str(), false));
}
BENCHMARK(BM_PutInherited)->ArgsProduct({{8, 1000}, {1, 4}});

void BM_CallNative(benchmark::State& state)
{
    TheRuntime();
    ScriptValue function;
    SetUnset(function);
    JS_Get(g_VariableNames.globalObject, &function, "isNaN");
    auto* native = static_cast<CScriptRef*>(function.obj);
    ScriptValue arg;
    SetReal(arg, 3.0);
    for (auto _ : state) {
        ScriptValue result;
        SetReal(result, 0.0);
        JS_CallFunction(g_VariableNames.globalObject, &result, native, 1, &arg);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CallNative);

void BM_CallScript(benchmark::State& state)
{
    Runtime& runtime = TheRuntime();
    ScriptValue arg;
    SetReal(arg, 3.0);
    for (auto _ : state) {
        ScriptValue result;
        SetReal(result, 0.0);
        JS_CallFunction(g_VariableNames.globalObject, &result, runtime.identity, 1, &arg);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CallScript);

void BM_MethodCallThroughCallV(benchmark::State& state)
{
    Runtime& runtime = TheRuntime();
    QNObjectBase* o = JS_NewPlainObject();
    o->AddObject("m", runtime.identity, 7);
    g_VariableNames.globalObject->AddObject("o", o, 7);
    CCode* loop = runtime.program.codes.at(1);
    for (auto _ : state) {
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(g_VariableNames.globalObject, g_VariableNames.globalObject, loop, &result, 0);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MethodCallThroughCallV);

void BM_ToObjectOfLongString(benchmark::State& state)
{
    TheRuntime();
    ScriptValue text;
    InitValueString(&text, std::string(1000, 'a').c_str());
    for (auto _ : state) {
        ScriptValue object;
        SetUnset(object);
        F_JS_ToObject(&object, &text);
        QNObjectBase::Free(object.obj);
    }
    ReleaseValue(text);
}
BENCHMARK(BM_ToObjectOfLongString);

// ---- Array sort -------------------------------------------------------------------------------
// sort() and sort(cmp) of 1,000, 10,000 and 100,000 numbers: all equal, two values (0 and 1 at
// random) and random (0 .. 999,999). Each reports ns per element and, with the function,
// comparisons per element: both should grow with log n only, whatever the keys. The function is
// a native a - b, so that the figures are the sort's own.

int64_t s_sortComparisons = 0;

void SortDifference(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    ++s_sortComparisons;
    SetReal(*result, argc >= 2 ? args[0].real - args[1].real : 0.0);
}

// Keys: 0 all equal, 1 two values, 2 random.
std::vector<double> SortKeys(int n, int keys)
{
    std::vector<double> v(static_cast<size_t>(n));
    uint32_t random = 7;
    for (int i = 0; i < n; ++i) {
        random = random * 1103515245u + 12345u;
        const uint32_t r = random >> 8;
        v[size_t(i)] = keys == 0 ? 5.0 : keys == 1 ? double(r % 2) : double(r % 1000000);
    }
    return v;
}

void SortBench(benchmark::State& state, bool withFunction)
{
    TheRuntime();
    const int n = int(state.range(1));
    const std::vector<double> keys = SortKeys(n, int(state.range(0)));
    const ScriptValue sort = ArrayPrototypeMethod("sort");
    ScriptValue compare;
    JS_SetObject(&compare, JS_NewBuiltinFunction(SortDifference, 2, false));
    g_VariableNames.globalObject->AddValue("sortCompare", &compare, 7);
    s_sortComparisons = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScriptValue holder;
        SetUndefined(holder);
        QNObjectBase* a = JS_NewArrayObject(&holder, uint32_t(n));
        g_VariableNames.globalObject->AddValue("sortArray", &holder, 7);
        for (int i = 0; i < n; ++i) {
            ScriptValue v;
            SetReal(v, keys[size_t(i)]);
            JS_StoreElement(JS_ElementStore(a), uint32_t(i), &v);
        }
        state.ResumeTiming();
        ScriptValue result;
        SetReal(result, 0.0);
        JS_CallFunction(a, &result, static_cast<CScriptRef*>(sort.obj), withFunction ? 1 : 0, &compare);
        ReleaseValue(result);
        state.PauseTiming();
        GC_Collect();
        state.ResumeTiming();
    }
    const double elements = double(state.iterations()) * n;
    state.counters["ns_per_element"] = benchmark::Counter(elements, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (withFunction)
        state.counters["compares_per_element"] = double(s_sortComparisons) / elements;
}

void BM_SortDefaultPerElement(benchmark::State& state) { SortBench(state, false); }
void BM_SortFunctionPerElement(benchmark::State& state) { SortBench(state, true); }
BENCHMARK(BM_SortDefaultPerElement)->ArgsProduct({{0, 1, 2}, {1000, 10000, 100000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFunctionPerElement)->ArgsProduct({{0, 1, 2}, {1000, 10000, 100000}})->Unit(benchmark::kMillisecond);
// ---- end of Array sort ------------------------------------------------------------------------

// ---- The string walk: for (i = 0; i < s.length; i++) c = s.charAt(i) (or s.charCodeAt(i),
// or s[i]) over an ASCII text and a mixed one (accented, euro sign and astral characters) of
// n code units. Reported per code unit: the time, and the objects and C library allocations
// the walk made (wrappers come from the object pools, which the allocation count misses: the
// object table's live count after the walk, before the collection, counts them).

// A walk's code entry: the read is the method named at -9, or an element read (-10).
std::string WalkCode(const std::string& read)
{
    std::string code = R"(
  push.i 0
  conv.i.v
  pop.v.v global.i
  b test
loop:
  push.v global.i
  push.v global.s
)";
    if (read == "element")
        code += "  push.v -10.element\n";
    else
        code += "  push.v global.s\n  push.v -9." + read + "\n  call.v 1\n";
    code += R"(  pop.v.v global.c
  push.v global.i
  push.i 1
  conv.i.v
  add.v.v
  pop.v.v global.i
test:
  push.v global.i
  push.v global.s
  push.v -9.length
  set.v.v lt
  bt loop
)";
    return code;
}

const char* const kWalkReads[] = {"charAt", "charCodeAt", "element"};
size_t s_firstWalk = 0;   // code index of the first walk

void AddStringWalks(gb::Game& game)
{
    s_firstWalk = game.codes.size();
    for (const char* read : kWalkReads)
        game.codes.push_back(gb::CodeEntry{std::string("walk_") + read, gb::assemble(WalkCode(read))});
}

// n code units: ASCII letters, or the cycle a, U+00E9, U+20AC, U+1F600 (1, 1, 1 and 2 units).
std::string WalkText(int64_t n, bool mixed)
{
    const char* const cycle[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    std::string text;
    for (int64_t units = 0, k = 0; units < n; ++k) {
        const int at = int(k % 4);
        if (!mixed || (at == 3 && units + 2 > n)) {
            text += char('a' + k % 26);
            units += 1;
        } else {
            text += cycle[at];
            units += at == 3 ? 2 : 1;
        }
    }
    return text;
}

// Arguments: the read (index into kWalkReads), the text (0 ASCII, 1 mixed), n.
void BM_StringWalk(benchmark::State& state)
{
    Runtime& runtime = TheRuntime();
    const int64_t n = state.range(2);
    ScriptValue text;
    InitValueString(&text, WalkText(n, state.range(1) != 0).c_str());
    g_VariableNames.globalObject->AddValue("s", &text, 7);
    ReleaseValue(text);
    CCode* walk = runtime.program.codes.at(s_firstWalk + size_t(state.range(0)));
    int64_t objects = 0, allocations = 0;
    for (auto _ : state) {
        const int32_t live = g_ObjectTable.count;
        const int64_t allocated = g_allocations.load();
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(g_VariableNames.globalObject, g_VariableNames.globalObject, walk, &result, 0);
        allocations += g_allocations.load() - allocated;
        objects += g_ObjectTable.count - live;
        state.PauseTiming();
        GC_Collect();   // as the next frame step does
        state.ResumeTiming();
    }
    const double units = double(n) * double(state.iterations());
    state.counters["time_per_unit"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["objects_per_unit"] = double(objects) / units;
    state.counters["allocations_per_unit"] = double(allocations) / units;
    state.SetLabel(std::string(kWalkReads[state.range(0)]) + (state.range(1) ? " mixed" : " ascii"));
}
BENCHMARK(BM_StringWalk)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1000, 3000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond);

// ---- Many texts' lengths: sum += texts[i].length for i < n over n distinct texts, ASCII
// ("t0", "t1" ...) or not ("\u00E9" "0" ...), each asked again on every run as a game asks the
// texts it keeps (n 200: fewer than the texts whose counts a cache of 256 would keep; 100,000:
// far more). Reported per text.

const char* const kLengthSum = R"(
  push.i 0
  conv.i.v
  pop.v.v global.i
  push.i 0
  conv.i.v
  pop.v.v global.sum
  b test
loop:
  push.v global.sum
  push.v global.i
  conv.v.i
  push.v global.texts[]
  push.v -9.length
  add.v.v
  pop.v.v global.sum
  push.v global.i
  push.i 1
  conv.i.v
  add.v.v
  pop.v.v global.i
test:
  push.v global.i
  push.v global.n
  set.v.v lt
  bt loop
)";
size_t s_lengthSum = 0;   // its code index

void AddLengthSum(gb::Game& game)
{
    s_lengthSum = game.codes.size();
    game.codes.push_back(gb::CodeEntry{"length_sum", gb::assemble(kLengthSum)});
}

// Arguments: the texts (0 ASCII, 1 not), n.
void BM_LengthOfManyTexts(benchmark::State& state)
{
    Runtime& runtime = TheRuntime();
    const int64_t n = state.range(1);
    QNObjectBase* global = g_VariableNames.globalObject;
    ScriptValue texts;
    texts.flags = 0;
    texts.kind = VALUE_ARRAY;
    texts.arr = CreateArray(&texts);
    double expected = 0;
    for (int64_t i = 0; i < n; ++i) {
        const std::string text = (state.range(0) != 0 ? "\xC3\xA9" : "t") + std::to_string(i);
        ScriptValue item;
        InitValueString(&item, text.c_str());
        ArraySetValue(&texts, &item, int32_t(i));
        ReleaseValue(item);
        expected += double(1 + std::to_string(i).size());
    }
    global->AddValue("texts", &texts, 7);
    ReleaseValue(texts);
    global->AddReal("n", double(n), 7);
    CCode* sum = runtime.program.codes.at(s_lengthSum);
    for (auto _ : state) {
        ScriptValue result;
        SetUndefined(result);
        Code_Execute(global, global, sum, &result, 0);
        ReleaseValue(result);
    }
    const ScriptValue* total = global->FindValue("sum");
    if (total == nullptr || ValueKind(*total) != VALUE_REAL || total->real != expected)
        state.SkipWithError("the sum of the lengths is not the texts'");
    state.counters["time_per_text"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) != 0 ? "not ascii" : "ascii");
    // The texts go before the next case.
    ScriptValue none;
    SetReal(none, 0);
    global->AddValue("texts", &none, 7);
}
BENCHMARK(BM_LengthOfManyTexts)->ArgsProduct({{0, 1}, {200, 100000}})->Unit(benchmark::kMillisecond);

} // namespace
