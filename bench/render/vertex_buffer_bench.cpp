// Vertex buffers and game-shader switches on the recording GL table (no display needed):
// building vertices with the checked and the unchecked builder (time and allocations per
// vertex), submitting a 100,000-vertex buffer every frame frozen and unfrozen (draw calls and
// bytes uploaded after the first frame), and 1,000 shader switches a frame with a quad between
// (draws and glUseProgram calls per switch).
#include "../allocation_count.h"

#include "builtins/registration.h"
#include "render/backend/device.h"
#include "render/backend/gl_recorder.h"
#include "render/state/render_state.h"
#include "render/shaders/shader_table.h"
#include "render/backend/vertex_batch.h"
#include "render/vertex/vertex_buffer.h"
#include "render/vertex/vertex_format.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

namespace {

// Each benchmark makes one of these before anything else, so it is destroyed after the other
// locals. The destructor frees the function table, so builtins have to be looked up again under
// each new Backend.
struct Backend {
    Backend()
    {
        GLRecorder_Install();
        Graphics_Init(nullptr, 640, 480, 0);
        RenderStateManager::Reset();
        Graphics_Flush();
        g_GLRecorder.keepLog = false;
        InitBSLFunctions();
    }
    ~Backend()
    {
        // Buffers, formats and shaders are freed while graphics is still up, and the recording
        // table goes last because the steps before it may still make GL calls.
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Shader_FreeTable();
        Function_FreeTable();
        Graphics_Shutdown();
        GLRecorder_Uninstall();
    }
};

// Gives null for a name that is not registered. Call goes through the pointer without a check, so
// the name must exist and InitBSLFunctions must have run.
BuiltinFn Fn(const char* name)
{
    int32_t index = -1;
    BuiltinFn fn = nullptr;
    if (Function_Find(name, &index)) Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
    return fn;
}

// Runs a builtin as a script would, with each argument passed as a real. At most six values fit in
// args. The result starts as real 0, so a builtin that sets nothing returns 0, and handles come
// back as doubles.
double Call(BuiltinFn fn, std::initializer_list<double> values)
{
    ScriptValue args[6];
    int n = 0;
    for (double v : values) SetReal(args[n++], v);
    ScriptValue result;
    SetReal(result, 0);
    fn(&result, nullptr, nullptr, n, args);
    return result.real;
}

// Position and colour: 12 bytes a vertex.
int32_t PositionColour()
{
    Call(Fn("vertex_format_begin"), {});
    Call(Fn("vertex_format_add_position"), {});
    Call(Fn("vertex_format_add_colour"), {});
    return int32_t(Call(Fn("vertex_format_end"), {}));
}

// 1,000 vertices per iteration into one buffer begun again each time.
void Build(benchmark::State& state, bool checked)
{
    Backend be;
    const int32_t format = PositionColour();
    // Selected before the lookups because Fn copies the pointers out, and a later selection could
    // not change those copies.
    VertexBuffer_SelectVariants(checked);
    BuiltinFn begin = Fn("vertex_begin"), end = Fn("vertex_end"), position = Fn("vertex_position"),
              colour = Fn("vertex_colour");
    const double vb = Call(Fn("vertex_create_buffer"), {});
    int64_t allocations = 0;
    for (auto _ : state) {
        Call(begin, {vb, double(format)});
        // The count covers only the 1,000 position and colour pairs, while the measured time also
        // includes vertex_begin and vertex_end.
        const int64_t before = g_allocations.load();
        for (int i = 0; i < 1000; i++) {
            Call(position, {vb, double(i), 1});
            Call(colour, {vb, 255, 1});
        }
        allocations += g_allocations.load() - before;
        Call(end, {vb});
    }
    // The selection is not undone by Backend, so the checked builder is put back here for later
    // benchmarks.
    VertexBuffer_SelectVariants(true);
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["allocs_per_vertex"] = double(allocations) / double(state.iterations() * 1000);
}
void BM_BuildChecked(benchmark::State& state) { Build(state, true); }
void BM_BuildUnchecked(benchmark::State& state) { Build(state, false); }
BENCHMARK(BM_BuildChecked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildUnchecked)->Unit(benchmark::kMicrosecond);

void Submit(benchmark::State& state, bool frozen)
{
    Backend be;
    const int32_t format = PositionColour();
    const double vb = Call(Fn("vertex_create_buffer"), {});
    Call(Fn("vertex_begin"), {vb, double(format)});
    BuiltinFn position = Fn("vertex_position"), colour = Fn("vertex_colour");
    for (int i = 0; i < 100000; i++) {
        // Lays the vertices out in rows of 640: vertex 1,000 lands at (360, 1) and the last,
        // 99,999, at (159, 156).
        Call(position, {vb, double(i % 640), double(i / 640)});
        Call(colour, {vb, 255, 1});
    }
    Call(Fn("vertex_end"), {vb});
    if (frozen) Call(Fn("vertex_freeze"), {vb});
    BuiltinFn submit = Fn("vertex_submit");
    Call(submit, {vb, kPrimTriangleList, -1});   // the first frame
    Graphics_Flush();
    // Zeroed after the first submit and flush, so building the buffer and any one-time upload stay
    // out of the figures.
    g_GLRecorder.drawCalls = 0;
    g_GLRecorder.bytesUploaded = 0;
    for (auto _ : state) {
        Call(submit, {vb, kPrimTriangleList, -1});
        Graphics_Flush();
    }
    state.counters["draw_calls_per_frame"] = double(g_GLRecorder.drawCalls) / double(state.iterations());
    // A total over all iterations, not a rate: uploading 100,000 vertices of 12 bytes in each of
    // ten iterations would show 12,000,000.
    state.counters["bytes_uploaded_after_first"] = double(g_GLRecorder.bytesUploaded);
}
void BM_Submit100kFrozen(benchmark::State& state) { Submit(state, true); }
void BM_Submit100kUnfrozen(benchmark::State& state) { Submit(state, false); }
BENCHMARK(BM_Submit100kFrozen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Submit100kUnfrozen)->Unit(benchmark::kMicrosecond);

void Quad()
{
    auto* v = static_cast<ColourVertex*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 6));
    // The six vertices differ only in their first field, 0 to 5; the quad is there to give each
    // shader something to draw.
    for (int i = 0; i < 6; i++) v[i] = ColourVertex{float(i), 0, 0, 0xFFFFFFFFu};
}

void BM_ShaderSwitches1000(benchmark::State& state)
{
    Backend be;
    const char* texts[8] = {nullptr, nullptr, "vertex", "fragment"};
    // The previous Backend emptied the shader table, so these two are expected at indices 0 and 1,
    // which the frame below selects with i % 2.
    for (const char* name : {"sh_a", "sh_b"}) Shader_LoadOrMarkInvalid(Shader_Add(name, 0, texts, nullptr, nullptr, 0, nullptr));
    auto frame = [] {
        for (int i = 0; i < 1000; i++) {
            Shader_SetByIndex(i % 2);
            Quad();
        }
        // Ends the frame with no game shader set, so the next frame's first Shader_SetByIndex(0)
        // is a real change too.
        Shader_Reset();
        Graphics_Flush();
    };
    for (auto _ : state) frame();
    // One frame counted with the call log on.
    g_GLRecorder.keepLog = true;
    // Drops what was recorded earlier, so the counts belong to the one frame below and are divided
    // by its 1,000 switches, not by the iterations.
    GLRecorder_Clear();
    frame();
    state.counters["draws_per_switch"] = double(g_GLRecorder.drawCalls) / 1000.0;
    state.counters["use_program_per_switch"] = double(GLRecorder_Count("glUseProgram")) / 1000.0;
    g_GLRecorder.keepLog = false;
}
BENCHMARK(BM_ShaderSwitches1000)->Unit(benchmark::kMicrosecond);

}  // namespace
