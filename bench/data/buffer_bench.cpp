// Buffer throughput: typed writes and reads per data type on fixed, grow, wrap and fast buffers
// (MB/s of value bytes), a grow buffer written from size 1 up to 16 MB, and raw writes of
// 16-byte pieces up to 16 MB.
#include <benchmark/benchmark.h>

#include <memory>

#include "data/buffer.h"

namespace {

// Measures buffers through the same calls for each kind: Make picks the class, Args lists the
// pairs of buffer type and data type, and the typed benchmarks rewind and run over 64 KB per
// iteration. The two 16 MB benchmarks instead create a one-byte grow buffer on each iteration, so
// that the cost of enlarging it is included.
constexpr int32_t kBytes = 1 << 16;     // one pass over a 64 KB buffer
constexpr int32_t kBig = 16 << 20;      // 16 MB

// Any type other than eBuffer_Fast becomes a Buffer_Standard, which is told its kind through the
// type argument.
std::unique_ptr<IBuffer> Make(int32_t type, int32_t size)
{
    if (type == eBuffer_Fast)
        return std::make_unique<Buffer_Fast>(size, type, 1);
    return std::make_unique<Buffer_Standard>(size, type, 1);
}

void Args(benchmark::internal::Benchmark* b)
{
    // Three kinds times six data types give 18 rows; the fast buffer adds one, with bytes only.
    for (int64_t type : {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap})
        for (int64_t data : {eBuffer_U8, eBuffer_U16, eBuffer_U32, eBuffer_F32, eBuffer_F64, eBuffer_U64})
            b->Args({type, data});
    b->Args({eBuffer_Fast, eBuffer_U8});
}

void BM_TypedWrite(benchmark::State& state)
{
    const int32_t type = int32_t(state.range(0)), data = int32_t(state.range(1));
    auto buffer = Make(type, kBytes);
    // Just enough values to fill the buffer: 65,536 / 8 gives 8,192 for F64. A pass therefore
    // stays within the size the buffer was made with.
    const int32_t count = kBytes / Buffer_SizeOf(data);
    ScriptValue v;
    // 100 fits every data type in the list, including U8.
    SetReal(v, 100);
    for (auto _ : state) {
        // Without the rewind a second pass would go on from the end of the buffer.
        buffer->Seek(eBuffer_SeekStart, 0);
        for (int32_t i = 0; i < count; ++i)
            buffer->Write(data, v);
        benchmark::DoNotOptimize(buffer->data[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count * Buffer_SizeOf(data));
}
BENCHMARK(BM_TypedWrite)->Apply(Args);

void BM_TypedRead(benchmark::State& state)
{
    const int32_t type = int32_t(state.range(0)), data = int32_t(state.range(1));
    auto buffer = Make(type, kBytes);
    const int32_t count = kBytes / Buffer_SizeOf(data);
    ScriptValue v;
    // Gives v a defined state before the first Read stores into it.
    SetUndefined(v);
    for (auto _ : state) {
        buffer->Seek(eBuffer_SeekStart, 0);
        for (int32_t i = 0; i < count; ++i)
            buffer->Read(data, v);
        benchmark::DoNotOptimize(v.i64);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count * Buffer_SizeOf(data));
}
BENCHMARK(BM_TypedRead)->Apply(Args);

void BM_GrowFromOneTo16MB(benchmark::State& state)
{
    ScriptValue v;
    SetReal(v, 7);
    for (auto _ : state) {
        Buffer_Standard buffer(1, eBuffer_Grow, 1);
        // 4,194,304 writes of four bytes make 16 MB.
        for (int32_t i = 0; i < kBig / 4; ++i)
            buffer.Write(eBuffer_U32, v);
        benchmark::DoNotOptimize(buffer.size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBig);
}
BENCHMARK(BM_GrowFromOneTo16MB)->Unit(benchmark::kMillisecond);

void BM_WriteBytes16To16MB(benchmark::State& state)
{
    const uint8_t piece[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (auto _ : state) {
        Buffer_Standard buffer(1, eBuffer_Grow, 1);
        // 1,048,576 pieces of 16 bytes reach the same 16 MB with a quarter of the calls.
        for (int32_t i = 0; i < kBig / 16; ++i)
            buffer.WriteBytes(piece, 1, 16);
        benchmark::DoNotOptimize(buffer.size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBig);
}
BENCHMARK(BM_WriteBytes16To16MB)->Unit(benchmark::kMillisecond);

} // namespace
