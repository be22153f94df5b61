// pack_stream on the shared test contents: save-like records, a tile map among records, text and
// random bytes. Besides the speed each case reports the packed size beside the literal-only size
// of Encode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "codec/packed_stream.h"
#include "platform/byte_buffer.h"
#include "platform/threads.h"
#include "support/contents.h"

namespace norvak::bench {
namespace {

using test::grid_like;
using test::noise;
using test::save_like;
using test::text_like;

// The packer's content: 4 MiB.
std::size_t pack_bench_bytes() { return bench_bytes(4); }

// As the Pack command packs: its large table in the platform's large pages, on every
// processor (or on one, for the line that shows what the segments add).
const PackMemory kLargePages{platform::allocate_large, platform::release_large};

void pack(benchmark::State& state, const std::vector<std::uint8_t>& content, unsigned threads = 0) {
    const PackThreads side_by_side{threads != 0 ? threads : platform::processor_count(), platform::run_side_by_side};
    std::size_t packed = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> stream = pack_stream(content, kLargePages, side_by_side);
        packed = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
    state.counters["content"] = static_cast<double>(content.size());
    state.counters["packed"] = static_cast<double>(packed);
    state.counters["literal"] = static_cast<double>(literal_stream_size(content.size()));
    state.counters["packed/literal"] =
        static_cast<double>(packed) / static_cast<double>(literal_stream_size(content.size()));
}

void BM_PackSaveLike(benchmark::State& state) {
    static const std::vector<std::uint8_t> content = save_like(pack_bench_bytes());
    pack(state, content);
}

void BM_PackSaveLikeOneThread(benchmark::State& state) {
    static const std::vector<std::uint8_t> content = save_like(pack_bench_bytes());
    pack(state, content, 1);
}

void BM_PackGridLike(benchmark::State& state) {
    static const std::vector<std::uint8_t> content = grid_like(pack_bench_bytes());
    pack(state, content);
}

void BM_PackGridLikeOneThread(benchmark::State& state) {
    static const std::vector<std::uint8_t> content = grid_like(pack_bench_bytes());
    pack(state, content, 1);
}

void BM_PackText(benchmark::State& state) {
    static const std::vector<std::uint8_t> content = text_like(pack_bench_bytes());
    pack(state, content);
}

void BM_PackRandom(benchmark::State& state) {
    static const std::vector<std::uint8_t> content = noise(pack_bench_bytes());
    pack(state, content);
}

void BM_PackZeros(benchmark::State& state) {
    static const std::vector<std::uint8_t> content(pack_bench_bytes(), 0);
    pack(state, content);
}

BENCHMARK(BM_PackSaveLike)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackSaveLikeOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackGridLike)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackGridLikeOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackZeros)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvak::bench
