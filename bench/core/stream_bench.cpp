// Throughput of stream compression (deflate at three levels, inflate) and of the MD5 and
// SHA-1 digests, in bytes per second over 1 MB of partly compressible data.
#include "core/digests/md5.h"
#include "core/digests/sha1.h"
#include "core/streams/stream.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Text lines with random runs between them: compresses to roughly a third.
const std::string& Sample()
{
    // Built once, on first use, and shared by all the benchmarks here; the fixed seed gives the
    // same bytes on every run.
    static const std::string data = [] {
        std::string s;
        std::mt19937 gen(7);
        for (int i = 0; s.size() < (1 << 20); ++i) {
            s += "entry " + std::to_string(i) + " score=" + std::to_string(gen() % 1000) + "\n";
            // Every eighth line is followed by 64 random bytes, which deflate can hardly shrink.
            if (i % 8 == 0)
                for (int k = 0; k < 64; ++k) s += char(gen() & 0xFF);
        }
        // The last line or random run may pass 1 MB, so the text is cut to exactly 1,048,576
        // bytes.
        s.resize(1 << 20);
        return s;
    }();
    return data;
}

// Rewinds after writing as well as before, so that the next operation starts at the first byte and
// not at the end of the data.
void LoadStream(CStream& s, const std::string& bytes)
{
    s.SetPosition(0);
    s.Write(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
}

void BM_Deflate(benchmark::State& state)
{
    const std::string& data = Sample();
    CStream source(0);
    LoadStream(source, data);
    for (auto _ : state) {
        // A new target each pass keeps output from piling up and makes its growth part of the
        // time.
        CStream packed(0);
        source.SetPosition(0);
        source.Deflate(&packed, int(state.range(0)));
        benchmark::DoNotOptimize(packed.GetBuffer());
    }
    // Throughput counts the uncompressed bytes, so the levels compare fairly whatever size they
    // pack to.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Deflate)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_Inflate(benchmark::State& state)
{
    const std::string& data = Sample();
    CStream source(0), packed(0);
    LoadStream(source, data);
    // Packed once outside the loop, so only inflating is timed.
    source.Deflate(&packed, -1);
    for (auto _ : state) {
        CStream plain(0);
        packed.SetPosition(0);
        packed.Inflate(&plain);
        benchmark::DoNotOptimize(plain.GetBuffer());
    }
    // Counts the bytes produced, not the smaller packed input.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);

// Digests the sample once per iteration with the given begin/feed/finish steps.
template <class Context, void (*Begin)(Context*), void (*Feed)(Context*, const void*, size_t), class Finish>
void DigestThroughput(benchmark::State& state, Finish finish)
{
    const std::string& data = Sample();
    for (auto _ : state) {
        // A digest context gathers state as it is fed, so each pass starts with a new one.
        Context ctx;
        Begin(&ctx);
        Feed(&ctx, data.data(), data.size());
        finish(&ctx);
        benchmark::DoNotOptimize(ctx);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_MD5(benchmark::State& state)
{
    // The begin and feed steps are template constants; the finish step is an ordinary argument of
    // deduced type, so finishers may differ in return type.
    DigestThroughput<MD5Context, MD5Init, MD5Update>(state, MD5Final);
}
BENCHMARK(BM_MD5)->Unit(benchmark::kMillisecond);

void BM_SHA1(benchmark::State& state)
{
    DigestThroughput<SHA1Context, SHA1Reset, SHA1Input>(state, SHA1Result);
}
BENCHMARK(BM_SHA1)->Unit(benchmark::kMillisecond);

} // namespace
