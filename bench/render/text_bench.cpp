// Text layout and drawing into the vertex batch (no display: the batch is emptied when full),
// and the glyph cache of a TrueType font thrashed by more distinct glyphs per frame than it has
// cells.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../allocation_count.h"
#include "assets/font.h"
#include "assets/font_table.h"
#include "assets/glyph_cache.h"
#include "platform/files/save_area.h"
#include "render/images/builtin_images.h"
#include "render/state/graphics_frame.h"
#include "assets/text.h"
#include "render/backend/vertex_batch.h"

namespace {

// 1,000 lines of 80 characters (words of 2 to 9 letters) joined by line feeds.
std::string Page()
{
    std::string text;
    unsigned seed = 7;
    for (int line = 0; line < 1000; ++line) {
        std::string l;
        while (l.size() < 80) {
            seed = seed * 1103515245u + 12345u;
            const int word = 2 + int(seed >> 16) % 8;
            for (int i = 0; i < word && l.size() < 80; ++i) l += char('a' + (seed >> (i + 3)) % 26);
            if (l.size() < 80) l += ' ';
        }
        text += l;
        text += '\n';
    }
    return text;
}

void BM_DrawText(benchmark::State& state)
{
    BuiltinImages_Init();
    GR_Text_SetFont(-1);
    const std::string text = Page();
    const int wrap = int(state.range(0));
    int64_t calls = 0, allocations = 0;
    for (auto _ : state) {
        const int64_t before = g_allocations.load();
        GR_Text_Draw(0, 0, text.c_str(), -1, wrap);
        allocations += g_allocations.load() - before;
        ++calls;
        Graphics_ResetBatch();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    state.counters["allocs/draw_text"] = double(allocations) / double(calls);
    GR_Text_Shutdown();
}
BENCHMARK(BM_DrawText)->Arg(-1)->Arg(300)->Unit(benchmark::kMicrosecond);

// DejaVu Sans 12 on a page that holds a few cells, asked for 95 distinct glyphs a frame.
void BM_GlyphCacheThrash(benchmark::State& state)
{
    const std::string home = (std::filesystem::temp_directory_path() / "bench_text_home").string();
    setenv("HOME", home.c_str(), 1);
    SaveArea_SetGameName("BenchText");
    std::filesystem::create_directories(GetSavePrePend());
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", GetSavePrePend() + "dejavusans.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    Font_Init();
    Font_SetPageSize(64);
    CFontBW* f = Font_Data(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128));
    if (!f || !f->cache) {
        state.SkipWithError("DejaVuSans.ttf could not be opened");
        return;
    }
    uint64_t glyphs = 0;
    for (auto _ : state) {
        for (uint16_t c = 32; c < 127; ++c) f->GetGlyph(c);
        glyphs += 95;
        End_Frame(false);
    }
    state.SetItemsProcessed(int64_t(glyphs));
    const double frames = double(state.iterations());
    state.counters["cells"] = f->cache->cellCount;
    state.counters["evictions/frame"] = f->cache->evictions / frames;
    state.counters["flushes/frame"] = f->cache->flushes / frames;
    Font_Shutdown();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_GlyphCacheThrash)->Unit(benchmark::kMicrosecond);

}  // namespace
